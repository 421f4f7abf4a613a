/*
 * Sorts widgets by Qt window type; null, child widgets and types outside the list give false.
 */
#include "WindowKind.h"

#include <QWidget>

namespace Pelk {

bool WindowKind::isApplicationWindow(const QWidget *widget)
{
    if (!widget || !widget->isWindow())
        return false;
    switch (widget->windowType()) {
    case Qt::Window:
    case Qt::Dialog:
    case Qt::Sheet:
    case Qt::Drawer:
    case Qt::Tool: return true;
    default: return false;
    }
}

} // namespace Pelk
