#pragma once

#include "Filesystem/FileEntry.h"

#include <QIcon>
#include <QPalette>
#include <QRectF>

class QPainter;

namespace Pelk {

class FileIconResolver;

// Draws one item's icon the way every file view shows it: the thumbnail once the resolver
// has one, else the workspace icon at once; items of a remote location get the folder
// symbol in the accent colour or the document symbol in the secondary colour. Never touches
// the disk.
namespace FileIconPainter {
// The icon is `iconSide` square, centred in `frame`, aspect ratio kept.
void paint(QPainter *painter, const QRectF &frame, qreal iconSide, const FileEntry &entry, bool useThumbnail,
           const FileIconResolver *resolver, const QPalette &palette, QIcon::Mode mode = QIcon::Normal);
} // namespace FileIconPainter

} // namespace Pelk
