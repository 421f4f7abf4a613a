/*
 * Builds the launcher's window around one LauncherView, paints the rounded card behind it and
 * reports lost focus to the coordinator. Hiding goes through the coordinator and not straight to
 * the widget, so that the shared visibility flag is cleared too.
 */
#include "LauncherPanel.h"

#include "LauncherCoordinator.h"
#include "LauncherView.h"

#include "Platform/X11WindowHints.h"
#include "Views/DesignSystem/PelkColor.h"
#include "Views/DesignSystem/PelkMaterial.h"

#include <QEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace Pelk {

namespace {
constexpr qreal cornerRadius = 14;
}

LauncherPanel::LauncherPanel(LauncherCoordinator *coordinator)
    : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
    , m_coordinator(coordinator)
    , m_view(new LauncherView(coordinator, this))
{
    setObjectName(QStringLiteral("launcherPanel"));
    setWindowTitle(QStringLiteral("Pelk Launcher"));
    setAttribute(Qt::WA_TranslucentBackground);
    setFixedSize(LauncherCoordinator::panelWidth, LauncherCoordinator::panelHeight);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_view);
}

void LauncherPanel::present()
{
    // Runs before the first show only: winId makes the native window, without which windowHandle
    // would give null and the hint would have no window to go on.
    if (!testAttribute(Qt::WA_WState_Created)) {
        winId();
        X11WindowHints::setOnAllDesktops(windowHandle());
    }
    show();
    raise();
    activateWindow();
}

void LauncherPanel::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, true);
    QPainterPath card;
    // Inset by half a pixel so that the one pixel border drawn on the same path is not cut at the
    // window's edge.
    card.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), cornerRadius, cornerRadius);
    painter.fillPath(card, PelkMaterial::launcher(palette()));
    painter.setPen(QPen(PelkColor::withAlpha(Qt::white, 0.08), 1));
    painter.drawPath(card);
}

bool LauncherPanel::event(QEvent *event)
{
    // Focus gone to another window, of Pelk or of another program: the launcher steps aside.
    if (event->type() == QEvent::WindowDeactivate && isVisible())
        m_coordinator->hide();
    return QWidget::event(event);
}

} // namespace Pelk
