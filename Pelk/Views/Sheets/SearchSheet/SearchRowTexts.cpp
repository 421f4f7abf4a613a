#include "SearchRowTexts.h"

#include "Platform/FileNameCodec.h"
#include "Platform/Paths.h"

#include <array>
#include <cstdlib>

namespace Pelk::SearchRowTexts {

QString displayPath(const QUrl &url, const QString &homePath)
{
    const QString path = url.isLocalFile() ? FileNameCodec::display(FileNameCodec::localPath(url)) : QString();
    if (path == homePath)
        return QStringLiteral("~");
    if (!homePath.isEmpty() && path.startsWith(homePath + QLatin1Char('/')))
        return QLatin1Char('~') + path.mid(homePath.size());
    return path;
}

QString displayPath(const QUrl &url)
{
    return displayPath(url, Paths::homeDir());
}

QString relativeTime(const QDateTime &when, const QDateTime &now)
{
    const qint64 seconds = when.secsTo(now);
    const qint64 magnitude = std::llabs(seconds);
    struct Unit
    {
        qint64 seconds;
        const char *one;
        const char *many;
    };
    static constexpr std::array<Unit, 7> units = {{{365 * 86400, "yr.", "yr."},
                                                    {30 * 86400, "mo.", "mo."},
                                                    {7 * 86400, "wk.", "wk."},
                                                    {86400, "day", "days"},
                                                    {3600, "hr.", "hr."},
                                                    {60, "min.", "min."},
                                                    {1, "sec.", "sec."}}};
    if (magnitude < 1)
        return QStringLiteral("now");
    for (const Unit &unit : units) {
        if (magnitude < unit.seconds)
            continue;
        const qint64 count = magnitude / unit.seconds;
        const QString amount = QStringLiteral("%1 %2").arg(count).arg(QLatin1String(count == 1 ? unit.one : unit.many));
        return seconds >= 0 ? amount + QStringLiteral(" ago") : QStringLiteral("in ") + amount;
    }
    return QStringLiteral("now");
}

QUrl folderOf(const QUrl &url)
{
    return url.adjusted(QUrl::RemoveFilename | QUrl::StripTrailingSlash);
}

} // namespace Pelk::SearchRowTexts
