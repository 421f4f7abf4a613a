/*
 * Paints one symbol centred in a widget, working out the colour from the palette at each paint, so
 * no picture has to be refreshed when the palette changes. A known symbol is painted directly;
 * failing that, a stored system name is looked up as an icon.
 */
#include "SymbolView.h"

#include <QPainter>

namespace Pelk {

SymbolView::SymbolView(PelkSymbol::Name symbol, PelkToken token, int side, QWidget *parent)
    : QWidget(parent), m_symbol(symbol), m_token(token), m_side(side)
{
    setFixedSize(side, side);
}

SymbolView::SymbolView(const QString &systemName, PelkToken token, int side, QWidget *parent)
    : QWidget(parent), m_symbol(PelkSymbol::named(systemName)), m_systemName(systemName), m_token(token), m_side(side)
{
    setFixedSize(side, side);
}

void SymbolView::setSymbol(PelkSymbol::Name symbol)
{
    m_symbol = symbol;
    m_systemName.clear();
    update();
}

void SymbolView::setToken(PelkToken token)
{
    m_token = token;
    update();
}

void SymbolView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor colour = PelkTokens::colour(m_token, palette(), isEnabled() ? QPalette::Active : QPalette::Disabled);
    // The offsets are 0 at the fixed size set on construction; a widget made 20 wide with side 16
    // would get 2 on the left.
    const QRectF square((width() - m_side) / 2.0, (height() - m_side) / 2.0, m_side, m_side);
    if (m_symbol) {
        PelkSymbol::paint(&painter, square, *m_symbol, colour);
    } else if (!m_systemName.isEmpty()) {
        const QIcon themed = PelkSymbol::iconFor(m_systemName, colour, m_side);
        painter.drawPixmap(square.topLeft(), themed.pixmap(QSize(m_side, m_side), devicePixelRatioF()));
    }
}

} // namespace Pelk
