// Copies that never replace: the whole item is built under a hidden sibling name by the one
// copy engine (ItemCopier, which works relative to open folder descriptors so that no link on
// the way is ever followed), and only a complete copy is renamed (no-replace) to its final name.
// The hidden name is noted in the files' journal before it is made, so that what a killed
// process was building is removed at the next start.
#include "FileOps.h"
#include "FileOpsPrivate.h"
#include "ItemCopier.h"
#include "Logging.h"
#include "PartialJournal.h"
#include "PathNames.h"
#include "WriteAhead.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace Pelk::FileOpsPrivate {

using Op = FileSystemError::Operation;

namespace {

// Progress is reported (and cancellation seen) at least this often while a file is copied.
constexpr qint64 kStep = 8 * 1024 * 1024;

struct CopyContext
{
    const CancellationToken &token;
    const FileOps::CopyProgress &progress;
    Op operation;
};

[[noreturn]] void fail(int code, const QString &path, const CopyContext &context)
{
    throw FileSystemError(code, path, context.operation);
}

[[noreturn]] void failErrno(const QString &path, const CopyContext &context)
{
    fail(errno, path, context);
}

} // namespace

void copyItem(const QString &src, const QString &dst, const CancellationToken &token,
              const FileOps::CopyProgress &progress, CopyPurpose purpose, CopiedItems *copied)
{
    const CopyContext context{token, progress, purpose == CopyPurpose::Move ? Op::Move : Op::Copy};
    const QString source = PathNames::withoutTrailingSlashes(src);
    const QString destination = PathNames::withoutTrailingSlashes(dst);
    const QByteArray sourceName = encoded(source);

    struct stat st;
    if (::lstat(sourceName.constData(), &st) != 0)
        failErrno(source, context);
    struct stat taken;
    if (::lstat(encoded(destination).constData(), &taken) == 0)
        fail(EEXIST, source, context);
    if (S_ISDIR(st.st_mode) && isInsideFolder(source, destination))
        fail(EINVAL, source, context);

    const QString folder = parentPath(destination);
    UniqueFd dstDir(::open(encoded(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!dstDir.isValid()) {
        if (errno == ENOENT)
            throw FileSystemError(ENOENT, folder, Op::List);
        failErrno(source, context);
    }
    PartialJournal::Item partial(PartialJournal::ofFiles(), FileOps::temporarySiblingPath(destination));
    const QString &temporary = partial.path();
    const QByteArray temporaryName = encoded(baseName(temporary));
    try {
        // The application's one copy engine, so a copy keeps what a transfer keeps (owner when
        // permitted, mode, times, extended attributes such as tags). Special nodes are refused:
        // a copy made here is the user's own item, not a mirror of a tree.
        ItemCopier copier(token, kStep, [&progress](qint64 bytes) {
            if (progress && !progress(bytes))
                throw CancelledError();
        });
        copier.setRefuseSpecialNodes(true);
        copier.setRecord(copied);
        try {
            std::optional<WriteAhead> writing; // for the sync below
            if (purpose == CopyPurpose::Move)
                writing.emplace(folder);
            copier.copy(source, temporary);
        } catch (const SourceChangedError &error) {
            throw SourceChangedError(error.path(), context.operation, source);
        } catch (const FileSystemError &error) {
            // Reported as this copy's (or move's) failure, naming the item by its path below
            // the one chosen: a path of the hidden copy being built stands for the same path
            // of the source.
            QString path = error.path();
            if (path == temporary || path.startsWith(temporary + QLatin1Char('/')))
                path = source + path.mid(temporary.size());
            throw FileSystemError(error.code(), path, context.operation).shownBelow(source);
        }
        // A move removes its source next: the copy must be on disk first.
        if (purpose == CopyPurpose::Move && ::syncfs(dstDir.get()) != 0)
            failErrno(source, context);
        const int code = renameNoReplaceRaw(encoded(temporary), encoded(destination));
        if (code != 0)
            throwTransferError(code, source, destination, context.operation);
        partial.release();
    } catch (...) {
        try {
            removeTreeAt(dstDir.get(), temporaryName, temporary, {}, true);
            partial.release();
        } catch (const FileSystemError &cleanup) {
            // The first failure is the one to report; what is left keeps its hidden name and
            // its entry, for the next start.
            qCWarning(lcTransfers) << "a partial copy stays for the next start:" << cleanup.message();
            partial.leave();
        }
        throw;
    }
}

} // namespace Pelk::FileOpsPrivate
