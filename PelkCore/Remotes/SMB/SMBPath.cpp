/*
 * String work on share paths: joining starts from the normalised folder, while the safety check
 * reads the path exactly as given.
 */
#include "SMBPath.h"

#include "Platform/LocationURL.h"

#include <QStringList>

namespace Pelk {

namespace SMBPath {

QString stripLeadingSlash(const QString &path)
{
    qsizetype start = 0;
    while (start < path.size() && path.at(start) == QLatin1Char('/'))
        ++start;
    return path.mid(start);
}

QString normalizeDirectory(const QString &path)
{
    return LocationURL::cleanPath(path);
}

QString join(const QString &folder, const QString &name)
{
    const QString normalized = normalizeDirectory(folder);
    // The root keeps its slash, so "/" and "a" give "/a"; the general form would give "//a".
    if (normalized == QLatin1String("/"))
        return QLatin1Char('/') + name;
    return normalized + QLatin1Char('/') + name;
}

bool isSafe(const QString &path)
{
    if (path.contains(QChar(u'\0')))
        return false;
    // Whole segments are compared: "a/../b" is refused, "a..b" passes.
    for (const QString &segment : path.split(QLatin1Char('/'))) {
        if (segment == QLatin1String(".") || segment == QLatin1String(".."))
            return false;
    }
    return true;
}

} // namespace SMBPath

} // namespace Pelk
