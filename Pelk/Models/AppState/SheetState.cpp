#include "SheetState.h"

#include "AppServices.h"

namespace Pelk {

SheetState::SheetState(QObject *parent) : SheetState(Scope::window, parent) {}

SheetState::SheetState(Scope scope, QObject *parent) : QObject(parent), m_scope(scope)
{
    if (m_scope == Scope::window)
        connect(processState(), &SheetState::globalLauncherVisibleChanged, this, &SheetState::globalLauncherVisibleChanged);
}

SheetState::~SheetState() = default;

SheetState &SheetState::shared()
{
    AppServices &services = AppServices::current();
    if (SheetState *window = services.activeWindowSheets())
        return *window;
    return services.sheets();
}

SheetState *SheetState::processState() const
{
    return m_scope == Scope::process ? const_cast<SheetState *>(this) : &AppServices::current().sheets();
}

bool SheetState::globalLauncherVisible() const
{
    return processState()->m_globalLauncherVisible;
}

void SheetState::setGlobalLauncherVisible(bool visible)
{
    SheetState *process = processState();
    if (process->m_globalLauncherVisible == visible)
        return;
    process->m_globalLauncherVisible = visible;
    Q_EMIT process->globalLauncherVisibleChanged();
}

QStringList SheetState::fieldNames()
{
    QStringList names;
#define PELK_SHEET_NAME(name, setter, Type) names.append(QStringLiteral(#name));
    PELK_SHEET_FIELDS(PELK_SHEET_NAME)
#undef PELK_SHEET_NAME
    names.append(QStringLiteral("globalLauncherVisible"));
    return names;
}

#define PELK_SHEET_SETTER(name, setter, Type)                                                      \
    void SheetState::setter(const Type &value)                                                     \
    {                                                                                              \
        if (m_##name == value)                                                                     \
            return;                                                                                \
        m_##name = value;                                                                          \
        Q_EMIT name##Changed();                                                                    \
    }
PELK_SHEET_FIELDS(PELK_SHEET_SETTER)
#undef PELK_SHEET_SETTER

} // namespace Pelk
