#include "FileActions.h"

#include "Archives/ArchiveService.h"
#include "Models/AppState/LocalURL.h"
#include "Platform/FileNameCodec.h"
#include "Platform/DesktopTerms.h"
#include "Platform/FileOps.h"
#include "Platform/FileSystemError.h"
#include "Platform/PoolAwaiter.h"
#include "Platform/WorkPool.h"

#include <QCoro/QCoroFuture>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <cerrno>
#include <unistd.h>

namespace Pelk::FileActions {

namespace {

// The name's base and extension (after the last dot; none for a leading or trailing dot).
std::pair<QString, QString> splitName(const QString &name)
{
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot <= 0 || dot == name.size() - 1)
        return {name, QString()};
    return {name.left(dot), name.mid(dot + 1)};
}

QList<QString> localPaths(const QList<QUrl> &urls)
{
    QList<QString> paths;
    for (const QUrl &url : urls) {
        if (const std::optional<QString> path = LocalURL::cleanPath(url))
            paths << *path;
    }
    return paths;
}

} // namespace

QString deleteImmediatelyMessage(const QList<QUrl> &urls)
{
    if (urls.size() == 1)
        return QStringLiteral("Delete \"%1\" immediately?").arg(urls.first().fileName());
    return QStringLiteral("Delete %1 items immediately?").arg(urls.size());
}

QString deleteImmediatelyInformative()
{
    return QStringLiteral("This will bypass the Trash. The action cannot be undone.");
}

QFuture<void> deleteImmediately(QList<QUrl> urls)
{
    const QList<QString> paths = localPaths(urls);
    return WorkPool::run(WorkPool::io(), [paths] {
        for (const QString &path : paths) {
            try {
                FileOps::removeTree(path);
            } catch (const std::exception &) {
                // This item stays; the others are still removed.
            }
        }
    });
}

QString extractFailureText(const std::exception &error)
{
    // Every failure of ours says why in its fixed sentence (an archive's: not one Pelk reads,
    // the part that is damaged); only an error from outside them has no words of its own.
    const auto *known = dynamic_cast<const PelkError *>(&error);
    if (!known)
        return QStringLiteral("Extract failed: The operation couldn’t be completed.");
    return QStringLiteral("Extract failed: ") + known->message();
}

QCoro::Task<std::optional<QString>> extractHere(QUrl archive, ArchiveService &service)
{
    const QUrl destination = archive.adjusted(QUrl::RemoveFilename | QUrl::StripTrailingSlash);
    ExtractOptions options;
    options.replaceExisting = false;
    const std::optional<QList<ArchiveEntry>> all;
    QFuture<ExtractResult> extracting = service.extract(archive, destination, all, options);
    try {
        co_await WorkPool::joining(extracting);
        extracting.result();
    } catch (const std::exception &error) {
        co_return extractFailureText(error);
    }
    co_return std::nullopt;
}

QUrl aliasLocation(const QUrl &url)
{
    const QString path = QDir::cleanPath(FileNameCodec::localPath(url));
    const QFileInfo info(path);
    const auto [base, extension] = splitName(info.fileName());
    QString name = base + QStringLiteral(" alias");
    if (!extension.isEmpty())
        name += QLatin1Char('.') + extension;
    return FileNameCodec::fileUrl(info.absolutePath() + QLatin1Char('/') + name);
}

QFuture<std::optional<QString>> makeAlias(QUrl url)
{
    const QString target = QDir::cleanPath(FileNameCodec::localPath(url));
    const QString location = FileNameCodec::localPath(aliasLocation(url));
    return WorkPool::run(WorkPool::io(), [target, location]() -> std::optional<QString> {
        // symlink() never replaces what stands at the location.
        if (::symlink(FileNameCodec::encode(target).constData(), FileNameCodec::encode(location).constData()) == 0)
            return std::nullopt;
        const FileSystemError error = FileSystemError::fromErrno(location, FileSystemError::Operation::Create);
        return DesktopTerms::text(QStringLiteral("Pelk tried both a Finder alias and a symlink at ")) + location
            + QStringLiteral(". The system reported: ") + error.message();
    });
}

QString downloadsFolder()
{
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
    return folder.isEmpty() ? QString() : QDir::cleanPath(folder);
}

QFuture<void> copyInto(QList<QUrl> urls, QString folder)
{
    const QList<QString> paths = localPaths(urls);
    return WorkPool::run(WorkPool::io(), [paths, folder] {
        for (const QString &path : paths) {
            try {
                FileOps::copyNoReplace(path, folder + QLatin1Char('/') + QFileInfo(path).fileName());
            } catch (const std::exception &) {
                // Taken or unreadable: this one is passed over.
            }
        }
    });
}

} // namespace Pelk::FileActions
