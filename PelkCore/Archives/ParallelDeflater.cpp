/*
 * Cuts incoming bytes into slices, deflates them side by side on the CPU pool and passes the
 * results on in input order. The append methods fill m_current; submit() hands it to the pool and
 * queues it, and writeFront() waits for the oldest, writes it and recycles its buffers. A pool
 * task touches only its own Slice, so the other members need no lock. finish() must come last, as
 * it leaves no slice to fill.
 */
#include "ParallelDeflater.h"

#include "CompressionEngine.h"
#include "Crc32.h"

#include <Platform/FileSystemError.h>
#include <Platform/WorkPool.h>

#include <QThreadPool>

#include <unistd.h>

#include <cerrno>
#include <exception>

namespace Pelk {

namespace {
constexpr qsizetype kSlice = qsizetype(1) << 20;
constexpr qsizetype kWindow = 32768;
} // namespace

struct ParallelDeflater::Slice
{
    QByteArray input;
    QByteArray dictionary;
    QByteArray output;
    quint32 crc = 0;
    bool last = false;
    std::exception_ptr error;
    QFuture<void> done;

    Slice() { input.reserve(kSlice); }

    // Runs on a pool thread. An exception is kept in the slice for writeFront() to rethrow, so a
    // failure surfaces in the caller's thread and in stream order.
    void run()
    {
        try {
            output.truncate(0);
            crc = Crc32::compute(input);
            CompressionEngine::deflateSliceInto(input, dictionary, last, output);
        } catch (...) {
            error = std::current_exception();
        }
    }
};

// Twice the pool's threads may be in flight, so 4 threads allow 8 slices; the floor is 2.
ParallelDeflater::ParallelDeflater(ArchiveSink &out)
    : m_out(out), m_current(std::make_unique<Slice>()),
      m_maxInFlight(std::max(2, 2 * WorkPool::cpu()->maxThreadCount()))
{
}

// Pool tasks hold raw pointers to these slices, so each must end before its slice is freed, also
// after an error.
ParallelDeflater::~ParallelDeflater()
{
    for (const auto &slice : m_inFlight)
        WorkPool::waitFor(slice->done);
}

void ParallelDeflater::append(QByteArrayView bytes)
{
    while (!bytes.isEmpty()) {
        const qsizetype room = kSlice - m_current->input.size();
        const qsizetype take = std::min(room, bytes.size());
        m_current->input.append(bytes.first(take));
        bytes = bytes.sliced(take);
        if (m_current->input.size() == kSlice)
            submit(false);
    }
}

qint64 ParallelDeflater::appendFromFile(int fd, qint64 length, const QString &path)
{
    qint64 done = 0;
    while (done < length) {
        QByteArray &input = m_current->input;
        const qsizetype used = input.size();
        const qsizetype room = qsizetype(std::min<qint64>(kSlice - used, length - done));
        input.resize(used + room);
        const ssize_t n = ::read(fd, input.data() + used, size_t(room));
        input.resize(used + std::max<qsizetype>(n, 0));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            throw FileSystemError::fromErrno(path, FileSystemError::Operation::Read);
        // The file ended early; the caller sees it as a result below length.
        if (n == 0)
            break;
        done += n;
        if (input.size() == kSlice)
            submit(false);
    }
    return done;
}

void ParallelDeflater::submit(bool last)
{
    std::unique_ptr<Slice> slice = std::move(m_current);
    slice->last = last;
    slice->error = nullptr;
    // Taken before m_window moves on: the dictionary must be the input ahead of this slice, not
    // its own tail.
    slice->dictionary = m_window;
    const QByteArrayView input = slice->input;
    if (input.size() >= kWindow) {
        m_window = input.last(kWindow).toByteArray();
    } else {
        m_window.append(input);
        m_window = m_window.right(kWindow);
    }
    Slice *raw = slice.get();
    slice->done = WorkPool::run(WorkPool::cpu(), [raw] { raw->run(); });
    m_inFlight.push_back(std::move(slice));
    if (m_free.empty()) {
        m_current = std::make_unique<Slice>();
    } else {
        m_current = std::move(m_free.back());
        m_free.pop_back();
        m_current->input.truncate(0);
    }
    while (qsizetype(m_inFlight.size()) > m_maxInFlight)
        writeFront();
}

void ParallelDeflater::writeFront()
{
    std::unique_ptr<Slice> slice = std::move(m_inFlight.front());
    m_inFlight.pop_front();
    WorkPool::waitFor(slice->done);
    if (slice->error)
        std::rethrow_exception(slice->error);
    m_out.append(slice->output);
    m_totals.crc = Crc32::combine(m_totals.crc, slice->crc, quint64(slice->input.size()));
    m_totals.inputLength += quint64(slice->input.size());
    m_totals.outputLength += quint64(slice->output.size());
    m_free.push_back(std::move(slice));
}

ParallelDeflater::Totals ParallelDeflater::finish()
{
    // An input of exactly 2 MiB was already submitted as two slices with last false, so an empty
    // third one ends the stream. Dropping m_current makes a second call just return the totals.
    if (m_current) {
        submit(true);
        m_current.reset();
    }
    while (!m_inFlight.empty())
        writeFront();
    return m_totals;
}

} // namespace Pelk
