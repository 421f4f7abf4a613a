#include "RepoRowText.h"

#include "SidebarRowDelegate.h"

#include "Git/Discovery/DiscoveredRepo.h"
#include "Platform/FileNameCodec.h"

#include <QDir>
#include <QStringList>
#include <QUrl>

namespace Pelk::RepoRowText {

QString aheadBehind(const DiscoveredRepo &repo)
{
    QStringList parts;
    if (repo.aheadCount > 0)
        parts << QStringLiteral("↑") + QString::number(repo.aheadCount);
    if (repo.behindCount > 0)
        parts << QStringLiteral("↓") + QString::number(repo.behindCount);
    return parts.join(QLatin1Char(' '));
}

QString accessibilityLabel(const DiscoveredRepo &repo)
{
    QStringList parts{QStringLiteral("Repository: ") + repo.name};
    if (repo.statusError)
        parts << *repo.statusError;
    if (repo.branch)
        parts << QStringLiteral("branch ") + *repo.branch;
    if (repo.isDirty)
        parts << QStringLiteral("uncommitted changes");
    if (repo.aheadCount > 0)
        parts << QString::number(repo.aheadCount) + QStringLiteral(" ahead");
    if (repo.behindCount > 0)
        parts << QString::number(repo.behindCount) + QStringLiteral(" behind");
    if (repo.stashCount > 0)
        parts << QString::number(repo.stashCount) + QStringLiteral(" stashed");
    if (repo.isManual)
        parts << QStringLiteral("manually pinned");
    return parts.join(QStringLiteral(", "));
}

QString tooltip(const DiscoveredRepo &repo)
{
    // The pin, the stash badge and the dirty dot each have their own tooltip (the row
    // delegate's); the row itself tells only what git said when it refused.
    return repo.statusError.value_or(QString());
}

bool contains(const QUrl &root, const QUrl &folder)
{
    if (!root.isLocalFile() || !folder.isLocalFile())
        return false;
    // By bytes: two folders whose names are not UTF-8 but look alike are two folders.
    const QString rootPath = QDir::cleanPath(FileNameCodec::localPath(root));
    const QString path = QDir::cleanPath(FileNameCodec::localPath(folder));
    if (path == rootPath)
        return true;
    return path.startsWith(rootPath == QStringLiteral("/") ? rootPath : rootPath + QLatin1Char('/'));
}

} // namespace Pelk::RepoRowText
