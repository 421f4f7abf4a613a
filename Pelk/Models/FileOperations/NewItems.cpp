/*
 * Creates files, folders and links, and reports a failure as a sentence in the outcome. Each
 * creator trims the typed name, builds the target with child and asks exists, so that a taken name
 * gets a clear refusal. The system call that follows fails on a taken name by itself, so an item
 * that appears between the two steps is not overwritten. The archive and template code use child,
 * exists and describe as well, so a change to them reaches further than this namespace.
 */
#include "NewItems.h"

#include "Filenames/FilenameValidator.h"
#include "Filesystem/HiddenNames.h"
#include "Platform/FileNameCodec.h"
#include "Platform/FileOps.h"
#include "Platform/FileSystemError.h"
#include "Platform/UniqueFd.h"

#include <QDir>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Pelk::NewItems {

QString describe(std::exception_ptr error)
{
    // Goes from the most telling text to the least: the program's own message, then what() read as
    // UTF-8, then a fixed sentence for anything else thrown.
    try {
        std::rethrow_exception(error);
    } catch (const PelkError &failure) {
        return failure.message();
    } catch (const std::exception &failure) {
        return QString::fromUtf8(failure.what());
    } catch (...) {
        return QStringLiteral("The operation couldn’t be completed.");
    }
}

QUrl child(const QUrl &folder, const QString &name)
{
    QString path = FileNameCodec::localPath(folder);
    // The slash is added only when missing, so a child of "/" is "/a" and not "//a". The name is
    // appended as it is, and one holding a slash lands deeper.
    if (!path.endsWith(u'/'))
        path += u'/';
    return FileNameCodec::fileUrl(path + name);
}

bool exists(const QUrl &url)
{
    struct stat st {};
    // lstat() makes a dangling link count as existing. Any failure gives false, not just absence,
    // so false does not promise that creating there will work.
    return ::lstat(FileNameCodec::encode(FileNameCodec::localPath(url)).constData(), &st) == 0;
}

FileOutcome createEmptyFile(const QUrl &parent, const QString &typed)
{
    const QString name = typed.trimmed();
    if (const std::optional<QString> problem = FilenameValidator::validate(name))
        return {std::nullopt, *problem};
    const QUrl target = child(parent, name);
    if (exists(target))
        return {std::nullopt, QStringLiteral("A file or folder named ") + name + QStringLiteral(" already exists.")};
    try {
        const QString path = FileOps::localPath(target);
        // O_EXCL refuses whatever stands at the path, even a dangling link. The umask narrows the
        // mode 0666.
        const int fd = ::open(FileNameCodec::encode(path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0)
            throw FileSystemError::fromErrno(path, FileSystemError::Operation::Create);
        // Closes the descriptor at the end of the block; the file is wanted empty.
        UniqueFd owned(fd);
    } catch (...) {
        return {std::nullopt, describe(std::current_exception())};
    }
    return {target.adjusted(QUrl::NormalizePathSegments), {}};
}

FolderOutcome createFolderAndMove(const QUrl &parent, const QString &typed, const QList<QUrl> &items)
{
    FolderOutcome outcome;
    const QString name = typed.trimmed();
    if (name.contains(u'/')) {
        outcome.error = QStringLiteral("Folder name cannot contain '/'.");
        return outcome;
    }
    const QUrl folder = child(parent, name);
    if (exists(folder)) {
        outcome.error = QStringLiteral("A folder named ") + name + QStringLiteral(" already exists.");
        return outcome;
    }
    const QString folderPath = FileNameCodec::localPath(folder);
    if (::mkdir(FileNameCodec::encode(folderPath).constData(), 0777) != 0) {
        outcome.error = FileSystemError::fromErrno(folderPath, FileSystemError::Operation::Create).message();
        return outcome;
    }
    // From here on the folder stays, even if every move fails, so folderCreated can be true
    // together with an error.
    outcome.folderCreated = true;
    outcome.folder = folder;
    const QString cleanFolder = QDir::cleanPath(folderPath);
    for (const QUrl &item : items) {
        const QString source = FileNameCodec::localPath(item);
        if (QDir::cleanPath(source) == cleanFolder)
            continue; // the new folder itself
        // cleanPath() drops a trailing slash, which would make the last section empty: "/a/docs/"
        // gives "docs".
        const QString leaf = QDir::cleanPath(source).section(u'/', -1);
        try {
            // Two items with the same name from different folders collide here: the second is not
            // moved but noted as a partial failure, and the loop goes on with the rest. followMove
            // is reached only after a move that succeeded.
            FileOps::moveNoReplace(FileOps::localPath(item), cleanFolder + u'/' + leaf);
            HiddenNames::followMove(FileOps::localPath(item), cleanFolder + u'/' + leaf);
        } catch (...) {
            outcome.partialFailures << FileNameCodec::display(leaf) + QStringLiteral(": ") + describe(std::current_exception());
        }
    }
    // With 5 items and 2 failures this reads "Moved 3 of 5 items."
    if (!outcome.partialFailures.isEmpty())
        outcome.error = QStringLiteral("Moved %1 of %2 items.").arg(items.size() - outcome.partialFailures.size()).arg(items.size());
    return outcome;
}

LinkOutcome createLink(const QUrl &source, const QUrl &destination, const QString &typed, LinkKind kind)
{
    const QString name = typed.trimmed();
    if (name.isEmpty())
        return {false, QStringLiteral("Link name cannot be empty.")};
    const QUrl link = child(destination, name);
    if (exists(link))
        return {false, QStringLiteral("A file already exists at ") + QDir::cleanPath(FileNameCodec::display(FileNameCodec::localPath(link))).section(u'/', -1) + u'.'};
    try {
        // A symbolic link stores this text, and a relative one would be resolved from the link's
        // own folder, so the source is made absolute first.
        const QString from = QDir::cleanPath(QDir(FileOps::localPath(source)).absolutePath());
        const QString at = FileOps::localPath(link);
        const QByteArray fromBytes = FileNameCodec::encode(from);
        const QByteArray atBytes = FileNameCodec::encode(at);
        // symlink() does not look at the source, so it also succeeds when nothing is there; link()
        // needs an existing source on the same file system.
        const int result = kind == LinkKind::symbolic ? ::symlink(fromBytes.constData(), atBytes.constData())
                                                      : ::link(fromBytes.constData(), atBytes.constData());
        if (result != 0)
            throw FileSystemError::fromErrno(at, FileSystemError::Operation::Link);
    } catch (...) {
        // The third value is true here and on success, which sets an attempted link apart from the
        // two refusals above.
        return {false, describe(std::current_exception()), true};
    }
    return {true, {}, true};
}

} // namespace Pelk::NewItems
