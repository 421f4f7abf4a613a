#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QUrl>

namespace Pelk {

// Names as the file system and archives hold them: bytes. A name that is not valid UTF-8 is
// carried as its bytes from the walk to the member and from the member to the disk; text is
// made of it only to show it.
class ArchiveNames
{
public:
    ArchiveNames() = delete;

    static bool isUtf8(QByteArrayView bytes);
    // The bytes as UTF-8 when they are valid UTF-8, else as ISO Latin-1 (one character a byte).
    static QString display(QByteArrayView bytes);

    // The exact bytes of a file: URL's path (through the file-name codec), so a URL that
    // carries a name that is not UTF-8 gives that name. NotLocalFileError otherwise.
    static QByteArray localPath(const QUrl &url);
    // A file: URL that names exactly these bytes, as the file-name codec makes it.
    static QUrl fileUrl(const QByteArray &path);

    // The path with "." pieces, doubled and trailing "/" dropped and ".." resolved by its text,
    // as QDir::cleanPath does for text.
    static QByteArray cleanPath(QByteArrayView path);
};

} // namespace Pelk
