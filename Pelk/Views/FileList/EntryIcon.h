#pragma once

#include <QRectF>

class QPainter;
class QPalette;

namespace Pelk {

class FileIconResolver;
struct FileEntry;

namespace EntryIcon {
// Draws an entry's icon fitted into `square`: for a local item its thumbnail once the resolver
// has one (when `thumbnails` is on), else its workspace icon; for a remote item the symbol of a
// folder (accent) or a document (secondary), since nothing about it can be read here.
void paint(QPainter *painter, const QRectF &square, const FileEntry &entry, const FileIconResolver *resolver,
           const QPalette &palette, bool thumbnails);
} // namespace EntryIcon

} // namespace Pelk
