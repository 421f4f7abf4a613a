#include "InlineRenameField.h"

#include "FileRowTexts.h"

#include <QFocusEvent>
#include <QKeyEvent>

namespace Pelk {

InlineRenameField::InlineRenameField(const QString &text, QWidget *parent) : QLineEdit(text, parent)
{
    setAccessibleName(tr("Name"));
    setFrame(true);
    QFont small = font();
    small.setPointSizeF(std::max<qreal>(small.pointSizeF() - 1, 8));
    setFont(small);
}

int InlineRenameField::baseNameLength(const QString &name)
{
    const QString extension = FileRowText::pathExtension(name);
    const int base = int(name.size() - extension.size()) - 1;
    return extension.isEmpty() || base < 1 ? int(name.size()) : base;
}

void InlineRenameField::showEvent(QShowEvent *event)
{
    QLineEdit::showEvent(event);
    if (!m_focusTaken) {
        m_focusTaken = true;
        // At once, as the field opens: keys typed right after the one that opened it belong
        // to it, not to the list below.
        takeFocus();
    }
}

void InlineRenameField::takeFocus()
{
    if (window())
        setFocus(Qt::OtherFocusReason);
    setSelection(0, baseNameLength(text()));
}

void InlineRenameField::keyPressEvent(QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        event->accept();
        Q_EMIT commitRequested();
        return;
    case Qt::Key_Escape:
        event->accept();
        Q_EMIT cancelRequested();
        return;
    default:
        // Nothing is passed on: the list below would move its current row or selection away
        // from the row being renamed (Up, Page Down, Ctrl+Up), or search its rows.
        QLineEdit::keyPressEvent(event);
        event->accept();
    }
}

void InlineRenameField::focusOutEvent(QFocusEvent *event)
{
    QLineEdit::focusOutEvent(event);
    if (event->reason() != Qt::ActiveWindowFocusReason && event->reason() != Qt::PopupFocusReason)
        Q_EMIT commitRequested();
}

bool InlineRenameField::event(QEvent *event)
{
    // Return and Escape belong to the field while it edits, not to the window's shortcuts
    // (every other key a text field edits with is claimed for all of them, TextFieldKeys).
    if (event->type() == QEvent::ShortcutOverride) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Escape) {
            event->accept();
            return true;
        }
    }
    return QLineEdit::event(event);
}

} // namespace Pelk
