#pragma once

#include <QColor>
#include <QFont>
#include <QIcon>
#include <QString>

namespace Pelk {

// The one-letter status glyph of the staging view's and the commit sheet's rows: the letter in
// the monospaced bold caption-2 font, centred in a box `width` pixels wide, in its colour. An
// empty letter gives an empty box of the same width, so that names stay aligned. On a selected
// row the letter is drawn in `selected` when given (the selection's text colour), which stays
// legible on the selection where a status colour may not.
namespace GitStatusGlyph {
constexpr int width = 14;
QIcon icon(const QString &letter, const QColor &colour, const QFont &base, const QColor &selected = {});
} // namespace GitStatusGlyph

} // namespace Pelk
