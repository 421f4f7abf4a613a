#include "TerminalField.h"

#include <QKeyEvent>

namespace Pelk {

TerminalField::TerminalField(QWidget *parent) : QLineEdit(parent)
{
    setFrame(false);
    // Plain: the row's background shows through.
    QPalette colours = palette();
    colours.setColor(QPalette::Base, Qt::transparent);
    setPalette(colours);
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
