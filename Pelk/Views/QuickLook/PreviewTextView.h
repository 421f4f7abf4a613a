#pragma once

#include "PreviewLines.h"

#include <QAbstractScrollArea>
#include <QBasicTimer>

#include <memory>
#include <unordered_map>

class QPainter;
class QTextLayout;

namespace Pelk {

// The read-only text of a preview: code with its numbers in a painted gutter, or plain text.
// It lays out only the pieces on screen (PreviewLines), so five million lines scroll like
// fifty. Long lines wrap (no horizontal scrolling); the scroll bar counts pieces, and the
// wheel and keys move by pixels, inside a piece too. Text can be selected with the pointer
// and copied (Ctrl+C, Ctrl+A, the context menu). Keys it does not use (Escape, Space) go on
// to its host.
class PreviewTextView : public QAbstractScrollArea
{
    Q_OBJECT
public:
    // The number column and the gap before the text.
    static constexpr int gutterWidth = 36;
    static constexpr int gutterGap = 8;

    PreviewTextView(std::unique_ptr<PreviewLines> lines, const QFont &textFont, QWidget *parent = nullptr);
    ~PreviewTextView() override;

    const PreviewLines &lines() const { return *m_lines; }
    bool hasGutter() const { return m_gutter; }
    // Where the text starts, from the viewport's left edge.
    int textLeft() const;
    // Room above the text that does not scroll.
    void setTopMargin(int pixels) { setViewportMargins(0, pixels, 0, 0); }

    // The first and last lines with a piece on screen; -1 without lines.
    qsizetype firstVisibleLine() const;
    qsizetype lastVisibleLine() const;

    QString selectedText() const;
    void selectAll();
    void scrollToEnd();
    // Whether the end of the text is at the bottom (or the text fits).
    bool isAtEnd() const;
    void scrollToStart();
    // Moves the text by pixels (positive: down the text), within its ends.
    void scrollByPixels(qreal dy);

protected:
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void timerEvent(QTimerEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    struct Position
    {
        qsizetype line = 0;
        qsizetype column = 0;
        auto operator<=>(const Position &) const = default;
    };
    struct Laid
    {
        std::unique_ptr<QTextLayout> layout;
        PreviewLines::Piece piece;
        qsizetype start = 0; // in the line's text
        qsizetype end = 0;
        int height = 0;
    };

    const Laid &laid(qsizetype piece) const;
    void forgetLayouts();
    void updateRange();
    void setTop(qsizetype piece, qreal offset);
    Position positionAt(QPoint point) const;
    void paintNumber(QPainter &painter, qint64 number, qreal y, const QColor &colour) const;
    void copySelection() const;
    static bool isOwnKey(const QKeyEvent *event);

    std::unique_ptr<PreviewLines> m_lines;
    bool m_gutter;
    QFont m_numberFont;
    mutable std::unordered_map<qsizetype, Laid> m_laid;
    qsizetype m_top = 0;   // the piece at the top
    qreal m_offset = 0;    // pixels of it above the viewport
    qsizetype m_limitTop = 0; // the furthest the text goes: the last piece's end at the bottom
    qreal m_limitOffset = 0;
    bool m_settingBar = false;
    Position m_anchor;
    Position m_caret;
    bool m_selecting = false;
    QPoint m_dragPoint;
    QBasicTimer m_autoScroll;
};

} // namespace Pelk
