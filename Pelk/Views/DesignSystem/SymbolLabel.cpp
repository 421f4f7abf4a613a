/*
 * Puts symbols into labels in two ways. A SymbolLabel reserves a left contents margin and paints
 * its symbol there after QLabel has drawn the words; the margin is recomputed when the symbol or
 * the font changes, so that it matches the side used in painting. The free functions instead give
 * PaletteFollower a callback that renders the symbol into the label's pixmap from the palette it
 * receives.
 */
#include "SymbolLabel.h"

#include "PaletteFollower.h"

#include <QEvent>
#include <QFontMetrics>
#include <QPainter>

#include <cmath>

namespace Pelk {

namespace {
constexpr int gap = 4;

QLabel *symbolAlone(std::function<QIcon(const QPalette &)> draw, int side, QWidget *parent)
{
    auto *label = new QLabel(parent);
    label->setFixedSize(side, side);
    label->setAlignment(Qt::AlignCenter);
    PaletteFollower::follow(label, QStringLiteral("symbol"), [draw = std::move(draw), side](QWidget *target, const QPalette &inherited) {
        auto *picture = static_cast<QLabel *>(target);
        // Asked for at the label's pixel ratio to stay sharp: side 16 at ratio 2 requests 32
        // device pixels.
        picture->setPixmap(draw(inherited).pixmap(QSize(side, side), picture->devicePixelRatioF()));
    });
    return label;
}
} // namespace

QLabel *symbolLabel(PelkSymbol::Name symbol, PelkToken colour, int side, QWidget *parent)
{
    return symbolAlone(
        [symbol, colour, side](const QPalette &palette) {
            return PelkSymbol::icon(symbol, PelkTokens::colour(colour, palette), side);
        },
        side, parent);
}

QLabel *symbolLabel(const QString &systemName, const std::function<QColor(const QPalette &)> &colour, int side,
                    QWidget *parent)
{
    return symbolAlone(
        [systemName, colour, side](const QPalette &palette) { return PelkSymbol::iconFor(systemName, colour(palette), side); },
        side, parent);
}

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
    // Four fifths of the line height: a font 20 pixels high gives 16.
    return int(std::lround(QFontMetrics(font()).height() * 0.8));
}

void SymbolLabel::reserveRoom()
{
    QMargins margins = contentsMargins();
    // Overwrites the left margin, even one set from outside, and keeps the other three. A side of
    // 16 gives 20; no symbol gives 0.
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
    // Measured with the label's own alignment and wrapping, so the block's top is that of the
    // first line.
    const QRect block = metrics.boundingRect(area, flags, text());
    const int side = symbolSide();
    const qreal top = block.top() + (metrics.height() - side) / 2.0;
    QPainter painter(this);
    // The contents rectangle already excludes the margin, so the symbol lies left of it: with
    // area.left() 20 and side 16 it starts at 0.
    PelkSymbol::paint(&painter, QRectF(area.left() - side - gap, top, side, side), *m_symbol,
                      palette().color(foregroundRole()));
}

} // namespace Pelk
