/*
 * Turns a file entry into the short strings a list row shows: size, kind and modified time, plus a
 * style for the size cell and a flag for image files. The function make() ties the helpers
 * together, choosing between a byte count and an item count and taking one moment for both the
 * date text and its day stamp. The helpers keep no state of their own and can be called
 * separately.
 */
#include "FileRowTexts.h"

#include "FileListDateFormatting.h"
#include "Views/FileViews/ThumbnailSource.h"

#include "Platform/ByteCountFormatter.h"

#include <QLocale>

#include <algorithm>
#include <array>
#include <cmath>

namespace Pelk::FileRowText {

namespace {
constexpr qint64 largeSizeThreshold = 999'999'999;

// Extension-less build files shown by name. Dockerfile and Makefile keep their own spelling;
// the Ruby family is shown capitalised.
QString buildFileKind(const QString &lowerName)
{
    // The comparisons are case-sensitive, so the caller must pass a lowercased name, as kind()
    // does.
    if (lowerName == QLatin1String("dockerfile"))
        return QStringLiteral("Dockerfile");
    if (lowerName == QLatin1String("makefile"))
        return QStringLiteral("Makefile");
    static const std::array<QLatin1String, 3> capitalised = {
        QLatin1String("podfile"), QLatin1String("gemfile"), QLatin1String("rakefile")};
    for (const QLatin1String &name : capitalised) {
        if (lowerName == name)
            return lowerName.left(1).toUpper() + lowerName.mid(1);
    }
    return {};
}

} // namespace

QString oneLine(const QString &name)
{
    const auto isBreak = [](QChar c) {
        return c == u'\n' || c == u'\r' || c == QChar::LineSeparator || c == QChar::ParagraphSeparator;
    };
    if (std::none_of(name.cbegin(), name.cend(), isBreak))
        return name;
    QString line = name;
    // Characters are replaced one for one, so the length stays the same and a CR LF pair becomes
    // two spaces.
    std::replace_if(line.begin(), line.end(), isBreak, QChar(u' '));
    return line;
}

QString byteCount(qint64 bytes)
{
    return ByteCountFormatter::format(bytes, ByteCountFormatter::kilobytesToTerabytes);
}

QString byteCountWithBytes(qint64 bytes)
{
    return ByteCountFormatter::format(bytes, ByteCountFormatter::allUnits);
}

QString itemCount(std::optional<int> count)
{
    if (!count)
        return missing;
    if (*count == 1)
        return QStringLiteral("1 item");
    return QString::number(*count) + QStringLiteral(" items");
}

QString pathExtension(const QString &name)
{
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    // For "a.tar.gz" the last dot is at 5 of 8 characters, so the result is "gz".
    if (dot <= 0 || dot == name.size() - 1)
        return {};
    return name.mid(dot + 1);
}

QString kind(const QUrl &url, bool isDirectory)
{
    if (isDirectory)
        return QStringLiteral("Folder");
    const QString name = url.fileName();
    const QString extension = pathExtension(name);
    // An extension wins over the build-file names: "Makefile.am" shows "AM".
    if (!extension.isEmpty())
        return extension.toUpper();
    const QString byName = buildFileKind(name.toLower());
    return byName.isEmpty() ? missing : byName;
}

FileRowTexts make(const FileEntry &entry, std::optional<int> folderItemCount,
                  std::optional<qint64> calculatedFolderSize, const QDateTime &now)
{
    FileRowTexts texts;
    // A file always has a byte count, so the item count is used only for a folder whose size has
    // not been calculated.
    const std::optional<qint64> bytes = entry.isDirectory() ? calculatedFolderSize : std::optional<qint64>(entry.size());
    if (bytes) {
        texts.size = byteCount(*bytes);
        // The comparison is strict: 999,999,999 keeps the plain style and 1,000,000,000 is the
        // first large size.
        texts.sizeStyle = *bytes > largeSizeThreshold ? FileRowSizeStyle::largeBytes : FileRowSizeStyle::bytes;
    } else {
        texts.size = itemCount(folderItemCount);
        texts.sizeStyle = FileRowSizeStyle::itemCount;
    }
    texts.kind = kind(entry.url(), entry.isDirectory());
    texts.modified = FileListDateFormatting::shortRelative(entry.modifiedDate(), now);
    texts.imageLike = !entry.isDirectory() && isImageLike(entry.url());
    // Taken from the same moment as the modified text, so the two cannot fall on different sides
    // of midnight.
    texts.madeOn = now.toLocalTime().date();
    return texts;
}

} // namespace Pelk::FileRowText
