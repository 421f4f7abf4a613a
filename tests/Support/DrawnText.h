#pragma once

#include <QColor>
#include <QFont>
#include <QImage>
#include <QRect>
#include <QString>

#include <optional>

class QWidget;

namespace PelkTest {

// A text found in a picture: where its glyphs stand, the line its font sets them on (the top
// of the line at the font's ascent above the baseline, as tall as the font's height), the one
// colour they are drawn in, and the colour between them. Texts on one line share the line's
// middle whatever the font's proportions; their glyphs' bounds do not.
struct DrawnText
{
    QRect rect;
    QRect line;
    QColor ink;
    QColor ground;
};

// Looks for text drawn in font anywhere in area of picture (the whole picture when area is
// empty): a place where every pixel of the text's glyphs has one colour and the pixels between
// them mostly another. The text must have been drawn without smoothing (the font's
// NoAntialias strategy), so that each of its pixels is the drawn colour over what was behind
// it, and into a picture from canvas() or seenPicture(): into the other formats, Qt writes a
// translucent colour's glyphs unblended. It is looked for as the font sets it at every offset
// from a whole pixel it may start at (a text set from the right or the middle starts between
// two), its strategy set here; a pixel two glyphs share may be darker than the rest.
std::optional<DrawnText> findDrawnText(const QImage &picture, const QString &text, const QFont &font, const QRect &area = {});

// A picture to paint into, filled with fill, in which glyphs without smoothing are blended
// with their colour's opacity.
QImage canvas(const QSize &size, const QColor &fill);

// What a person sees of widget and its children: painted as grab() does, but into a canvas, so
// that a translucent text without smoothing has the colour it has on the screen rather than
// its pen's colour (RGB32).
QImage seenPicture(QWidget *widget);

// The longest run of pixels of exactly colour on one line of area: where it starts and its
// length (0 when the colour is nowhere).
struct ColourRun
{
    QPoint start;
    int length = 0;
};
ColourRun longestRun(const QImage &picture, const QColor &colour, const QRect &area = {});

} // namespace PelkTest
