/*
 * Wraps the text with QTextLayout twice through layOut, once in setMessage to size the label and
 * once in paintEvent to draw it, so both must use the same font, options and margins.
 */
#include "ToastLabel.h"

#include <QPainter>
#include <QTextLayout>
#include <QTextOption>

#include <algorithm>
#include <cmath>

namespace Pelk {

ToastLabel::ToastLabel(QWidget *parent)
    : QLabel(parent)
{
    setTextFormat(Qt::PlainText); // a toast may name items or quote a failure
    setWordWrap(true);
    setAlignment(Qt::AlignCenter);
}

void ToastLabel::setMessage(const QString &text, int widest)
{
    setText(text);
    const int frame = 2 * margin() + contentsMargins().left() + contentsMargins().right();
    QTextLayout layout(text, font());
    // With widest 300 and a frame of 20 the lines get 280; the floor of 1 keeps the width positive
    // when the frame takes it all.
    const QSizeF lines = layOut(layout, std::max(1, widest - frame));
    const int height = 2 * margin() + contentsMargins().top() + contentsMargins().bottom();
    // Rounded up, since a fraction cut off would leave paintEvent less width than the widest line
    // needs and could wrap it again.
    resize(int(std::ceil(lines.width())) + frame, int(std::ceil(lines.height())) + height);
}

QSizeF ToastLabel::layOut(QTextLayout &layout, qreal width) const
{
    QTextOption option(Qt::AlignHCenter);
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    qreal height = 0;
    qreal widest = 0;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        line.setPosition(QPointF(0, height));
        height += line.height();
        widest = std::max(widest, line.naturalTextWidth());
    }
    layout.endLayout();
    return {widest, height};
}

// The style sheet paints the background; the text is laid out as setMessage measured it.
void ToastLabel::paintEvent(QPaintEvent *event)
{
    // Calls QFrame's painting, not QLabel's, which would draw the text a second time.
    QFrame::paintEvent(event);
    const QRect shown = contentsRect().marginsRemoved(QMargins(margin(), margin(), margin(), margin()));
    QTextLayout layout(text(), font());
    const QSizeF lines = layOut(layout, shown.width());
    QPainter painter(this);
    painter.setPen(palette().color(foregroundRole()));
    layout.draw(&painter, QPointF(shown.left(), shown.top() + std::max(0.0, (shown.height() - lines.height()) / 2)));
}

} // namespace Pelk
