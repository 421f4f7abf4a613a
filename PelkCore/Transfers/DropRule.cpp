#include "DropRule.h"

#include "TransferQueue.h"

#include "Filesystem/FilesystemDrivers.h"
#include "Platform/FileNameCodec.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>

#include <cstdlib>
#include <functional>

namespace Pelk::DropRule {

namespace {

QString parentOf(const QString &cleanPath)
{
    return QFileInfo(cleanPath).path();
}

// The path with every link on it resolved, in the file-name codec's form; empty when it
// cannot be (nothing there).
QString canonicalPath(const QString &path)
{
    char *resolved = ::realpath(FileNameCodec::encode(path).constData(), nullptr);
    if (!resolved)
        return {};
    const QString result = FileNameCodec::decode(resolved);
    ::free(resolved);
    return result;
}

// path is ancestor or lies below it (clean paths, no I/O).
bool isSameOrInside(const QString &path, const QString &ancestor)
{
    if (path == ancestor || ancestor == QLatin1String("/"))
        return true;
    return path.startsWith(ancestor + QLatin1Char('/'));
}

// The path with the links of its folders resolved; the item itself is not followed, so a link
// dropped somewhere moves the link, not what it points to.
QString resolvedFolders(const QString &cleanPath)
{
    const QString folder = canonicalPath(parentOf(cleanPath));
    if (folder.isEmpty())
        return cleanPath;
    return QDir::cleanPath(folder + QLatin1Char('/') + QFileInfo(cleanPath).fileName());
}

// Whether item may go into destination: it is not destination, holds no part of it and is not
// already directly in it.
bool mayGoInto(const QString &item, const QString &destination)
{
    return !isSameOrInside(destination, item) && parentOf(item) != destination;
}

} // namespace

bool isLocalLocation(const QUrl &url)
{
    const FilesystemDrivers &drivers = FilesystemDrivers::shared();
    if (drivers.capabilities(url).testFlag(DriverCapability::LocalPaths))
        return true;
    // Before a driver serves local folders, a file URL is still a local folder.
    return url.isLocalFile() && !FileNameCodec::localPath(url).isEmpty() && !drivers.driverFor(url);
}

std::optional<QString> localPath(const QUrl &url)
{
    if (!url.isLocalFile() || !isLocalLocation(url))
        return std::nullopt;
    // Through the codec: a name that is not UTF-8 keeps its bytes (toLocalFile() would not).
    const QString path = QDir::cleanPath(FileNameCodec::localPath(url));
    if (path.isEmpty())
        return std::nullopt;
    if (!QDir::isAbsolutePath(path))
        return std::nullopt;
    return path;
}

QStringList eligibleSources(const QList<QUrl> &dropped, const QString &destinationFolder)
{
    const QString destination = QDir::cleanPath(destinationFolder);
    const QString canonical = canonicalPath(destination);
    const QString realDestination = canonical.isEmpty() ? destination : canonical;
    QSet<QString> seen;
    QStringList sources;
    for (const QUrl &url : dropped) {
        const std::optional<QString> path = localPath(url);
        if (!path || QFileInfo(*path).fileName().isEmpty())
            continue;
        const QString real = resolvedFolders(*path);
        // The same item spelt twice (or through a link to its folder) is queued once.
        if (seen.contains(*path) || seen.contains(real))
            continue;
        seen.insert(*path);
        seen.insert(real);
        if (!mayGoInto(*path, destination) || !mayGoInto(real, realDestination))
            continue;
        sources.push_back(*path);
    }
    return sources;
}

TransferKind kindFor(bool sameVolume, bool holdingOption, bool holdingCommand)
{
    return (sameVolume || holdingCommand) && !holdingOption ? TransferKind::move : TransferKind::copy;
}

namespace {

QList<TransferJob> buildJobs(const QList<QUrl> &items, const QUrl &destinationFolder,
                             const std::function<TransferKind(const QUrl &source, const QUrl &folder)> &kindOf)
{
    QList<TransferJob> jobs;
    const std::optional<QString> destination = localPath(destinationFolder);
    if (!destination)
        return jobs; // a remote or error tab takes no local jobs
    const QUrl folder = FileNameCodec::fileUrl(*destination);
    for (const QString &source : eligibleSources(items, *destination)) {
        const QUrl from = FileNameCodec::fileUrl(source);
        const QString name = QFileInfo(source).fileName();
        const QUrl to = FileNameCodec::fileUrl(QDir::cleanPath(*destination + QLatin1Char('/') + name));
        jobs.push_back(TransferJob::make(kindOf(from, folder), from, to));
    }
    return jobs;
}

} // namespace

QList<TransferJob> dropJobs(const QList<QUrl> &dropped, const QUrl &destinationFolder, bool holdingOption,
                            bool holdingCommand)
{
    return buildJobs(dropped, destinationFolder, [=](const QUrl &source, const QUrl &folder) {
        // Asked per item, so one drop may move some items and copy others.
        const bool sameVolume = !holdingOption && !holdingCommand && TransferQueue::sameVolume(source, folder);
        return kindFor(sameVolume, holdingOption, holdingCommand);
    });
}

QList<TransferJob> jobsOfKind(const QList<QUrl> &items, const QUrl &destinationFolder, TransferKind kind)
{
    return buildJobs(items, destinationFolder, [kind](const QUrl &, const QUrl &) { return kind; });
}

} // namespace Pelk::DropRule
