/*
 * Paints the drag pictures into transparent pixmaps. Each picture is measured first, because the
 * pixmap needs its size before anything is drawn, and then built up from the back: plate, symbol
 * or icon, text. The source widget supplies font, palette and pixel ratio and is dereferenced
 * unchecked, so it must not be null.
 */
#include "DragPreviews.h"

#include "Platform/FileNameCodec.h"
#include "Views/DesignSystem/PelkColor.h"
#include "Views/DesignSystem/PelkFont.h"
#include "Views/FileViews/FileIconPainter.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>
#include <QWidget>

#include <algorithm>

namespace Pelk::DragPreviews {

namespace {

constexpr int maxTextWidth = 320;

QPixmap canvas(const QWidget *source, QSize size)
{
    // Allocated in device pixels, then tagged with the ratio so that painting goes on in logical
    // ones: 100 by 20 at ratio 2 becomes 200 by 40.
    const qreal scale = source->devicePixelRatioF();
    QPixmap pixmap(size * scale);
    pixmap.setDevicePixelRatio(scale);
    pixmap.fill(Qt::transparent);
    return pixmap;
}

void paintPlate(QPainter &painter, QSize size, qreal radius, const QColor &fill, const QPalette &palette)
{
    QPainterPath plate;
    // The half-pixel inset keeps the whole 1-pixel outline inside the picture; on the bare edge,
    // half of its width would be cut off.
    plate.addRoundedRect(QRectF(QPointF(0, 0), size).adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
    painter.fillPath(plate, fill);
    painter.setPen(QPen(PelkColor::divider(palette), 1));
    painter.drawPath(plate);
}

// The red capsule with the number of dragged items, centred on `centre`.
void paintCountBadge(QPainter &painter, QPointF centre, int count, const QFont &base, const QPalette &palette)
{
    QFont font = base;
    font.setPixelSize(10);
    font.setBold(true);
    const QFontMetrics metrics(font);
    const QString text = QString::number(count);
    // Leaves 5 pixels on either side of the digits, so the capsule widens with the count: digits
    // 12 wide give 22.
    const QSizeF size(metrics.horizontalAdvance(text) + 10, metrics.height() + 2);
    const QRectF rect(centre.x() - size.width() / 2, centre.y() - size.height() / 2, size.width(), size.height());
    QPainterPath capsule;
    // A radius of half the height turns the short sides into half circles.
    capsule.addRoundedRect(rect, rect.height() / 2, rect.height() / 2);
    painter.fillPath(capsule, PelkColor::system(PelkColor::System::red, palette));
    painter.setPen(Qt::white);
    painter.setFont(font);
    painter.drawText(rect, Qt::AlignCenter, text);
}

} // namespace

QPixmap label(const QWidget *source, PelkSymbol::Name symbol, const QString &text, int paddingX, int paddingY)
{
    const QFont font = PelkFont::secondary(source->font());
    const QFontMetrics metrics(font);
    // Elided in the middle, so that both the start and the end of a long name stay readable.
    const QString shown = metrics.elidedText(text, Qt::ElideMiddle, maxTextWidth);
    const int symbolSide = 10;
    const int contentHeight = std::max(metrics.height(), symbolSide);
    // Must match the offsets used in painting below. With paddingX 8 and text 100 wide: 8 + 10 + 4
    // + 100 + 8 = 130.
    const QSize size(paddingX + symbolSide + 4 + metrics.horizontalAdvance(shown) + paddingX, paddingY * 2 + contentHeight);
    QPixmap pixmap = canvas(source, size);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPalette &palette = source->palette();
    paintPlate(painter, size, 6, PelkColor::barMaterial(palette), palette);
    PelkSymbol::paint(&painter, QRectF(paddingX, (size.height() - symbolSide) / 2.0, symbolSide, symbolSide), symbol,
                      PelkColor::secondary(palette));
    painter.setPen(PelkColor::primary(palette));
    painter.setFont(font);
    painter.drawText(QRect(paddingX + symbolSide + 4, 0, size.width(), size.height()), Qt::AlignVCenter | Qt::AlignLeft,
                     shown);
    return pixmap;
}

QString filesText(const FileEntry &primary, int count)
{
    // Also covers a count of zero or less, which shows the primary item's name.
    if (count < 2)
        return FileNameCodec::display(primary.leafName());
    return QString::number(count) + QStringLiteral(" items");
}

QPixmap files(const QWidget *source, const FileEntry &primary, int count)
{
    QFont font = source->font();
    font.setPixelSize(12);
    font.setWeight(QFont::Medium);
    const QFontMetrics metrics(font);
    const QString text = metrics.elidedText(filesText(primary, count), Qt::ElideMiddle, maxTextWidth);
    const int iconSide = count == 1 ? 24 : 22;
    // Room above and to the right for the count badge, which sits off the symbol's centre.
    const int badgeRoom = count == 1 ? 0 : 8;
    // With text 15 high, one item needs 24 and several need 22 + 8 = 30, so the plates are 36 and
    // 42 high.
    const int contentHeight = std::max(metrics.height(), iconSide) + badgeRoom;
    const QSize size(10 + iconSide + badgeRoom + 8 + metrics.horizontalAdvance(text) + 10, 6 + contentHeight + 6);
    QPixmap pixmap = canvas(source, size);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPalette &palette = source->palette();
    paintPlate(painter, size, 8, PelkColor::withAlpha(palette.color(QPalette::Window), 0.92), palette);
    // Adding the badge room before halving pushes the icon down by half of it. For several items
    // in a height of 42, the top is (42 + 8 - 22) / 2 = 14, which leaves 14 above and 6 below.
    const QRectF iconFrame(10, (size.height() + badgeRoom - iconSide) / 2.0, iconSide, iconSide);
    if (count == 1) {
        FileIconPainter::paint(&painter, iconFrame, iconSide, primary, false, nullptr, palette);
    } else {
        PelkSymbol::paint(&painter, iconFrame, PelkSymbol::Name::docOnDocFill, PelkColor::accent(palette));
        // For the 22-pixel icon at (10, 14) the centre is (21, 25), so the badge is centred on
        // (35, 15), over the icon's top right corner.
        paintCountBadge(painter, iconFrame.center() + QPointF(14, -10), count, source->font(), palette);
    }
    painter.setPen(PelkColor::primary(palette));
    painter.setFont(font);
    const int textLeft = 10 + iconSide + badgeRoom + 8;
    // Uses the icon's vertical span, not the plate's, so the text stays level with the icon when
    // the badge room moves it down.
    painter.drawText(QRect(textLeft, int(iconFrame.top()), size.width() - textLeft, iconSide),
                     Qt::AlignVCenter | Qt::AlignLeft, text);
    return pixmap;
}

} // namespace Pelk::DragPreviews
