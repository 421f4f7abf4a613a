/*
 * Paints a clickable chip whose measured size and drawn content come from the same font and
 * padding constants, so a change to either must keep sizeHint and paintEvent in step. The URL and
 * the leading and active flags are fixed at construction; hovering is the only state that changes
 * afterwards, and each change just schedules a repaint. Clicks come out through QAbstractButton's
 * own signals, and nothing here navigates.
 */
#include "SegmentChip.h"

#include "Models/Navigation/LocationScope.h"
#include "Platform/FileNameCodec.h"
#include "Views/DesignSystem/PelkColor.h"
#include "Views/DesignSystem/PelkFont.h"
#include "Views/DesignSystem/PelkSymbol.h"
#include "Views/DesignSystem/PelkToken.h"
#include "Views/DesignSystem/PelkContrast.h"

#include <QPainter>
#include <QPainterPath>

namespace Pelk {

namespace {
constexpr int horizontalPadding = 10;
constexpr int verticalPadding = 4;
constexpr int houseSide = 10;
constexpr int spacing = 4;
constexpr qreal cornerRadius = 4;
} // namespace

SegmentChip::SegmentChip(const QString &label, const QUrl &url, bool isLeading, bool isActive, QWidget *parent)
    : QAbstractButton(parent)
    , m_url(url)
    , m_leading(isLeading)
    , m_active(isActive)
{
    setText(label);
    setCursor(Qt::PointingHandCursor);
    // A click on a chip leaves the keyboard focus where it was.
    setFocusPolicy(Qt::NoFocus);
    // A right click becomes the customContextMenuRequested signal, so the owner of the chip
    // supplies the menu.
    setContextMenuPolicy(Qt::CustomContextMenu);
    setAccessibleName(QStringLiteral("Path segment: ") + label);
    setAccessibleDescription(QStringLiteral("Navigate to ") + FileNameCodec::display(LocationScope::pathOf(url)));
    setCheckable(false);
    setProperty("selected", isActive);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

bool SegmentChip::showsHouse() const
{
    // The comparison is exact and case-sensitive: a leading chip labelled "/" gets no house.
    return m_leading && text() == QLatin1String("Home");
}

QFont SegmentChip::labelFont() const
{
    QFont font = PelkFont::body(this->font(), 12);
    // The weight changes the text's width, so measuring and painting both have to take the font
    // from here.
    font.setWeight(m_active ? QFont::DemiBold : QFont::Medium);
    return font;
}

QSize SegmentChip::sizeHint() const
{
    const QFontMetrics metrics(labelFont());
    // A 40 pixel label needs 40 + 20 = 60 pixels, or 60 + 10 + 4 = 74 with the house.
    int width = metrics.horizontalAdvance(text()) + 2 * horizontalPadding;
    if (showsHouse())
        width += houseSide + spacing;
    return QSize(width, metrics.height() + 2 * verticalPadding);
}

void SegmentChip::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPalette colours = palette();
    // The tint as text: the accent darkened or lightened as far as legibility needs, on the
    // chip's own tinted fill as well as on the bar.
    QColor tint = PelkTokens::colour(PelkToken::accent, colours);
    QColor background = Qt::transparent;
    // Hovering wins over active: the active chip under the pointer swaps its tinted fill for the
    // hover fill but keeps tinted text.
    if (m_hovering)
        background = PelkColor::backgroundTertiary(colours);
    else if (m_active)
        background = PelkColor::withAlpha(tint, 0.12);
    if (m_active) {
        // The fill may be translucent, so it is first laid over the window colour; the result
        // stands in as the Window role of a palette copy, against which the contrast is worked
        // out.
        QPalette onChip = colours;
        const QColor surface = colours.color(QPalette::Window);
        onChip.setColor(QPalette::Window, PelkContrast::over(background.alpha() > 0 ? background : surface, surface));
        tint = PelkContrast::legible(tint, onChip, PelkContrast::bodyText + 0.3); // a margin for the bar beneath
    }
    if (background.alpha() > 0) {
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect()), cornerRadius, cornerRadius);
        painter.fillPath(shape, background);
    }
    int x = horizontalPadding;
    if (showsHouse()) {
        const QRectF square(x, (height() - houseSide) / 2.0, houseSide, houseSide);
        PelkSymbol::paint(&painter, square, PelkSymbol::Name::houseFill, m_active ? tint : PelkColor::secondary(colours));
        x += houseSide + spacing;
    }
    painter.setFont(labelFont());
    painter.setPen(m_active ? tint : PelkColor::primary(colours));
    // One spare pixel beyond the measured text: a 74 pixel chip with a house starts its 40 pixel
    // label at 24 and gives it 74 - 24 - 10 + 1 = 41.
    painter.drawText(QRect(x, 0, width() - x - horizontalPadding + 1, height()), Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine,
                     text());
}

void SegmentChip::enterEvent(QEnterEvent *event)
{
    m_hovering = true;
    update();
    QAbstractButton::enterEvent(event);
}

void SegmentChip::leaveEvent(QEvent *event)
{
    m_hovering = false;
    update();
    QAbstractButton::leaveEvent(event);
}

} // namespace Pelk
