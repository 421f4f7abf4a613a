#include "ScreenFit.h"

#include "WindowKind.h"

#include <QApplication>
#include <QGuiApplication>
#include <QStringList>
#include <QEvent>
#include <QScreen>
#include <QWidget>

#include <algorithm>

namespace Pelk {

void ScreenFit::install()
{
    const QString name = QStringLiteral("pelk.screenFit");
    if (!qApp || qApp->findChild<ScreenFit *>(name, Qt::FindDirectChildrenOnly))
        return;
    auto *watcher = new ScreenFit(qApp);
    watcher->setObjectName(name);
    qApp->installEventFilter(watcher);
}

QRect ScreenFit::fitted(const QRect &frame, const QRect &available)
{
    if (!available.isValid())
        return frame;
    QRect placed(frame.topLeft(), frame.size().boundedTo(available.size()));
    placed.moveLeft(std::clamp(placed.left(), available.left(), available.right() - placed.width() + 1));
    placed.moveTop(std::clamp(placed.top(), available.top(), available.bottom() - placed.height() + 1));
    return placed;
}

void ScreenFit::fit(QWidget *window)
{
    const QScreen *screen = window->screen();
    if (!screen || window->isMaximized() || window->isFullScreen())
        return;
    const QRect frame = window->frameGeometry();
    const QRect placed = fitted(frame, screen->availableGeometry());
    if (placed.size() != frame.size()) {
        // The frame's border and title bar, as far as the window system has told them.
        const QSize inside = placed.size() - (frame.size() - window->size());
        window->setMinimumSize(window->minimumSize().boundedTo(inside));
        window->resize(inside);
    }
    // A window placed by the application is kept inside; one nobody placed is left to whoever
    // places it (a dialog centres itself over its parent, within the screen).
    if (window->testAttribute(Qt::WA_Moved) && placed.topLeft() != frame.topLeft())
        window->move(placed.topLeft());
}

bool ScreenFit::eventFilter(QObject *watched, QEvent *event)
{
    // A platform without a display (offscreen, minimal) has a screen of a nominal size that
    // nobody looks at: its windows are pictures, drawn at the size they were asked for.
    static const bool displayed = !QStringList{QStringLiteral("offscreen"), QStringLiteral("minimal")}.contains(
        QGuiApplication::platformName());
    if (!displayed)
        return false;
    // Before the window system shows it: its size is settled (the layout's first adjustment
    // is made), and a dialog centres itself over its parent after this with the size given here.
    if (event->type() == QEvent::Show && watched->isWidgetType()) {
        auto *window = static_cast<QWidget *>(watched);
        // Not menus, tooltips or popovers, which place themselves beside what opened them.
        if (WindowKind::isApplicationWindow(window))
            fit(window);
    }
    return false;
}

} // namespace Pelk
