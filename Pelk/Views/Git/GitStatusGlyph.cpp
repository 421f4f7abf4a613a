/*
 * Paints a letter into a transparent pixmap and wraps it in an icon, adding a second pixmap for
 * selected rows when their colour is valid.
 */
#include "GitStatusGlyph.h"

#include "Views/DesignSystem/PelkFont.h"

#include <QGuiApplication>
#include <QPainter>
#include <QPixmap>

namespace Pelk::GitStatusGlyph {

namespace {

QPixmap picture(const QString &letter, const QColor &colour, const QFont &base)
{
    const QFont font = PelkFont::monospacedBold(base, PelkFont::caption2(base).pixelSize());
    // A font 11 pixels high gives a 14 by 14 box, one 17 high a 14 by 17 box.
    const int height = std::max(width, QFontMetrics(font).height());
    const qreal ratio = qApp ? qApp->devicePixelRatio() : 1.0;
    // Allocated in device pixels but painted in logical ones: at ratio 2 a 14 by 16 box holds 28
    // by 32 pixels.
    QPixmap pixmap(QSize(width, height) * ratio);
    pixmap.setDevicePixelRatio(ratio);
    pixmap.fill(Qt::transparent);
    if (!letter.trimmed().isEmpty()) {
        QPainter painter(&pixmap);
        painter.setFont(font);
        painter.setPen(colour);
        painter.drawText(QRect(0, 0, width, height), Qt::AlignCenter, letter);
    }
    return pixmap;
}

} // namespace

QIcon icon(const QString &letter, const QColor &colour, const QFont &base, const QColor &selected)
{
    QIcon glyph(picture(letter, colour, base));
    if (selected.isValid())
        glyph.addPixmap(picture(letter, selected, base), QIcon::Selected);
    return glyph;
}

} // namespace Pelk::GitStatusGlyph
