#pragma once

#include <QColor>
#include <QFont>
#include <QImage>
#include <QRect>
#include <QString>

#include <optional>

namespace PelkTest {

// A text found in a picture: where its glyphs stand, the one colour they are drawn in, and the
// colour between them.
struct DrawnText
{
    QRect rect;
    QColor ink;
    QColor ground;
};

// Looks for text drawn in font anywhere in area of picture (the whole picture when area is
// empty): a place where every pixel of the text's glyphs has one colour and the pixels between
// them mostly another. The text must have been drawn without smoothing (the font's
// NoAntialias strategy), so that each of its pixels is exactly the drawn colour; it is looked
// for as it is drawn at a whole pixel, in the font given (its strategy is set here).
std::optional<DrawnText> findDrawnText(const QImage &picture, const QString &text, const QFont &font, const QRect &area = {});

// The longest run of pixels of exactly colour on one line of area: where it starts and its
// length (0 when the colour is nowhere).
struct ColourRun
{
    QPoint start;
    int length = 0;
};
ColourRun longestRun(const QImage &picture, const QColor &colour, const QRect &area = {});

} // namespace PelkTest
