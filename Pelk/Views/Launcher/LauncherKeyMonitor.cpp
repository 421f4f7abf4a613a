#include "LauncherKeyMonitor.h"

#include "Views/Commands/KeyRouter.h"

#include <QApplication>
#include <QKeyEvent>
#include <QWidget>

namespace Pelk {

LauncherKeyMonitor::LauncherKeyMonitor(QWidget *window, Callback onKey, QObject *parent)
    : QObject(parent), m_window(window), m_onKey(std::move(onKey))
{
}

LauncherKeyMonitor::~LauncherKeyMonitor()
{
    setActive(false);
}

void LauncherKeyMonitor::setActive(bool active)
{
    if (active == m_active || !qApp)
        return;
    m_active = active;
    if (active)
        KeyRouter::shared().add(KeyRouter::Stage::launcher, this,
                                [this](QObject *receiver, QKeyEvent *key) { return take(receiver, key); });
    else
        KeyRouter::shared().remove(this);
}

std::optional<LauncherKeyMonitor::KeyEvent> LauncherKeyMonitor::classify(const QKeyEvent &event)
{
    const bool command = event.modifiers() & Qt::ControlModifier;
    switch (event.key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter: return KeyEvent{command ? Kind::commandEnter : Kind::enter};
    case Qt::Key_Escape: return KeyEvent{Kind::escape};
    case Qt::Key_Down: return KeyEvent{Kind::down};
    case Qt::Key_Up: return KeyEvent{Kind::up};
    default: break;
    }
    // The digit keys by what they are, whatever the layout types with them held.
    if (command && !(event.modifiers() & (Qt::AltModifier | Qt::MetaModifier)) && event.key() >= Qt::Key_1
        && event.key() <= Qt::Key_9)
        return KeyEvent{Kind::commandDigit, event.key() - Qt::Key_0};
    return std::nullopt;
}

bool LauncherKeyMonitor::take(QObject *receiver, QKeyEvent *event)
{
    const QEvent::Type type = event->type();
    if (type != QEvent::KeyPress && type != QEvent::ShortcutOverride)
        return false;
    auto *widget = qobject_cast<QWidget *>(receiver);
    if (!widget || widget->window() != m_window || !m_onKey)
        return false;
    // Only where the key lands first: a key passed on goes to each parent in turn, and the
    // callback hears of it once.
    QWidget *first = m_window->focusWidget();
    if (widget != (first ? first : m_window))
        return false;
    const std::optional<KeyEvent> key = classify(*event);
    if (!key)
        return false;
    // No shortcut of another window takes a launcher key: the press itself comes next.
    if (type == QEvent::ShortcutOverride) {
        event->accept();
        return true;
    }
    return m_onKey(*key);
}

} // namespace Pelk
