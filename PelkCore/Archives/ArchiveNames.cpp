/*
 * Converts names between raw bytes, shown text and file URLs, and tidies paths without decoding
 * them; each function stands alone and keeps no state.
 */
#include "ArchiveNames.h"

#include <Platform/FileNameCodec.h>
#include <Platform/FileOps.h>

#include <QStringDecoder>

namespace Pelk {

bool ArchiveNames::isUtf8(QByteArrayView bytes)
{
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // decode() does its work only when turned into a QString, so hasError() means something only
    // after this line. Stateless makes a sequence cut off at the end an error too.
    const QString text = utf8.decode(bytes);
    Q_UNUSED(text);
    return !utf8.hasError();
}

QString ArchiveNames::display(QByteArrayView bytes)
{
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8.decode(bytes);
    if (!utf8.hasError())
        return text;
    return QString::fromLatin1(bytes.data(), bytes.size());
}

QByteArray ArchiveNames::localPath(const QUrl &url)
{
    return FileNameCodec::encode(FileOps::localPath(url));
}

QUrl ArchiveNames::fileUrl(const QByteArray &path)
{
    return FileNameCodec::fileUrl(FileNameCodec::decode(path));
}

QByteArray ArchiveNames::cleanPath(QByteArrayView path)
{
    const bool absolute = path.startsWith('/');
    QList<QByteArray> pieces;
    for (const QByteArray &piece : path.toByteArray().split('/')) {
        if (piece.isEmpty() || piece == ".")
            continue;
        // A ".." takes back the last real piece: "a/./b/../c/" gives "a/c", "../a" stays as it is,
        // "/../a" gives "/a" and "a/.." gives an empty path.
        if (piece == ".." && !pieces.isEmpty() && pieces.last() != "..") {
            pieces.removeLast();
            continue;
        }
        if (piece == ".." && absolute)
            continue; // nothing is above the root
        pieces.append(piece);
    }
    const QByteArray joined = pieces.join('/');
    return absolute ? '/' + joined : joined;
}

} // namespace Pelk
