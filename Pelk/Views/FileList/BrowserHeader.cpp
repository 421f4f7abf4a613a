#include "BrowserHeader.h"

#include "Views/DesignSystem/PelkColor.h"
#include "Views/DesignSystem/PelkFont.h"

#include <QPainter>
#include <QPainterPath>
#include <QUrl>

namespace Pelk {

namespace {

constexpr int padX = 10;
constexpr int padY = 6;
constexpr int symbolSide = 13;
constexpr int gap = 6;

// Outline symbols on a 16-unit grid.
QPainterPath symbolPath(BrowserHeader::Symbol symbol)
{
    QPainterPath path;
    if (symbol == BrowserHeader::Symbol::folder) {
        path.moveTo(1.5, 4);
        path.quadTo(1.5, 2.5, 3, 2.5);
        path.lineTo(6, 2.5);
        path.lineTo(7.5, 4);
        path.lineTo(13, 4);
        path.quadTo(14.5, 4, 14.5, 5.5);
        path.lineTo(14.5, 12);
        path.quadTo(14.5, 13.5, 13, 13.5);
        path.lineTo(3, 13.5);
        path.quadTo(1.5, 13.5, 1.5, 12);
        path.closeSubpath();
        path.moveTo(1.5, 6);
        path.lineTo(14.5, 6);
    } else {
        path.addRoundedRect(QRectF(1.5, 3, 13, 10), 1.5, 1.5);
        path.moveTo(5.8, 3);
        path.lineTo(5.8, 13);
        path.moveTo(10.2, 3);
        path.lineTo(10.2, 13);
    }
    return path;
}

} // namespace

BrowserHeader::BrowserHeader(Symbol symbol, QWidget *parent) : QWidget(parent), m_symbol(symbol)
{
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
}

QString BrowserHeader::folderTitle(const QUrl &url)
{
    const QString name = url.fileName();
    return name.isEmpty() ? url.path() : name;
}

void BrowserHeader::setText(const QString &text)
{
    if (text == m_text)
        return;
    m_text = text;
    setAccessibleName(text);
    update();
}

QFont BrowserHeader::captionFont() const
{
    QFont font = PelkFont::caption(this->font());
    font.setWeight(QFont::DemiBold);
    return font;
}

QSize BrowserHeader::sizeHint() const
{
    const int line = std::max(symbolSide, QFontMetrics(captionFont()).height());
    return QSize(2 * padX + symbolSide + gap + QFontMetrics(captionFont()).horizontalAdvance(m_text), line + 2 * padY);
}

QSize BrowserHeader::minimumSizeHint() const
{
    return QSize(2 * padX + symbolSide, sizeHint().height());
}

void BrowserHeader::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillRect(rect(), PelkColor::barMaterial(palette()));

    const QRectF square(padX, (height() - symbolSide) / 2.0, symbolSide, symbolSide);
    painter.save();
    painter.translate(square.topLeft());
    painter.scale(symbolSide / 16.0, symbolSide / 16.0);
    painter.setPen(QPen(PelkColor::secondary(palette()), 1.4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(symbolPath(m_symbol));
    painter.restore();

    const QFont font = captionFont();
    const QRect textRect(int(square.right()) + gap, 0, width() - int(square.right()) - gap - padX, height());
    painter.setFont(font);
    painter.setPen(PelkColor::primary(palette()));
    painter.drawText(textRect, Qt::AlignVCenter | Qt::AlignLeft,
                     QFontMetrics(font).elidedText(m_text, Qt::ElideMiddle, textRect.width()));
}

} // namespace Pelk
