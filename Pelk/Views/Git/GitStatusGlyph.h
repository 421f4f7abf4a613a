#pragma once

#include <QColor>
#include <QFont>
#include <QIcon>
#include <QString>

namespace Pelk {

// The one-letter status glyph of the staging view's and the commit sheet's rows: the letter in
// the monospaced bold caption-2 font, centred in a box `width` pixels wide, in its colour. An
// empty letter gives an empty box of the same width, so that names stay aligned.
namespace GitStatusGlyph {
constexpr int width = 14;
QIcon icon(const QString &letter, const QColor &colour, const QFont &base);
} // namespace GitStatusGlyph

} // namespace Pelk
