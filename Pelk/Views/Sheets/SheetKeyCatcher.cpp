#include "SheetKeyCatcher.h"

#include "Views/Commands/KeyRouter.h"

#include <QApplication>
#include <QDialog>
#include <QWidget>
#include <QWindow>

namespace Pelk {

namespace {

bool isModifierKey(int key)
{
    switch (key) {
    case Qt::Key_Shift:
    case Qt::Key_Control:
    case Qt::Key_Meta:
    case Qt::Key_Alt:
    case Qt::Key_AltGr:
    case Qt::Key_CapsLock:
    case Qt::Key_NumLock:
    case Qt::Key_Super_L:
    case Qt::Key_Super_R:
        return true;
    default:
        return false;
    }
}

// Where the sheet's keys go: the control it gave the focus, else the first one its focus
// chain would give it.
QWidget *keyTarget(QDialog *sheet)
{
    QWidget *focused = QApplication::focusWidget();
    if (focused && focused->window() == sheet)
        return focused;
    if (QWidget *own = sheet->focusWidget())
        return own;
    for (QWidget *w = sheet->nextInFocusChain(); w && w != sheet; w = w->nextInFocusChain()) {
        if (w->isVisibleTo(sheet) && w->isEnabled() && (w->focusPolicy() & Qt::TabFocus))
            return w;
    }
    return sheet;
}

} // namespace

SheetKeyCatcher::SheetKeyCatcher(QWidget *window) : QObject(window), m_window(window)
{
    m_timeout.setSingleShot(true);
    m_timeout.setInterval(handOverTimeoutMs);
    connect(&m_timeout, &QTimer::timeout, this, &SheetKeyCatcher::handOver);
}

SheetKeyCatcher::~SheetKeyCatcher()
{
    stop();
}

void SheetKeyCatcher::begin()
{
    if (m_catching)
        return;
    m_catching = true;
    m_sheet = nullptr;
    m_held.clear();
    KeyRouter::shared().add(KeyRouter::Stage::sheetOnItsWay, this,
                            [this](QObject *receiver, QKeyEvent *key) { return take(receiver, key); });
}

void SheetKeyCatcher::sheetShown(QDialog *sheet)
{
    if (!m_catching)
        return;
    m_sheet = sheet;
    sheet->installEventFilter(this); // its activation
    if (sheet->isActiveWindow())
        QTimer::singleShot(0, this, &SheetKeyCatcher::handOver);
    else
        m_timeout.start();
}

// The keys held so far go where they were going: to the window's focused control.
void SheetKeyCatcher::cancel()
{
    std::vector<std::unique_ptr<QKeyEvent>> held = std::move(m_held);
    stop();
    QPointer<QWidget> target = m_window->focusWidget() ? m_window->focusWidget() : m_window;
    for (const std::unique_ptr<QKeyEvent> &press : held) {
        if (!target)
            return;
        QCoreApplication::sendEvent(target, press.get());
    }
}

void SheetKeyCatcher::stop()
{
    m_timeout.stop();
    if (m_catching)
        KeyRouter::shared().remove(this);
    if (m_sheet)
        m_sheet->removeEventFilter(this);
    m_catching = false;
    m_sheet = nullptr;
}

bool SheetKeyCatcher::isForWindow(QObject *receiver) const
{
    if (receiver->isWidgetType())
        return static_cast<QWidget *>(receiver)->window() == m_window;
    return receiver == m_window->windowHandle();
}

void SheetKeyCatcher::hold(const QKeyEvent *event)
{
    if (isModifierKey(event->key()))
        return;
    m_held.push_back(std::make_unique<QKeyEvent>(QEvent::KeyPress, event->key(), event->modifiers(), event->nativeScanCode(),
                                                 event->nativeVirtualKey(), event->nativeModifiers(), event->text(),
                                                 event->isAutoRepeat(), event->count()));
}

// In the order typed, to the sheet's focused control.
void SheetKeyCatcher::handOver()
{
    if (!m_catching)
        return;
    QPointer<QDialog> sheet = m_sheet;
    std::vector<std::unique_ptr<QKeyEvent>> held = std::move(m_held);
    stop();
    if (!sheet || !sheet->isVisible())
        return;
    for (const std::unique_ptr<QKeyEvent> &press : held) {
        QWidget *target = keyTarget(sheet);
        QCoreApplication::sendEvent(target, press.get());
        if (!sheet)
            return; // the key closed it (Escape)
        QKeyEvent release(QEvent::KeyRelease, press->key(), press->modifiers(), press->text());
        QCoreApplication::sendEvent(keyTarget(sheet), &release);
        if (!sheet)
            return;
    }
}

bool SheetKeyCatcher::eventFilter(QObject *watched, QEvent *event)
{
    if (m_sheet && watched == m_sheet && event->type() == QEvent::WindowActivate) {
        // After the sheet's own focus requests of this turn.
        QTimer::singleShot(0, this, &SheetKeyCatcher::handOver);
    }
    return QObject::eventFilter(watched, event);
}

bool SheetKeyCatcher::take(QObject *receiver, QKeyEvent *key)
{
    const QEvent::Type type = key->type();
    if (!isForWindow(receiver))
        return false;
    if (type == QEvent::ShortcutOverride) {
        // Once the sheet blocks the window the key press itself is never delivered: this
        // question is all that comes of the key. Before, the key press follows.
        if (m_sheet)
            hold(key);
        key->accept(); // no window shortcut runs meanwhile
        return true;
    }
    if (type == QEvent::KeyPress && !m_sheet)
        hold(key);
    return true;
}

} // namespace Pelk
