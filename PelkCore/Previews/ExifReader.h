#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QMap>
#include <QString>

class QIODevice;

namespace Pelk {

// A bounded reader of the EXIF block of JPEG (APP1 "Exif") and PNG (eXIf) images: the TIFF
// structure's first directory (group "TIFF"), its Exif and GPS directories (groups "Exif" and
// "GPS"), with EXIF's tag names: "TIFF.Make", "Exif.ExposureTime", "GPS.GPSLatitude". Images
// are a stranger's: every offset and count is checked against the block, only those three
// directories are read, each once, and entries, arrays and texts are capped.
namespace ExifReader {

constexpr qsizetype maxBlockBytes = 1 << 20;  // a larger eXIf chunk is not read
constexpr int maxEntriesPerDirectory = 512;   // entries past these are not looked at
constexpr int maxArrayElements = 64;          // a longer array shows its first ones
constexpr int maxTextLength = 1024;           // characters of a text value

// The TIFF block of the image the device holds, read from its start; empty when there is none.
// Reads only the markers or chunk headers on the way and the block itself.
QByteArray tiffBlock(QIODevice &device);

// The block's properties as dotted keys; values as text (numbers in decimal, arrays joined by
// ", "). Tags outside the name tables, pointers and maker notes are left out.
QMap<QString, QString> properties(QByteArrayView tiff);

} // namespace ExifReader

} // namespace Pelk
