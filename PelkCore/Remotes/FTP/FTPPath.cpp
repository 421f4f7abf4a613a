/*
 * Brings remote paths into a normal form and prepares them for curl, as part of a URL or as a
 * command argument. The directory and file forms both build on collapsed() and differ in the final
 * slash; the parent, the last component and the command argument are derived from the file form.
 * percentEncode() does not normalize, so its callers get the slashes back as they gave them.
 */
#include "FTPPath.h"

#include "Platform/FileNameCodec.h"

#include <QStringList>

namespace Pelk {

namespace FTPPath {

namespace {

QString collapsed(const QString &path)
{
    QString text = path.startsWith(QLatin1Char('/')) ? path : QLatin1Char('/') + path;
    // One pass is not enough for longer runs: "/a///b" first becomes "/a//b" and only then "/a/b".
    while (text.contains(QLatin1String("//")))
        text.replace(QLatin1String("//"), QLatin1String("/"));
    return text;
}

bool inPathSet(char32_t c)
{
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))
        return true;
    static const QLatin1String extra("!$&'()*+,-./:=@_~");
    // The range test comes first because the cast keeps only the low byte: U+012F would otherwise
    // be taken for 0x2F, the slash. "%" is not in the set, so "%20" in a name is encoded as
    // "%2520".
    return c < 128 && extra.contains(QLatin1Char(char(c)));
}

} // namespace

QString normalizeDirectory(const QString &path)
{
    if (path.isEmpty())
        return QStringLiteral("/");
    QString text = collapsed(path);
    if (!text.endsWith(QLatin1Char('/')))
        text.append(QLatin1Char('/'));
    return text;
}

QString normalizeFile(const QString &path)
{
    if (path.isEmpty())
        return QStringLiteral("/");
    QString text = collapsed(path);
    if (text.size() > 1 && text.endsWith(QLatin1Char('/')))
        text.chop(1);
    return text;
}

QString parentDirectory(const QString &path)
{
    const QString file = normalizeFile(path);
    if (file == QLatin1String("/"))
        return file;
    QStringList pieces = file.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    // A child of the root has one piece. Without this case the join below would give "//".
    if (pieces.size() < 2)
        return QStringLiteral("/");
    pieces.removeLast();
    return QLatin1Char('/') + pieces.join(QLatin1Char('/')) + QLatin1Char('/');
}

QString lastComponent(const QString &path)
{
    const QString file = normalizeFile(path);
    if (file == QLatin1String("/"))
        return {};
    return file.split(QLatin1Char('/'), Qt::SkipEmptyParts).last();
}

QString percentEncode(const QString &path)
{
    // A name that is not UTF-8 (FileNameCodec's form) goes as its own bytes.
    if (FileNameCodec::hasEscapedBytes(path)) {
        QString encoded;
        for (const char byte : FileNameCodec::encode(path)) {
            // Through quint8, a byte such as 0xE9 stays 233 even where char is signed.
            const char32_t c = char32_t(quint8(byte));
            if (c < 0x80 && inPathSet(c))
                encoded.append(QLatin1Char(byte));
            else
                encoded.append(QLatin1Char('%') + QString::number(quint8(byte), 16).toUpper().rightJustified(2, QLatin1Char('0')));
        }
        return encoded;
    }
    // A lone surrogate is not text that can be encoded: it stays as it is.
    for (qsizetype i = 0; i < path.size(); ++i) {
        const QChar c = path.at(i);
        if (c.isHighSurrogate() && i + 1 < path.size() && path.at(i + 1).isLowSurrogate()) {
            ++i;
            continue;
        }
        if (c.isSurrogate())
            return path;
    }
    QString encoded;
    encoded.reserve(path.size());
    for (const char32_t c : path.toUcs4()) {
        if (inPathSet(c)) {
            encoded.append(QChar(char16_t(c)));
            continue;
        }
        // Each UTF-8 byte is written on its own: U+00E9 is the bytes C3 A9 and gives "%C3%A9". The
        // padding keeps a byte below 0x10 at two digits.
        const QByteArray bytes = QString::fromUcs4(&c, 1).toUtf8();
        for (const char byte : bytes)
            encoded.append(QLatin1Char('%') + QString::number(quint8(byte), 16).toUpper().rightJustified(2, QLatin1Char('0')));
    }
    return encoded;
}

std::optional<QString> commandArgument(const QString &path)
{
    for (const QChar c : path) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            return std::nullopt;
    }
    // The file form always starts with a slash, which is dropped here: "//a//b/" becomes "/a/b"
    // and then "a/b".
    return normalizeFile(path).mid(1);
}

} // namespace FTPPath

} // namespace Pelk
