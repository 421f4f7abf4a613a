/*
 * Keeps a SheetState pointer in a dynamic property that attachTo sets and of() reads from
 * widget->window(), so attachTo needs the top-level window; a null widget or no stored state gives
 * the shared one.
 */
#include "SheetWindows.h"

#include "Models/AppState/SheetState.h"

#include <QVariant>
#include <QWidget>

namespace Pelk {

namespace {
constexpr const char *windowProperty = "pelkSheetState";
} // namespace

SheetState &SheetWindows::of(const QWidget *widget)
{
    if (widget) {
        const QVariant value = widget->window()->property(windowProperty);
        if (auto *state = qobject_cast<SheetState *>(value.value<QObject *>()))
            return *state;
    }
    return SheetState::shared();
}

void SheetWindows::attachTo(QWidget *window, SheetState &state)
{
    window->setProperty(windowProperty, QVariant::fromValue(static_cast<QObject *>(&state)));
}

} // namespace Pelk
