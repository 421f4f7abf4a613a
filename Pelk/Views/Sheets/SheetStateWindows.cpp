#include "Models/AppState/SheetState.h"

#include <QVariant>
#include <QWidget>

// The widget side of SheetState: which window's state a view reaches. It lives among the views,
// so the model's own source needs no widgets.
namespace Pelk {

namespace {
constexpr const char *windowProperty = "pelkSheetState";
} // namespace

SheetState &SheetState::of(const QWidget *widget)
{
    if (widget) {
        const QVariant value = widget->window()->property(windowProperty);
        if (auto *state = qobject_cast<SheetState *>(value.value<QObject *>()))
            return *state;
    }
    return shared();
}

void SheetState::attachTo(QWidget *window)
{
    window->setProperty(windowProperty, QVariant::fromValue(static_cast<QObject *>(this)));
}

} // namespace Pelk
