#include "SMBPath.h"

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
    if (path.isEmpty())
        return QStringLiteral("/");
    QString folder = path.startsWith(QLatin1Char('/')) ? path : QLatin1Char('/') + path;
    while (folder.contains(QLatin1String("//")))
        folder.replace(QLatin1String("//"), QLatin1String("/"));
    if (folder.size() > 1 && folder.endsWith(QLatin1Char('/')))
        folder.chop(1);
    return folder;
}

QString join(const QString &folder, const QString &name)
{
    const QString normalized = normalizeDirectory(folder);
    if (normalized == QLatin1String("/"))
        return QLatin1Char('/') + name;
    return normalized + QLatin1Char('/') + name;
}

bool isSafe(const QString &path)
{
    if (path.contains(QChar(u'\0')))
        return false;
    for (const QString &segment : path.split(QLatin1Char('/'))) {
        if (segment == QLatin1String(".") || segment == QLatin1String(".."))
            return false;
    }
    return true;
}

} // namespace SMBPath

} // namespace Pelk
