/*
 * Paints the two marks of an active pane, the capsule and the line, as child widgets that let the
 * mouse through to what lies beneath. Colours are read from the palette at every paint. sizeHint
 * and paintEvent of the badge rely on the same constants and labelFont, so a change to one must be
 * matched in the other.
 */
#include "ActivePaneBadge.h"

#include "Views/DesignSystem/PelkColor.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>

namespace Pelk {

namespace {
constexpr int dotSide = 6;
constexpr int spacing = 4;
constexpr int paddingX = 6;
constexpr int paddingY = 2;
} // namespace

ActivePaneBadge::ActivePaneBadge(QWidget *parent) : QWidget(parent)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    // Takes its preferred size itself, once, with the font in force at construction.
    resize(sizeHint());
}

QFont ActivePaneBadge::labelFont() const
{
    QFont font = this->font();
    font.setPixelSize(9);
    font.setBold(true);
    return font;
}

QSize ActivePaneBadge::sizeHint() const
{
    const QFontMetrics metrics(labelFont());
    const int textWidth = metrics.horizontalAdvance(text());
    const int height = std::max(metrics.height(), dotSide) + 2 * paddingY;
    // For a text 40 wide in a font 11 high: 6 + 6 + 4 + 40 + 6 = 62 wide and 11 + 2 * 2 = 15 high.
    return {paddingX + dotSide + spacing + textWidth + paddingX, height};
}

void ActivePaneBadge::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor accent = PelkColor::accent(palette());
    const QRectF bounds = QRectF(rect());
    QPainterPath capsule;
    // A radius of half the height makes both ends semicircles.
    capsule.addRoundedRect(bounds, bounds.height() / 2, bounds.height() / 2);
    painter.fillPath(capsule, PelkColor::withAlpha(accent, 0.12));
    painter.setPen(Qt::NoPen);
    painter.setBrush(accent);
    painter.drawEllipse(QRectF(paddingX, (bounds.height() - dotSide) / 2, dotSide, dotSide));
    // The pen was off so that the dot got no outline; text is drawn with the pen, so it is set
    // again.
    painter.setPen(accent);
    painter.setFont(labelFont());
    const QRectF textRect(paddingX + dotSide + spacing, 0, bounds.width() - paddingX - dotSide - spacing, bounds.height());
    painter.drawText(textRect, Qt::AlignVCenter | Qt::AlignLeft, text());
}

ActivePaneLine::ActivePaneLine(QWidget *parent) : QWidget(parent)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
}

void ActivePaneLine::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), PelkColor::accent(palette()));
}

} // namespace Pelk
