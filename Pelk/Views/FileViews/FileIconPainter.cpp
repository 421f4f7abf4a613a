/*
 * Picks one of three sources for an item's picture and draws it centred in the frame. Entries
 * whose driver offers no local paths get a symbol and are done; then comes a thumbnail, if one is
 * wanted and the resolver already holds it; the file icon is the last resort. Nothing is requested
 * or waited for here. The mode affects the file icon alone.
 */
#include "FileIconPainter.h"

#include "FileIconResolver.h"
#include "IconCache.h"
#include "Views/DesignSystem/PelkColor.h"
#include "Views/DesignSystem/PelkSymbol.h"

#include "Filesystem/FilesystemDrivers.h"

#include <QPainter>

namespace Pelk::FileIconPainter {

void paint(QPainter *painter, const QRectF &frame, qreal iconSide, const FileEntry &entry, bool useThumbnail,
           const FileIconResolver *resolver, const QPalette &palette, QIcon::Mode mode)
{
    const QRectF square(frame.center().x() - iconSide / 2, frame.center().y() - iconSide / 2, iconSide, iconSide);
    if (!FilesystemDrivers::capabilitiesOf(entry).testFlag(DriverCapability::LocalPaths)) {
        if (entry.isDirectory())
            PelkSymbol::paint(painter, square, PelkSymbol::Name::folderFill, PelkColor::accent(palette));
        else
            PelkSymbol::paint(painter, square, PelkSymbol::Name::doc, PelkColor::secondary(palette), 1.2);
        return;
    }
    if (useThumbnail && resolver) {
        if (const auto image = resolver->thumbnail(entry)) {
            // Fits the picture into the square by its longer side: 200 by 100 in a square of 64
            // becomes 64 by 32, with 16 free above and below.
            QSizeF fitted = QSizeF(image->size()).scaled(square.size(), Qt::KeepAspectRatio);
            const QRectF target(square.center().x() - fitted.width() / 2, square.center().y() - fitted.height() / 2,
                                fitted.width(), fitted.height());
            // The hints, pen and brush set below are undone before returning, as the caller goes
            // on using the same painter.
            painter->save();
            painter->setRenderHint(QPainter::SmoothPixmapTransform, true);
            painter->drawImage(target, *image);
            // A hairline keeps white pages and pale pictures apart from the background.
            painter->setRenderHint(QPainter::Antialiasing, true);
            painter->setPen(QPen(PelkColor::divider(palette), 1));
            painter->setBrush(Qt::NoBrush);
            // The inset of half a unit puts the one-unit line inside the picture's edge instead of
            // astride it.
            painter->drawRect(target.adjusted(0.5, 0.5, -0.5, -0.5));
            painter->restore();
            return;
        }
    }
    // Without a resolver the shared cache answers directly.
    const QIcon icon = resolver ? resolver->icon(entry) : IconCache::shared().icon(entry.url(), entry.isDirectory());
    icon.paint(painter, square.toAlignedRect(), Qt::AlignCenter, mode);
}

} // namespace Pelk::FileIconPainter
