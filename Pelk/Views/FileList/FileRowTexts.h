#pragma once

#include "Filesystem/FileEntry.h"

#include <QDate>
#include <QDateTime>
#include <QMetaType>
#include <QString>
#include <QUrl>

#include <optional>

namespace Pelk {

// How the size cell draws its text.
enum class FileRowSizeStyle {
    bytes,      // a byte count, secondary colour
    largeBytes, // more than 999,999,999 bytes: the accent colour
    itemCount,  // a folder's item count or the dash: tertiary colour
};

// The texts of one file row, formatted once per entry so that painting formats nothing.
// Models keep one per row (FileListRole::RowTexts) and make it again when the entry, the
// folder's count or computed size changes, or when the day it was made has passed.
struct FileRowTexts
{
    QString size;     // "12 KB", "1 item", "—"
    QString kind;     // "PDF", "Folder", "Dockerfile", "—"
    QString modified; // "Today, 9:41 AM", "Mar 4", "—"
    FileRowSizeStyle sizeStyle = FileRowSizeStyle::itemCount;
    bool imageLike = false; // drawn with the larger icon and a thumbnail
    QDate madeOn;           // the local day `modified` was formatted against

    bool isCurrent(const QDate &today) const { return madeOn == today; }
};

namespace FileRowText {
// The single em dash of every missing value.
inline const QString missing = QStringLiteral("\u2014");

FileRowTexts make(const FileEntry &entry, std::optional<int> folderItemCount,
                  std::optional<qint64> calculatedFolderSize,
                  const QDateTime &now = QDateTime::currentDateTime());

// A name as the rows draw it, on one line: each line break in it (line feed, carriage return,
// the Unicode line and paragraph separators) shows as a space, in every view style.
QString oneLine(const QString &name);
// A byte count in kilobytes and up, through the shared ByteCountFormatter ("Zero KB", "1 KB" for 1 to 999 bytes,
// "12 KB", "1.2 MB", "2 MB", "1.23 GB").
QString byteCount(qint64 bytes);
// The same with bytes allowed ("1 byte", "512 bytes"), for spoken labels.
QString byteCountWithBytes(qint64 bytes);
// "1 item", "0 items", "12 items"; the dash when not counted.
QString itemCount(std::optional<int> count);
// "Folder"; the extension in upper case; a few extension-less build files by name; else the dash.
QString kind(const QUrl &url, bool isDirectory);
// The extension of a name: after the last dot, empty when the name has no dot, ends with one,
// or begins with its only dot (".gitignore" has none). Shared with the kind sort.
QString pathExtension(const QString &name);
} // namespace FileRowText

} // namespace Pelk

Q_DECLARE_METATYPE(Pelk::FileRowTexts)
