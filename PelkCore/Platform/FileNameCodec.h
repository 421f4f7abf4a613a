#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QUrl>

namespace Pelk {

// File names are bytes on Linux and need not be valid UTF-8. Paths handed between the
// services are QStrings, so a name that is not UTF-8 is carried losslessly: every byte that
// is not part of a valid UTF-8 sequence becomes the lone code unit U+DC80 + byte (as Python's
// "surrogateescape" does), which no valid UTF-8 can produce. Valid names decode exactly as
// QString::fromUtf8 does, so for them nothing changes. Such a string is for the file system
// only: it is shown through display(), and a URL is made by fileUrl(), which writes the bytes
// percent-encoded (file:///tmp/caf%E9.txt) as other desktop tools do.
namespace FileNameCodec {

QString decode(QByteArrayView bytes);
QByteArray encode(QStringView path);

// Whether the string holds an escaped byte, that is names something that is not UTF-8.
bool hasEscapedBytes(QStringView path);
// The string for people: every escaped byte is shown as U+FFFD, as the folder listing shows it.
QString display(const QString &path);

// The file URL of a path in the form above; equal to QUrl::fromLocalFile for UTF-8 paths.
QUrl fileUrl(const QString &path);
// The path of a file URL, percent-encoded bytes included, in the form above. The URL's
// scheme is not checked here (FileOps::localPath does).
QString localPath(const QUrl &url);
// The last component of that path (trailing slashes aside), in the form above.
QString fileName(const QUrl &url);

// The name a person means by editing a shown name: `edited` is the text of a field that
// started from display(original). Every character the edit left where it was keeps what it
// stood for, so the stray bytes of the parts left alone stay the bytes they were; what was
// typed is text. Without stray bytes in the original, this is `edited` itself.
QString fromEdited(const QString &original, const QString &edited);

// The text with each stray byte written as %XX (and nothing else changed): for a URL given
// as raw bytes (a launch argument), which a URL reader decodes through the codec again.
QString percentEncodeEscapes(const QString &text);

} // namespace FileNameCodec

} // namespace Pelk
