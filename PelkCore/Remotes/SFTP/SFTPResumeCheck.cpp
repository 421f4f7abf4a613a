// What a resumed SFTP transfer checks before it appends: samples of what it has (its head, its
// middle and its end) are the bytes of the same places of the other side. A file rewritten
// with the same size and the same time to the second (copied with its times kept, set back by
// rsync -t, or rewritten within one second) passes every check of its record, and appending to
// the old version's bytes would leave a file that is part old, part new. Formats that rewrite
// a file in place mostly change its head (a header, an index) or its end (a log, an archive's
// directory), where the samples look.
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

using Range = SFTPWire::RangeRead::Range;

// The ranges of a partial of `done` bytes that are compared: its head (resumeHead), a sample
// of its middle and one of its end (resumeSample each); all of a small one.
QList<Range> sampledRanges(qint64 done, qint64 head, qint64 sample)
{
    if (done <= head + 2 * sample)
        return {{0, done}};
    const qint64 middle = std::max(head, done / 2 - sample / 2);
    const qint64 end = done - sample;
    if (middle + sample >= end)
        return {{0, head}, {middle, end + sample - middle}};
    return {{0, head}, {middle, sample}, {end, sample}};
}

// The bytes of those ranges of a local regular file, one after another; none when they cannot
// be read whole.
std::optional<QByteArray> readLocalRanges(const QString &path, const QList<Range> &ranges)
{
    const UniqueFd fd(::open(FileNameCodec::encode(path).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
    struct stat info;
    if (!fd.isValid() || ::fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode))
        return std::nullopt;
    QByteArray bytes;
    for (const auto &[offset, length] : ranges) {
        const qsizetype at = bytes.size();
        bytes.resize(at + length);
        qint64 filled = 0;
        while (filled < length) {
            const ssize_t n = ::pread(fd.get(), bytes.data() + at + filled, size_t(length - filled), off_t(offset + filled));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                return std::nullopt;
            filled += n;
        }
    }
    return bytes;
}

} // namespace

QCoro::Task<std::optional<QByteArray>> SFTPDriver::wireRead(QString path, QList<std::pair<qint64, qint64>> ranges)
{
    if (!m_config.useSubsystem)
        co_return std::nullopt;
    auto reading = std::make_shared<SFTPWire::RangeRead>(path, std::move(ranges));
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

QCoro::Task<bool> SFTPDriver::sameSamples(QString local, QString remote, qint64 done)
{
    const QList<Range> ranges = sampledRanges(done, resumeHead, resumeSample);
    QFuture<std::optional<QByteArray>> reading = WorkPool::run(WorkPool::io(), [local, ranges] {
        return readLocalRanges(local, ranges);
    });
    const std::optional<QByteArray> here = co_await WorkPool::joining(reading);
    if (!here)
        co_return false;
    QCoro::Task<std::optional<QByteArray>> asking = wireRead(remote, ranges);
    const std::optional<QByteArray> there = co_await std::move(asking);
    co_return there && *there == *here;
}

} // namespace Pelk
