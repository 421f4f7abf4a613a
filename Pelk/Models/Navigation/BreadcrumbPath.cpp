/*
 * Splits a location's path into labelled levels and decides which of them get a chip. segments()
 * builds the full list from the root or home folder down, visibleSegments() cuts it to fit, and
 * hiddenSegments() compares the two lists to find what was cut. jumpToRootTitle() works apart from
 * them, on one chip's folder and a detected project root.
 */
#include "BreadcrumbPath.h"

#include "PathExpansion.h"

#include "Models/Remotes/RemoteSession.h"
#include "Platform/FileNameCodec.h"

#include <QDir>

namespace Pelk::BreadcrumbPath {

QList<BreadcrumbSegment> segments(const QUrl &url, const LocationScope &scope, const QString &homePath)
{
    const QString path = QDir::cleanPath(LocationScope::pathOf(url));
    const QString home = QDir::cleanPath(homePath);
    QList<BreadcrumbSegment> result;
    QString base;
    QString rest;
    if (scope.isLocal() && path == home) {
        return {{QStringLiteral("Home"), scope.urlForPath(home)}};
    } else if (scope.isLocal() && home != QLatin1String("/") && path.startsWith(home + QLatin1Char('/'))) {
        // The slash in the prefix test keeps "/home/menu" from counting as inside "/home/me". With
        // that home, "/home/me/docs/a" gives Home, docs, a.
        result.append({QStringLiteral("Home"), scope.urlForPath(home)});
        base = home;
        rest = path.mid(home.size());
    } else {
        // A connection's root says which server it is, as the connection's tab does.
        const QUrl root = scope.urlForPath(QStringLiteral("/"));
        const QString connection = scope.isLocal() ? QString() : RemoteSession::rootName(root);
        result.append({connection.isEmpty() ? QStringLiteral("/") : connection, root});
        rest = path;
    }
    const QStringList pieces = rest.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    for (const QString &piece : pieces) {
        // The base grows by the raw piece and display() serves the label only, so the URL does not
        // pick up replacement characters.
        base += QLatin1Char('/') + piece;
        result.append({FileNameCodec::display(piece), scope.urlForPath(base)});
    }
    return result;
}

QList<BreadcrumbSegment> segments(const QUrl &url, const LocationScope &scope)
{
    return segments(url, scope, PathExpansion::homeFolder());
}

QList<BreadcrumbSegment> visibleSegments(const QList<BreadcrumbSegment> &all, bool compact, int trailingCount)
{
    const qsizetype count = all.size();
    if (count < 2)
        return all;
    // With six segments and a trailing count of 2 the list starts at index 4. A negative count is
    // taken as 0 and gives an empty list.
    if (compact)
        return count <= trailingCount ? all : all.mid(count - std::max(trailingCount, 0));
    if (count <= wideLimit)
        return all;
    QList<BreadcrumbSegment> visible{all.first()};
    // Six segments show indexes 0, 3, 4 and 5. This point needs more than five, so the last three
    // cannot include the first again.
    visible.append(all.mid(count - wideTrailing));
    return visible;
}

QList<BreadcrumbSegment> hiddenSegments(const QList<BreadcrumbSegment> &all, const QList<BreadcrumbSegment> &visible)
{
    QList<BreadcrumbSegment> hidden;
    for (const BreadcrumbSegment &segment : all) {
        // Compared by URL because labels can repeat, as in "/src/lib/src".
        const bool shown = std::any_of(visible.cbegin(), visible.cend(),
                                       [&](const BreadcrumbSegment &v) { return v.url == segment.url; });
        if (!shown)
            hidden.append(segment);
    }
    return hidden;
}

std::optional<QString> jumpToRootTitle(const QUrl &chipURL, const std::optional<WorkspaceDetection::Root> &root)
{
    if (!root)
        return std::nullopt;
    // By bytes (the file-name codec's form): look-alike folders are two folders.
    const QString rootPath = QDir::cleanPath(FileNameCodec::localPath(root->url));
    // Cleaning both paths lets a trailing slash make no difference; the scheme is compared
    // separately below.
    const QString chipPath = QDir::cleanPath(FileNameCodec::localPath(chipURL));
    if (root->url.scheme() == chipURL.scheme() && rootPath == chipPath)
        return std::nullopt;
    return QStringLiteral("Jump to %1 root (%2)").arg(root->description(), root->displayName());
}

} // namespace Pelk::BreadcrumbPath
