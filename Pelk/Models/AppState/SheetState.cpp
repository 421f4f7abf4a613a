/*
 * Holds a window's sheet fields and routes the launcher flag to one shared state. The setters are
 * generated from the header's field table, and each signals only a real change. A window's state
 * forwards the process state's launcher signal as its own, so a change made through one window
 * reaches them all.
 */
#include "SheetState.h"

namespace Pelk {

SheetState::SheetState(QObject *parent) : QObject(parent) {}

SheetState::SheetState(SheetState &process, QObject *parent) : QObject(parent), m_process(&process)
{
    connect(&process, &SheetState::globalLauncherVisibleChanged, this, &SheetState::globalLauncherVisibleChanged);
}

SheetState::~SheetState() = default;

// A window's state that outlived the process's own (a test's ending) keeps the flag itself.
SheetState *SheetState::processState() const
{
    // The QPointer becomes null when the process's state is destroyed, and the fallback is then
    // this object. The cast lets the setter write through a const lookup.
    return m_process ? m_process.data() : const_cast<SheetState *>(this);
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
    // Emitted on the process's state, not on this one; the connection made in the constructor
    // brings it back here.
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

// The value is stored before the signal, so a slot reading the field sees the new one. Setting an
// equal value is silent; terminalTabs compares session pointers, not their contents.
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
