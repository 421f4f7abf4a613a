#include "DrawnText.h"

#include <QFontMetrics>
#include <QHash>
#include <QPainter>

namespace PelkTest {

namespace {

QRgb opaque(QRgb pixel)
{
    return pixel | 0xFF000000u;
}

} // namespace

std::optional<DrawnText> findDrawnText(const QImage &picture, const QString &text, const QFont &font, const QRect &area)
{
    QFont aliased = font;
    aliased.setStyleStrategy(QFont::NoAntialias);
    const QFontMetrics metrics(aliased);
    QImage glyphs(metrics.horizontalAdvance(text) + 4, metrics.height() + 2, QImage::Format_RGB32);
    glyphs.fill(Qt::white);
    {
        QPainter painter(&glyphs);
        painter.setFont(aliased);
        painter.setPen(Qt::black);
        painter.drawText(QPoint(0, metrics.ascent()), text);
    }
    // The glyphs' pixels and the ones between them, from the top left of their bounds.
    QRect bounds;
    for (int y = 0; y < glyphs.height(); ++y) {
        for (int x = 0; x < glyphs.width(); ++x) {
            if (opaque(glyphs.pixel(x, y)) != opaque(qRgb(255, 255, 255)))
                bounds |= QRect(x, y, 1, 1);
        }
    }
    if (bounds.isEmpty())
        return std::nullopt;
    QList<QPoint> ink;
    QList<QPoint> between;
    for (int y = bounds.top(); y <= bounds.bottom(); ++y) {
        for (int x = bounds.left(); x <= bounds.right(); ++x) {
            const bool set = opaque(glyphs.pixel(x, y)) != opaque(qRgb(255, 255, 255));
            (set ? ink : between).append(QPoint(x, y) - bounds.topLeft());
        }
    }
    const QRect within = (area.isEmpty() ? picture.rect() : area) & picture.rect();
    const QImage seen = picture.convertToFormat(QImage::Format_RGB32);
    for (int top = within.top(); top + bounds.height() - 1 <= within.bottom(); ++top) {
        for (int left = within.left(); left + bounds.width() - 1 <= within.right(); ++left) {
            const QPoint at(left, top);
            const QRgb colour = opaque(seen.pixel(at + ink.first()));
            bool all = true;
            for (const QPoint &point : ink) {
                if (opaque(seen.pixel(at + point)) != colour) {
                    all = false;
                    break;
                }
            }
            if (!all)
                continue;
            QHash<QRgb, int> counts;
            for (const QPoint &point : between)
                ++counts[opaque(seen.pixel(at + point))];
            if (counts.value(colour) * 10 > between.size())
                continue; // a patch of one colour, not glyphs on a ground
            QRgb ground = 0;
            int most = -1;
            for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
                if (it.value() > most) {
                    most = it.value();
                    ground = it.key();
                }
            }
            return DrawnText{QRect(at, bounds.size()), QColor(colour), QColor(ground)};
        }
    }
    return std::nullopt;
}

ColourRun longestRun(const QImage &picture, const QColor &colour, const QRect &area)
{
    const QRect within = (area.isEmpty() ? picture.rect() : area) & picture.rect();
    const QImage seen = picture.convertToFormat(QImage::Format_RGB32);
    const QRgb wanted = opaque(colour.rgb());
    ColourRun best;
    for (int y = within.top(); y <= within.bottom(); ++y) {
        int length = 0;
        for (int x = within.left(); x <= within.right() + 1; ++x) {
            if (x <= within.right() && opaque(seen.pixel(x, y)) == wanted) {
                ++length;
                continue;
            }
            if (length > best.length)
                best = {QPoint(x - length, y), length};
            length = 0;
        }
    }
    return best;
}

} // namespace PelkTest
