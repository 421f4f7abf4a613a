#pragma once

#include "Views/DesignSystem/PelkSymbol.h"

#include "Filesystem/FileEntry.h"

#include <QPixmap>
#include <QString>

class QWidget;

namespace Pelk {

// The pictures that follow the pointer during a drag.
namespace DragPreviews {

// A dragged tab or pane: the symbol and a name in the secondary font, on a small rounded plate
// (padding x to the sides, y above and below).
QPixmap label(const QWidget *source, PelkSymbol::Name symbol, const QString &text, int paddingX, int paddingY);

// Dragged files: one item shows its icon and name; several show stacked documents with a red
// count badge and "N items".
QPixmap files(const QWidget *source, const FileEntry &primary, int count);

// "N items" for several, the item's name for one.
QString filesText(const FileEntry &primary, int count);

} // namespace DragPreviews

} // namespace Pelk
