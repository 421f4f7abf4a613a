// What a resumed SFTP transfer checks before it appends: the whole partial is the start of the
// other side as it is now. A file rewritten with the same size and the same time to the second
// (copied with its times kept, set back by rsync -t, or rewritten within one second) passes
// every check of its record, and appending to the old version's bytes would leave a file that
// is part old, part new, wherever the change lies. Reading the other side's bytes back would
// cost as much as sending them again, so the server hashes them where they are: a shell's
// sha256sum over the shared connection, given a command line of fixed text and the length and
// path on its standard input, never in the line. A server that cannot (an sftp-only account, no
// coreutils) gives no hash, and the transfer starts over.
#include "SFTPResumeCheck.h"

#include "SFTPDriver.h"

#include "SFTPAskpass.h"

#include "Platform/FileNameCodec.h"
#include "Platform/PoolAwaiter.h"
#include "Platform/UniqueFd.h"
#include "Platform/WorkPool.h"

#include <QCoro/QCoroFuture>
#include <QCryptographicHash>
#include <QRegularExpression>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Pelk {

namespace {

// The SHA-256 of the first `length` bytes of a local regular file, in lower-case hexadecimal;
// none when it cannot be read that far.
std::optional<QByteArray> hashOfStart(const QString &path, qint64 length)
{
    const UniqueFd fd(::open(FileNameCodec::encode(path).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
    struct stat info;
    if (!fd.isValid() || ::fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode))
        return std::nullopt;
    QCryptographicHash hash(QCryptographicHash::Sha256);
    QByteArray buffer(1 << 20, Qt::Uninitialized);
    for (qint64 done = 0; done < length;) {
        const ssize_t n = ::pread(fd.get(), buffer.data(), size_t(std::min<qint64>(buffer.size(), length - done)), off_t(done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return std::nullopt;
        hash.addData(QByteArrayView(buffer.constData(), n));
        done += n;
    }
    return hash.result().toHex();
}

// The hash in sha256sum's answer ("<64 hexadecimal digits>  -"); none in any other.
std::optional<QByteArray> hashIn(const QByteArray &output)
{
    static const QRegularExpression line(QStringLiteral("\\A([0-9a-f]{64})  -\\n?\\z"));
    const QRegularExpressionMatch match = line.match(QString::fromLatin1(output));
    if (!match.hasMatch())
        return std::nullopt;
    return match.captured(1).toLatin1();
}

} // namespace

QCoro::Task<std::optional<QByteArray>> SFTPResumeCheck::remoteHashOfStart(SFTPDriver *driver, QString path,
                                                                           qint64 length)
{
    QCoro::Task<std::optional<QString>> mastering = driver->ensureControlMaster();
    const std::optional<QString> socket = co_await std::move(mastering);
    const std::unique_ptr<SFTPAskpass> askpass =
        SFTPAskpass::forRun(driver->credentials().password, driver->askpassAccount());
    RemoteToolRequest request;
    request.tool = driver->sshPath();
    request.arguments = driver->hashArguments(socket, bool(askpass));
    request.standardInput = QByteArray::number(length) + '\n' + FileNameCodec::encode(path) + '\n';
    request.outputCap = 64 * 1024;
    // Reading the file takes its time on the server: the usual limit and a second for every
    // 16 MiB of it.
    request.setTimeoutSeconds(driver->config().metadataTimeout + double(length) / double(16 << 20));
    if (askpass)
        askpass->addTo(request);
    QFuture<RemoteToolResult> running = WorkPool::run(WorkPool::io(), [request = std::move(request)] {
        return RemoteToolRunner::runSync(request);
    });
    RemoteToolResult ran;
    try {
        ran = co_await WorkPool::joining(running);
    } catch (const ProcessError &) {
        co_return std::nullopt; // no ssh: the transfer fails on its own soon enough
    }
    if (!ran.succeeded())
        co_return std::nullopt;
    co_return hashIn(ran.standardOutput);
}

QCoro::Task<bool> SFTPResumeCheck::samePrefix(SFTPDriver *driver, QString local, QString remote, qint64 done)
{
    QFuture<std::optional<QByteArray>> hashing = WorkPool::run(WorkPool::io(), [local, done] {
        return hashOfStart(local, done);
    });
    QCoro::Task<std::optional<QByteArray>> asking = remoteHashOfStart(driver, remote, done);
    const std::optional<QByteArray> there = co_await std::move(asking);
    const std::optional<QByteArray> here = co_await WorkPool::joining(hashing);
    co_return here && there && *here == *there;
}

} // namespace Pelk
