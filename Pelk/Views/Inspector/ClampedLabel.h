#pragma once

#include <QLabel>

namespace Pelk {

// A plain-text label of at most a number of lines at its width: the text wraps at word
// boundaries or, where a word (a path, a long name) is wider than the line, anywhere; text
// that needs more lines is shortened in the middle, so a path keeps its start and its name
// (or, with Qt::ElideRight, cut after the last line that fits, for the start of a text).
// fullText() keeps the whole text; give it no more than a screenful (a preview's first lines). The label never asks for more width than a few characters,
// so a long name never widens the column.
class ClampedLabel : public QLabel
{
    Q_OBJECT
public:
    explicit ClampedLabel(int maximumLines, QWidget *parent = nullptr, Qt::TextElideMode mode = Qt::ElideMiddle);

    const QString &fullText() const { return m_fullText; }
    void setFullText(const QString &text);
    int maximumLines() const { return m_maximumLines; }

    // The lines text is shown in at width: wrapped, and shortened in the middle when it needs
    // more than maximumLines.
    static QStringList clamp(const QString &text, const QFont &font, int width, int maximumLines,
                             Qt::TextElideMode mode = Qt::ElideMiddle);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void relayout();
    int textWidth(int width) const;

    int m_maximumLines;
    Qt::TextElideMode m_mode;
    QString m_fullText;
};

} // namespace Pelk
