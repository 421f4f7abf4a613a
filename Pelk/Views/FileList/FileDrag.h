#pragma once

#include <QList>
#include <QPixmap>
#include <QSet>
#include <QUrl>

class QFont;

namespace Pelk {

// What a drag out of a file list carries and shows.
namespace FileDrag {
// The grabbed row first, then the rest of the selection by path, when the grabbed row is part
// of a selection of two or more; otherwise the grabbed row alone.
QList<QUrl> resolvedURLs(const QUrl &grabbed, const QSet<QUrl> &selection);
// The drag image: the item's name, or "N items" for several.
QPixmap preview(const QUrl &primary, int count, const QFont &font, qreal devicePixelRatio);
} // namespace FileDrag

} // namespace Pelk
