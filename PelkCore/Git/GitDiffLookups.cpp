#include "GitDiffLookups.h"

#include "GitError.h"
#include "HunkRemoval.h"

#include "Platform/FileNameCodec.h"
#include "Platform/FileOps.h"
#include "Platform/PelkError.h"
#include "Platform/WorkPool.h"

#include <sys/stat.h>

namespace Pelk {

namespace {

// Past this a file of the work tree is not read to tell a blob id, and the new blob id is not
// worked out while git applies: git is asked, or the diff read again. Below it the two hashes
// and the read of the index's blob take less than git's own apply of the same file (which
// compresses the new blob), so they cost no wall time; asking git once it is done cost a
// process start and a hash after it, about a tenth of a one-hunk stage in a 3 MB file.
constexpr qint64 workTreeReadLimit = 64 << 20;

QByteArray abbreviated(const GitRunner &runner, const QByteArray &id, const QUrl &in)
{
    GitCall naming{{QStringLiteral("rev-parse"), QStringLiteral("--short"), QString::fromLatin1(id)}, in};
    naming.readOnly = true;
    return runner.run(naming).trimmed();
}

// Whether a file of the work tree (by its path from the top, as git's bytes) is larger than
// `limit`; false when it can't be looked at.
bool workTreeFileLarger(const QUrl &in, const QByteArray &path, qint64 limit)
{
    const QByteArray local = FileNameCodec::encode(QString(FileNameCodec::localPath(in) + QLatin1Char('/') + FileNameCodec::decode(path)));
    struct stat info {};
    return ::stat(local.constData(), &info) == 0 && info.st_size > limit;
}

// A file of the work tree by its path from the top, as git's bytes; none when it can't be read
// or is larger than the limit.
std::optional<QByteArray> workTreeFile(const QUrl &in, const QByteArray &path)
{
    QByteArray bytes;
    try {
        bytes = FileOps::readHead(FileNameCodec::localPath(in) + QLatin1Char('/') + FileNameCodec::decode(path),
                                  workTreeReadLimit + 1);
    } catch (const PelkError &) {
        return std::nullopt;
    }
    if (bytes.size() > workTreeReadLimit)
        return std::nullopt;
    return bytes;
}

} // namespace

QByteArray GitDiffLookups::abbreviatedBlob(const GitRunner &runner, const QByteArray &path, const QUrl &in)
{
    GitCall call{{QStringLiteral("rev-parse"), QStringLiteral("--short"), QLatin1Char(':') + FileNameCodec::decode(path)}, in};
    call.readOnly = true;
    return runner.run(call).trimmed();
}

std::optional<QByteArray> GitDiffLookups::abbreviatedBlobAfter(const GitRunner &runner, const HunkRemoval &removal,
                                                               const QUrl &in)
{
    // The work tree's size stands for the index's too (they differ by the diff's hunks).
    if (workTreeFileLarger(in, removal.path(), workTreeReadLimit))
        return std::nullopt;
    if (removal.action() == HunkAction::stage) {
        // Staging: the work tree's file is what the diff compared when it hashes to the id
        // the diff named for it (no conversion changed its bytes, nothing changed it since),
        // and then it is read without a git process.
        const std::optional<QByteArray> workTree = workTreeFile(in, removal.path());
        if (workTree && !workTree->isEmpty()) {
            // The staged bytes are made and hashed beside the check of the work tree's
            // (SHA-1, as nearly every repository): two hashes of a large file one after
            // the other took longer than git's apply beside them.
            QFuture<std::optional<QByteArray>> stagedId =
                WorkPool::run(WorkPool::cpu(), [removal, workTree] { return removal.stagedIdFromWorkTree(*workTree, false); });
            const bool sha1Matches = HunkRemoval::blobId(*workTree, false).startsWith(removal.otherBlob());
            WorkPool::waitFor(stagedId);
            const std::optional<QByteArray> sha1Id = stagedId.result();
            if (sha1Matches) {
                if (sha1Id)
                    return abbreviated(runner, *sha1Id, in);
            } else if (HunkRemoval::blobId(*workTree, true).startsWith(removal.otherBlob())) {
                if (const std::optional<QByteArray> staged = removal.stagedIdFromWorkTree(*workTree, true))
                    return abbreviated(runner, *staged, in);
            }
        }
    }
    GitCall read{{QStringLiteral("cat-file"), QStringLiteral("--batch")}, in};
    read.readOnly = true;
    read.standardInput = removal.changedBlob() + '\n';
    const QByteArray answer = runner.run(read);
    // "<id> blob <size>", a line feed, the bytes and another line feed.
    const qsizetype feed = answer.indexOf('\n');
    if (feed < 0)
        return std::nullopt;
    const QList<QByteArray> fields = answer.first(feed).split(' ');
    bool counted = false;
    const qint64 size = fields.size() == 3 ? fields.at(2).toLongLong(&counted) : -1;
    if (!counted || fields.at(1) != "blob" || size < 0 || answer.size() != feed + 1 + size + 1)
        return std::nullopt;
    const QByteArray &id = fields.at(0);
    if (id.size() != 40 && id.size() != 64)
        return std::nullopt;
    const std::optional<QByteArray> after = removal.changedContent(QByteArrayView(answer).sliced(feed + 1, size));
    if (!after)
        return std::nullopt;
    return abbreviated(runner, HunkRemoval::blobId(*after, id.size() == 64), in);
}

std::optional<QByteArray> GitDiffLookups::abbreviatedBlobAfterDiscard(const GitRunner &runner,
                                                                      const HunkRemoval &removal, const QUrl &in)
{
    const std::optional<QByteArray> workTree = workTreeFile(in, removal.path());
    const std::optional<QByteArray> before = workTree ? removal.workTreeBeforeDiscard(*workTree) : std::nullopt;
    if (!before)
        return std::nullopt;
    // git reads the file as it lies (no conversion of its own makes other bytes of it) ...
    GitCall hash{{QStringLiteral("hash-object"), QStringLiteral("--"), FileNameCodec::decode(removal.path())}, in};
    hash.readOnly = true;
    const QByteArray id = runner.run(hash).trimmed();
    if (id.size() != 40 && id.size() != 64)
        return std::nullopt;
    const bool sha256 = id.size() == 64;
    // ... and with the hunk put back it is the file the diff compared: git changed
    // nothing else of it.
    if (HunkRemoval::blobId(*workTree, sha256) != id || !HunkRemoval::blobId(*before, sha256).startsWith(removal.changedBlob()))
        return std::nullopt;
    if (removal.sectionGone())
        return QByteArray();
    return abbreviated(runner, id, in);
}

bool GitDiffLookups::usesDefaultHeadings(const GitRunner &runner, const QByteArray &path, const QUrl &in)
{
    // The configuration's names are kept beside the read guard (found again only when a
    // file they came from changes): no git run of its own for them.
    if (runner.configSources(in).namesDefaultDiffDriver)
        return false;
    GitCall attribute{{QStringLiteral("check-attr"), QStringLiteral("-z"), QStringLiteral("diff"), QStringLiteral("--"),
                       FileNameCodec::decode(path)},
                      in};
    attribute.readOnly = true;
    const QList<QByteArray> fields = runner.run(attribute).split('\0');
    return fields.size() >= 3 && fields.at(2) == "unspecified";
}

} // namespace Pelk
