#include "SymbolLabel.h"

#include <QEvent>
#include <QFontMetrics>
#include <QPainter>

#include <cmath>

namespace Pelk {

namespace {
constexpr int gap = 4;
} // namespace

SymbolLabel::SymbolLabel(QWidget *parent) : QLabel(parent) {}

SymbolLabel::SymbolLabel(std::optional<PelkSymbol::Name> symbol, const QString &text, QWidget *parent)
    : QLabel(text, parent)
{
    setTextFormat(Qt::PlainText);
    setSymbol(symbol);
}

void SymbolLabel::setSymbol(std::optional<PelkSymbol::Name> symbol)
{
    m_symbol = symbol;
    reserveRoom();
    update();
}

int SymbolLabel::symbolSide() const
{
    return int(std::lround(QFontMetrics(font()).height() * 0.8));
}

void SymbolLabel::reserveRoom()
{
    QMargins margins = contentsMargins();
    margins.setLeft(m_symbol ? symbolSide() + gap : 0);
    setContentsMargins(margins);
}

void SymbolLabel::changeEvent(QEvent *event)
{
    QLabel::changeEvent(event);
    if (event->type() == QEvent::FontChange)
        reserveRoom();
}

void SymbolLabel::paintEvent(QPaintEvent *event)
{
    QLabel::paintEvent(event);
    if (!m_symbol || text().isEmpty())
        return;
    // Beside the first line of the text, wherever the alignment puts the text block.
    const QRect area = contentsRect();
    const QFontMetrics metrics(font());
    const int flags = int(alignment()) | (wordWrap() ? int(Qt::TextWordWrap) : 0);
    const QRect block = metrics.boundingRect(area, flags, text());
    const int side = symbolSide();
    const qreal top = block.top() + (metrics.height() - side) / 2.0;
    QPainter painter(this);
    PelkSymbol::paint(&painter, QRectF(area.left() - side - gap, top, side, side), *m_symbol,
                      palette().color(foregroundRole()));
}

} // namespace Pelk
