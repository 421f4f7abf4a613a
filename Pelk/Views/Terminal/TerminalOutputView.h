#pragma once

#include <QPlainTextEdit>
#include <QString>

namespace Pelk {

// The session's output as read-only plain text (never interpreted as markup), selectable and
// copied with the standard keys or the context menu. A new text is applied as an edit of the
// shown one: lines that scrolled off the top are removed, the unchanged middle stays, and only
// the changed end is replaced, so a selection in the unchanged part is kept and a frame costs
// what changed rather than the whole 200,000 characters. Every new text scrolls to the end, and
// a view showing the end keeps showing it when its size changes.
class TerminalOutputView : public QPlainTextEdit
{
    Q_OBJECT
public:
    // How the shown text becomes the next one: drop `dropHead` characters from the start, keep
    // the next `keep`, replace the rest by `tail`. `whole`: set the text anew instead.
    struct Edit
    {
        qsizetype dropHead = 0;
        qsizetype keep = 0;
        QString tail;
        bool whole = false;
    };
    static Edit plan(const QString &shown, const QString &next);

    explicit TerminalOutputView(QWidget *parent = nullptr);

    const QString &shownText() const { return m_shown; }
    void showText(const QString &text);
    void scrollToEnd();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    QString m_shown;
};

} // namespace Pelk
