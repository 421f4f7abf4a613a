#pragma once

#include <QList>
#include <QPixmap>
#include <QSet>
#include <QUrl>

class QFont;
class QWidget;

namespace Pelk {

// What a drag out of a file list carries and shows.
namespace FileDrag {
// The grabbed row first, then the rest of the selection by path, when the grabbed row is part
// of a selection of two or more; otherwise the grabbed row alone.
QList<QUrl> resolvedURLs(const QUrl &grabbed, const QSet<QUrl> &selection);
// The drag image: the item's name, or "N items" for several.
QPixmap preview(const QUrl &primary, int count, const QFont &font, qreal devicePixelRatio);
// Carries urls (at least one) out of source with that image, offering copy, move and link, and
// returns when the drag has ended, however it ended. The source may be gone by then.
void exec(QWidget *source, const QList<QUrl> &urls);
} // namespace FileDrag

} // namespace Pelk
