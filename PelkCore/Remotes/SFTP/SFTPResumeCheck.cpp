// What a resumed SFTP transfer checks before it appends: the last bytes it has are those of
// the same place of the other side. A file rewritten with the same size and the same time to
// the second (copied with its times kept, set back by rsync -t, or rewritten within one second)
// passes every check of its record, and appending to the old version's bytes would leave a
// file that is part old, part new.
#include "SFTPDriver.h"

#include "SFTPWire.h"

#include "Platform/FileNameCodec.h"
#include "Platform/PoolAwaiter.h"
#include "Platform/UniqueFd.h"
#include "Platform/WorkPool.h"

#include <QCoro/QCoroFuture>

#include <algorithm>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Pelk {

namespace {

// Bytes [offset, offset + length) of a local regular file; none when it cannot be read whole.
std::optional<QByteArray> readLocalRange(const QString &path, qint64 offset, qint64 length)
{
    const UniqueFd fd(::open(FileNameCodec::encode(path).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
    struct stat info;
    if (!fd.isValid() || ::fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode))
        return std::nullopt;
    QByteArray bytes(length, Qt::Uninitialized);
    qint64 filled = 0;
    while (filled < length) {
        const ssize_t n = ::pread(fd.get(), bytes.data() + filled, size_t(length - filled), off_t(offset + filled));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return std::nullopt;
        filled += n;
    }
    return bytes;
}

} // namespace

QCoro::Task<std::optional<QByteArray>> SFTPDriver::wireRead(QString path, qint64 offset, qint64 length)
{
    if (!m_config.useSubsystem)
        co_return std::nullopt;
    auto reading = std::make_shared<SFTPWire::RangeRead>(path, offset, length);
    QByteArray opening = reading->start();
    std::function<QByteArray(QByteArrayView, bool *)> answering = [reading](QByteArrayView output, bool *done) {
        return reading->answer(output, done);
    };
    QCoro::Task<RemoteToolResult> talking = talk(std::move(opening), std::move(answering));
    co_await std::move(talking);
    if (!reading->isComplete())
        co_return std::nullopt;
    co_return std::optional<QByteArray>(reading->bytes());
}

QCoro::Task<bool> SFTPDriver::sameTail(QString local, QString remote, qint64 done)
{
    const qint64 window = std::min(done, resumeWindow);
    const qint64 from = done - window;
    QFuture<std::optional<QByteArray>> reading = WorkPool::run(WorkPool::io(), [local, from, window] {
        return readLocalRange(local, from, window);
    });
    const std::optional<QByteArray> here = co_await WorkPool::joining(reading);
    if (!here)
        co_return false;
    QCoro::Task<std::optional<QByteArray>> asking = wireRead(remote, from, window);
    const std::optional<QByteArray> there = co_await std::move(asking);
    co_return there && *there == *here;
}

} // namespace Pelk
