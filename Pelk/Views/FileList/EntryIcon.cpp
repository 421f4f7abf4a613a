/*
 * Paints one entry's picture into a square, choosing from three sources in turn. Remote entries
 * get a drawn symbol and return early; local ones try the resolver's thumbnail, then fall back to
 * an icon.
 */
#include "EntryIcon.h"

#include "Filesystem/FileEntry.h"
#include "Views/DesignSystem/PelkColor.h"
#include "Views/DesignSystem/PelkSymbol.h"
#include "Views/FileViews/FileIconResolver.h"
#include "Views/FileViews/IconCache.h"

#include <QPainter>

namespace Pelk::EntryIcon {

void paint(QPainter *painter, const QRectF &square, const FileEntry &entry, const FileIconResolver *resolver,
           const QPalette &palette, bool thumbnails)
{
    if (!entry.url.isLocalFile()) {
        if (entry.isDirectory)
            PelkSymbol::paint(painter, square, PelkSymbol::Name::folderFill, PelkColor::accent(palette));
        else
            PelkSymbol::paint(painter, square, PelkSymbol::Name::doc, PelkColor::secondary(palette));
        return;
    }
    if (thumbnails && resolver) {
        if (const std::optional<QImage> image = resolver->thumbnail(entry); image && !image->isNull()) {
            QSizeF size = image->deviceIndependentSize();
            // Keeps the proportions: a 400 by 200 image in a 64 square becomes 64 by 32, centred
            // with 16 free above and below.
            size.scale(square.size(), Qt::KeepAspectRatio);
            QRectF target(QPointF(), size);
            target.moveCenter(square.center());
            // Save and restore keep the smoothing hint from leaking into the caller's later
            // drawing.
            painter->save();
            painter->setRenderHint(QPainter::SmoothPixmapTransform);
            painter->drawImage(target, *image);
            painter->restore();
            return;
        }
    }
    // Without a resolver the shared cache supplies the icon, so a null resolver is allowed.
    const QIcon icon = resolver ? resolver->icon(entry) : IconCache::shared().icon(entry.url, entry.isDirectory);
    icon.paint(painter, square.toAlignedRect());
}

} // namespace Pelk::EntryIcon
