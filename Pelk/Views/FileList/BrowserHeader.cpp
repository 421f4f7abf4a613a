/*
 * Paints a one-line caption bar and works out its size hint from the same constants and font that
 * painting uses, so the two have to change together. setText() changes the caption, captionFont()
 * derives its font from the widget's on each call, and folderTitle() makes the text for a folder.
 */
#include "BrowserHeader.h"

#include "Views/DesignSystem/PelkColor.h"
#include "Views/DesignSystem/PelkFont.h"
#include "Views/DesignSystem/PelkSymbol.h"

#include <QPainter>
#include <QUrl>

namespace Pelk {

namespace {

constexpr int padX = 10;
constexpr int padY = 6;
constexpr int symbolSide = 13;
constexpr int gap = 6;

} // namespace

BrowserHeader::BrowserHeader(Symbol symbol, QWidget *parent) : QWidget(parent), m_symbol(symbol)
{
    // The width hint is ignored, so a long title is shortened rather than widening the column.
    // That is also why setText() need only repaint: the height does not depend on the text.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
}

QString BrowserHeader::folderTitle(const QUrl &url)
{
    // fileName() is also empty for a path ending in a slash, so /a/b/ is shown whole.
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
    PelkSymbol::paint(&painter, square,
                      m_symbol == Symbol::folder ? PelkSymbol::Name::folder : PelkSymbol::Name::columns,
                      PelkColor::secondary(palette()));

    const QFont font = captionFont();
    // At a width of 280 the symbol ends at 10 + 13 = 23, and the text starts at 29 and is 280 - 23
    // - 6 - 10 = 241 wide.
    const QRect textRect(int(square.right()) + gap, 0, width() - int(square.right()) - gap - padX, height());
    painter.setFont(font);
    painter.setPen(PelkColor::primary(palette()));
    painter.drawText(textRect, Qt::AlignVCenter | Qt::AlignLeft,
                     QFontMetrics(font).elidedText(m_text, Qt::ElideMiddle, textRect.width()));
}

} // namespace Pelk
