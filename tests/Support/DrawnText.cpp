#include "DrawnText.h"

#include <QFontMetrics>
#include <QHash>
#include <QPainter>
#include <QWidget>

namespace PelkTest {

namespace {

// Qt's raster engine blends a translucent colour's unsmoothed glyphs in this format; in the
// 32-bit ones it copies the colour in as it is, opacity and all, unless the glyph is clipped.
constexpr QImage::Format blendingFormat = QImage::Format_RGBA64_Premultiplied;

QRgb opaque(QRgb pixel)
{
    return pixel | 0xFF000000u;
}

// A text as the font sets it at one offset from a whole pixel, from the top left of its
// glyphs' bounds: the pixels one glyph covers, those two glyphs cover (kerned or overhanging
// glyphs, which a translucent colour makes darker), the ones between, and the font's line.
struct Probe
{
    QSize size;
    QList<QPoint> ink;
    QList<QPoint> shared;
    QList<QPoint> between;
    QRect line;

    bool sameGlyphs(const Probe &other) const { return size == other.size && ink == other.ink && shared == other.shared; }
};

std::optional<Probe> probeAt(const QFont &aliased, const QString &text, qreal offset)
{
    const QFontMetrics metrics(aliased);
    const int pad = metrics.height();
    const int advance = metrics.horizontalAdvance(text);
    QImage glyphs = canvas(QSize(advance + 2 * pad, metrics.height() + 2 * pad), Qt::white);
    {
        QPainter painter(&glyphs);
        painter.setFont(aliased);
        painter.setPen(QColor(0, 0, 0, 128));
        painter.drawText(QPointF(pad + offset, pad + metrics.ascent()), text);
    }
    const QImage seen = glyphs.convertToFormat(QImage::Format_RGB32);
    QRect bounds;
    for (int y = 0; y < seen.height(); ++y) {
        for (int x = 0; x < seen.width(); ++x) {
            if (qGray(seen.pixel(x, y)) < 224)
                bounds |= QRect(x, y, 1, 1);
        }
    }
    if (bounds.isEmpty())
        return std::nullopt;
    Probe probe;
    probe.size = bounds.size();
    probe.line = QRect(pad, pad, advance, metrics.height()).translated(-bounds.topLeft());
    for (int y = bounds.top(); y <= bounds.bottom(); ++y) {
        for (int x = bounds.left(); x <= bounds.right(); ++x) {
            const int grey = qGray(seen.pixel(x, y));
            const QPoint point = QPoint(x, y) - bounds.topLeft();
            (grey < 96 ? probe.shared : grey < 224 ? probe.ink : probe.between).append(point);
        }
    }
    return probe;
}

// The probes of text at each offset from a whole pixel that sets its glyphs differently.
QList<Probe> probes(const QFont &font, const QString &text)
{
    QFont aliased = font;
    aliased.setStyleStrategy(QFont::NoAntialias);
    QList<Probe> found;
    // Qt places glyphs in 64ths of a pixel and draws each at the nearest of a few positions
    // between two pixels, so a text set from the right or the middle starts anywhere between.
    for (int sixtyFourths = 0; sixtyFourths < 64; ++sixtyFourths) {
        std::optional<Probe> probe = probeAt(aliased, text, sixtyFourths / 64.0);
        if (!probe)
            continue;
        if (std::none_of(found.cbegin(), found.cend(), [&](const Probe &known) { return known.sameGlyphs(*probe); }))
            found.append(std::move(*probe));
    }
    return found;
}

// A picture's pixels by their offset from its first, for the search's inner loops.
struct Pixels
{
    explicit Pixels(const QImage &picture) : image(picture.convertToFormat(QImage::Format_RGB32))
    {
        first = reinterpret_cast<const QRgb *>(image.constBits());
        stride = int(image.bytesPerLine() / sizeof(QRgb));
    }
    QList<qsizetype> offsets(const QList<QPoint> &points) const
    {
        QList<qsizetype> result;
        result.reserve(points.size());
        for (const QPoint &point : points)
            result.append(qsizetype(point.y()) * stride + point.x());
        return result;
    }

    QImage image;
    const QRgb *first = nullptr;
    int stride = 0;
};

// The text of probe with its top left at the pixel at, when its glyphs are there in one
// colour on a ground of another.
std::optional<DrawnText> matchAt(const Pixels &seen, const Probe &probe, const QList<qsizetype> &ink, const QList<qsizetype> &between,
                                 const QPoint &at)
{
    const QRgb *origin = seen.first + qsizetype(at.y()) * seen.stride + at.x();
    const QRgb colour = opaque(origin[ink.first()]);
    for (const qsizetype offset : ink) {
        if (opaque(origin[offset]) != colour)
            return std::nullopt;
    }
    // A patch of one colour is not glyphs on a ground: most places of a picture are turned
    // down here, before the ground is counted.
    const qsizetype allowed = between.size() / 10;
    qsizetype same = 0;
    for (const qsizetype offset : between) {
        if (opaque(origin[offset]) == colour && ++same > allowed)
            return std::nullopt;
    }
    QHash<QRgb, int> counts;
    for (const qsizetype offset : between)
        ++counts[opaque(origin[offset])];
    QRgb ground = 0;
    int most = -1;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
        if (it.value() > most) {
            most = it.value();
            ground = it.key();
        }
    }
    return DrawnText{QRect(at, probe.size), probe.line.translated(at), QColor(colour), QColor(ground)};
}

} // namespace

QImage canvas(const QSize &size, const QColor &fill)
{
    QImage picture(size, blendingFormat);
    picture.fill(fill);
    return picture;
}

QImage seenPicture(QWidget *widget)
{
    const qreal ratio = widget->devicePixelRatioF();
    QImage picture = canvas(widget->size() * ratio, Qt::transparent);
    picture.setDevicePixelRatio(ratio);
    widget->render(&picture, QPoint(), QRegion(), QWidget::DrawWindowBackground | QWidget::DrawChildren | QWidget::IgnoreMask);
    return picture.convertToFormat(QImage::Format_RGB32);
}

std::optional<DrawnText> findDrawnText(const QImage &picture, const QString &text, const QFont &font, const QRect &area)
{
    const QRect within = (area.isEmpty() ? picture.rect() : area) & picture.rect();
    const Pixels seen(picture);
    for (const Probe &probe : probes(font, text)) {
        if (probe.ink.isEmpty())
            continue;
        const QList<qsizetype> ink = seen.offsets(probe.ink);
        const QList<qsizetype> between = seen.offsets(probe.between);
        for (int top = within.top(); top + probe.size.height() - 1 <= within.bottom(); ++top) {
            for (int left = within.left(); left + probe.size.width() - 1 <= within.right(); ++left) {
                if (std::optional<DrawnText> found = matchAt(seen, probe, ink, between, QPoint(left, top)))
                    return found;
            }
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
