#include "FileRowTexts.h"

#include "FileListDateFormatting.h"
#include "Views/FileViews/ThumbnailSource.h"

#include <QLocale>

#include <array>
#include <cmath>

namespace Pelk::FileRowText {

namespace {
constexpr qint64 largeSizeThreshold = 999'999'999;

// Extension-less build files shown by name. Dockerfile and Makefile keep their own spelling;
// the Ruby family is shown capitalised.
QString buildFileKind(const QString &lowerName)
{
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

// One unit step: the value in that unit, rounded to `decimals`, with zero fractions dropped.
QString unitText(double value, int decimals, const char *unit)
{
    const QLocale locale;
    const double scale = std::pow(10.0, decimals);
    const double rounded = std::round(value * scale) / scale;
    const bool whole = std::fabs(rounded - std::round(rounded)) < 1e-9;
    const QString number = locale.toString(rounded, 'f', whole ? 0 : decimals);
    return number + QLatin1Char(' ') + QLatin1String(unit);
}
} // namespace

QString byteCount(qint64 bytes)
{
    if (bytes <= 0)
        return QStringLiteral("0 KB");
    struct Unit
    {
        double size;
        int decimals;
        const char *name;
    };
    static constexpr std::array<Unit, 4> units = {{{1e3, 0, "KB"}, {1e6, 1, "MB"}, {1e9, 2, "GB"}, {1e12, 2, "TB"}}};
    const double value = static_cast<double>(bytes);
    if (value < 1e3)
        return QStringLiteral("1 KB"); // a file with content never reads as empty
    for (size_t i = 0; i < units.size(); ++i) {
        const Unit &unit = units[i];
        const bool last = i + 1 == units.size();
        const double scaled = value / unit.size;
        const double scale = std::pow(10.0, unit.decimals);
        // 999,600 bytes round to 1,000 KB: say 1 MB instead.
        if (last || std::round(scaled * scale) / scale < 1000.0)
            return unitText(scaled, unit.decimals, unit.name);
    }
    return {};
}

QString byteCountWithBytes(qint64 bytes)
{
    if (bytes == 1)
        return QStringLiteral("1 byte");
    if (bytes < 1000)
        return QLocale().toString(std::max<qint64>(bytes, 0)) + QStringLiteral(" bytes");
    return byteCount(bytes);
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
    if (!extension.isEmpty())
        return extension.toUpper();
    const QString byName = buildFileKind(name.toLower());
    return byName.isEmpty() ? missing : byName;
}

FileRowTexts make(const FileEntry &entry, std::optional<int> folderItemCount,
                  std::optional<qint64> calculatedFolderSize, const QDateTime &now)
{
    FileRowTexts texts;
    const std::optional<qint64> bytes = entry.isDirectory() ? calculatedFolderSize : std::optional<qint64>(entry.size());
    if (bytes) {
        texts.size = byteCount(*bytes);
        texts.sizeStyle = *bytes > largeSizeThreshold ? FileRowSizeStyle::largeBytes : FileRowSizeStyle::bytes;
    } else {
        texts.size = itemCount(folderItemCount);
        texts.sizeStyle = FileRowSizeStyle::itemCount;
    }
    texts.kind = kind(entry.url(), entry.isDirectory());
    texts.modified = FileListDateFormatting::shortRelative(entry.modifiedDate(), now);
    texts.imageLike = !entry.isDirectory() && isImageLike(entry.url());
    texts.madeOn = now.toLocalTime().date();
    return texts;
}

} // namespace Pelk::FileRowText
