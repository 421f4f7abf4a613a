#include "TerminalOutputView.h"

#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>

#include <algorithm>

namespace Pelk {

namespace {

// How many characters of the next text's first line, at most, are looked for in the shown
// text to find how much scrolled off the top, and at how many of the places found.
constexpr qsizetype probeLength = 128;
constexpr int probePlaces = 8;

qsizetype commonPrefix(QStringView a, QStringView b)
{
    const qsizetype limit = std::min(a.size(), b.size());
    const auto mismatch = std::mismatch(a.begin(), a.begin() + limit, b.begin());
    return mismatch.first - a.begin();
}

} // namespace

TerminalOutputView::Edit TerminalOutputView::plan(const QString &shown, const QString &next)
{
    if (shown.isEmpty() || next.isEmpty())
        return {0, 0, next, true};
    // Costs in characters removed and inserted; setting anew costs the whole of both.
    const qsizetype kept = commonPrefix(shown, next);
    Edit best{0, kept, next.mid(kept), false};
    qsizetype bestCost = (shown.size() - kept) + (next.size() - kept);
    // Lines that left the top: the next text then begins with a later line of the shown one.
    const qsizetype lineEnd = next.indexOf(u'\n');
    const QStringView probe = QStringView(next).left(std::min(lineEnd < 0 ? next.size() : lineEnd + 1, probeLength));
    qsizetype dropped = 0;
    for (int tries = 0; tries < probePlaces; ++tries) {
        dropped = shown.indexOf(probe, dropped + 1);
        if (dropped < 0)
            break;
        const qsizetype keptAfter = commonPrefix(QStringView(shown).sliced(dropped), next);
        const qsizetype cost = dropped + (shown.size() - dropped - keptAfter) + (next.size() - keptAfter);
        if (cost < bestCost) {
            best = {dropped, keptAfter, next.mid(keptAfter), false};
            bestCost = cost;
        }
    }
    if (bestCost >= shown.size() + next.size())
        return {0, 0, next, true};
    return best;
}

TerminalOutputView::TerminalOutputView(QWidget *parent) : QPlainTextEdit(parent)
{
    setReadOnly(true);
    setUndoRedoEnabled(false);
    setFrameShape(QFrame::NoFrame);
    setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    document()->setDocumentMargin(8);
}

void TerminalOutputView::showText(const QString &text)
{
    if (text == m_shown)
        return;
    const Edit edit = plan(m_shown, text);
    if (edit.whole) {
        setPlainText(text);
    } else {
        QTextCursor cursor(document());
        if (edit.dropHead > 0) {
            cursor.setPosition(0);
            cursor.setPosition(int(edit.dropHead), QTextCursor::KeepAnchor);
            cursor.removeSelectedText();
        }
        cursor.setPosition(int(edit.keep));
        cursor.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
        if (edit.tail.isEmpty())
            cursor.removeSelectedText();
        else
            cursor.insertText(edit.tail);
    }
    m_shown = text;
    // Each character is one position of the document (a line feed its block's end); should
    // anything have been taken differently, the text is set anew rather than shown wrong.
    if (document()->characterCount() != m_shown.size() + 1)
        setPlainText(m_shown);
    scrollToEnd();
}

void TerminalOutputView::resizeEvent(QResizeEvent *event)
{
    const QScrollBar *bar = verticalScrollBar();
    const bool atEnd = bar->value() >= bar->maximum();
    QPlainTextEdit::resizeEvent(event);
    if (atEnd)
        scrollToEnd();
}

void TerminalOutputView::scrollToEnd()
{
    QScrollBar *bar = verticalScrollBar();
    bar->setValue(bar->maximum());
}

} // namespace Pelk
