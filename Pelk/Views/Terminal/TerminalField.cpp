#include "TerminalField.h"

#include <QKeyEvent>

namespace Pelk {

namespace {

// The number of UTF-16 units of the character that ends at, or starts at, a position.
int widthBefore(const QString &line, int at)
{
    return at >= 2 && line.at(at - 1).isLowSurrogate() && line.at(at - 2).isHighSurrogate() ? 2 : 1;
}

int widthAt(const QString &line, int at)
{
    return at + 1 < line.size() && line.at(at).isHighSurrogate() && line.at(at + 1).isLowSurrogate() ? 2 : 1;
}

} // namespace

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

bool TerminalField::isShellEditingChord(const QKeyEvent *event)
{
    if ((event->modifiers() & ~Qt::KeypadModifier) != Qt::ControlModifier)
        return false;
    switch (event->key()) {
    case Qt::Key_A:
    case Qt::Key_E:
    case Qt::Key_U:
    case Qt::Key_K:
    case Qt::Key_W:
    case Qt::Key_T: return true;
    default: return false;
    }
}

bool TerminalField::editAsShell(const QKeyEvent *event)
{
    if (!isShellEditingChord(event))
        return false;
    const int cursor = cursorPosition();
    switch (event->key()) {
    case Qt::Key_A: setCursorPosition(0); break;
    case Qt::Key_E: setCursorPosition(int(text().size())); break;
    case Qt::Key_U: removeText(0, cursor); break;
    case Qt::Key_K: removeText(cursor, int(text().size())); break;
    case Qt::Key_W: {
        // The word before the cursor up to a blank, and the blanks after it.
        const QString line = text();
        int from = cursor;
        while (from > 0 && line.at(from - 1).isSpace())
            --from;
        while (from > 0 && !line.at(from - 1).isSpace())
            --from;
        removeText(from, cursor);
        break;
    }
    case Qt::Key_T: transposeCharacters(); break;
    default: return false;
    }
    deselect();
    return true;
}

void TerminalField::deleteForward()
{
    const int cursor = cursorPosition();
    deselect();
    if (cursor < text().size())
        removeText(cursor, cursor + widthAt(text(), cursor));
    setCursorPosition(cursor);
}

// Through a selection, so the line edit's undo takes it back.
void TerminalField::removeText(int from, int to)
{
    if (from >= to)
        return;
    setSelection(from, to - from);
    del();
}

// The character before the cursor and the one at it change places and the cursor moves past
// both; at the end of the line the last two change places. Whole characters, surrogate pairs
// kept together.
void TerminalField::transposeCharacters()
{
    const QString line = text();
    int middle = cursorPosition();
    if (middle == 0 || line.size() < 2)
        return;
    if (middle == line.size())
        middle -= widthBefore(line, middle);
    if (middle == 0)
        return;
    const int start = middle - widthBefore(line, middle);
    const int end = middle + widthAt(line, middle);
    setSelection(start, end - start);
    insert(line.mid(middle, end - middle) + line.mid(start, middle - start));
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
