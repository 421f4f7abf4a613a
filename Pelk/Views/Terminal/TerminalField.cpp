#include "TerminalField.h"

#include <QKeyEvent>

namespace Pelk {

TerminalField::TerminalField(QWidget *parent) : QLineEdit(parent)
{
    setFrame(false);
}

void TerminalField::setKeys(Claim claims, Handler handle)
{
    m_claims = std::move(claims);
    m_handle = std::move(handle);
}

bool TerminalField::withControl(const QKeyEvent *event)
{
    return event->modifiers().testFlag(Qt::ControlModifier);
}

bool TerminalField::event(QEvent *event)
{
    if (event->type() == QEvent::ShortcutOverride && m_claims && m_claims(static_cast<QKeyEvent *>(event))) {
        event->accept();
        return true;
    }
    // Before the line edit's own handling, which would move the focus on Tab.
    if (event->type() == QEvent::KeyPress && m_handle && m_handle(static_cast<QKeyEvent *>(event))) {
        event->accept();
        return true;
    }
    return QLineEdit::event(event);
}

} // namespace Pelk
