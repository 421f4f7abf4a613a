#include "ClampedLabel.h"

#include <QEvent>
#include <QTextLayout>

#include <algorithm>

namespace Pelk {

namespace {

// The lines of one paragraph at width.
void wrapParagraph(const QString &paragraph, const QFont &font, int width, QStringList &lines)
{
    QTextLayout layout(paragraph, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    bool any = false;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        QString text = paragraph.mid(line.textStart(), line.textLength());
        // A wrapped line keeps the blank it broke at; the line break shows it.
        while (text.endsWith(u' ') && text.size() > 1)
            text.chop(1);
        lines << text;
        any = true;
    }
    layout.endLayout();
    if (!any)
        lines << QString(); // an empty paragraph is an empty line
}

// The text's lines at width: a line feed ends a line (a layout knows none), and each
// paragraph wraps on its own.
QStringList wrapped(const QString &text, const QFont &font, int width)
{
    QStringList lines;
    for (const QString &paragraph : text.split(u'\n'))
        wrapParagraph(paragraph, font, width, lines);
    return lines;
}

// The text with `removed` characters taken out of its middle and an ellipsis in their place.
QString withoutMiddle(const QString &text, qsizetype removed)
{
    const qsizetype kept = text.size() - removed;
    const qsizetype head = (kept + 1) / 2;
    return text.left(head) + QChar(0x2026) + text.right(kept - head);
}

} // namespace

ClampedLabel::ClampedLabel(int maximumLines, QWidget *parent, Qt::TextElideMode mode)
    : QLabel(parent), m_maximumLines(std::max(1, maximumLines)), m_mode(mode)
{
    setTextFormat(Qt::PlainText);
    setWordWrap(false);
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
}

QStringList ClampedLabel::clamp(const QString &text, const QFont &font, int width, int maximumLines, Qt::TextElideMode mode)
{
    if (text.isEmpty() || width <= 0)
        return {text};
    QStringList lines = wrapped(text, font, width);
    if (lines.size() <= maximumLines)
        return lines;
    if (mode == Qt::ElideRight) {
        lines = lines.mid(0, maximumLines);
        QString &last = lines.last();
        last = QFontMetrics(font).elidedText(last + QChar(0x2026), Qt::ElideRight, width);
        return lines;
    }
    // The fewest characters taken out of the middle that let the rest fit.
    qsizetype low = 1;
    qsizetype high = text.size();
    while (low < high) {
        const qsizetype middle = (low + high) / 2;
        if (wrapped(withoutMiddle(text, middle), font, width).size() <= maximumLines)
            high = middle;
        else
            low = middle + 1;
    }
    return wrapped(withoutMiddle(text, low), font, width);
}

void ClampedLabel::setFullText(const QString &text)
{
    if (text == m_fullText && !this->text().isEmpty())
        return;
    m_fullText = text;
    relayout();
}

int ClampedLabel::textWidth(int width) const
{
    const QMargins margins = contentsMargins();
    return width - margins.left() - margins.right() - 2 * margin();
}

int ClampedLabel::heightForWidth(int width) const
{
    const QMargins margins = contentsMargins();
    const int lines = int(clamp(m_fullText, font(), textWidth(width), m_maximumLines, m_mode).size());
    return lines * fontMetrics().lineSpacing() + margins.top() + margins.bottom() + 2 * margin();
}

QSize ClampedLabel::sizeHint() const
{
    const int width = std::max(this->width(), minimumSizeHint().width());
    return QSize(minimumSizeHint().width(), heightForWidth(width));
}

QSize ClampedLabel::minimumSizeHint() const
{
    const QMargins margins = contentsMargins();
    return QSize(fontMetrics().horizontalAdvance(QStringLiteral("MMM\u2026")) + margins.left() + margins.right(),
                 fontMetrics().lineSpacing() + margins.top() + margins.bottom());
}

void ClampedLabel::resizeEvent(QResizeEvent *event)
{
    QLabel::resizeEvent(event);
    relayout();
}

void ClampedLabel::changeEvent(QEvent *event)
{
    QLabel::changeEvent(event);
    if (event->type() == QEvent::FontChange)
        relayout();
}

void ClampedLabel::relayout()
{
    const QString shown = clamp(m_fullText, font(), textWidth(width()), m_maximumLines, m_mode).join(u'\n');
    if (shown != text()) {
        setText(shown);
        updateGeometry();
    }
}

} // namespace Pelk
