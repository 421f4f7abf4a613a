#include "GzipSink.h"

#include "CompressionEngine.h"
#include "Crc32.h"

#include <Platform/WorkPool.h>

#include <QThreadPool>
#include <QtEndian>

#include <exception>

namespace Pelk {

namespace {
constexpr qsizetype kSlice = qsizetype(1) << 20;
constexpr qsizetype kWindow = 32768;
} // namespace

struct GzipSink::Slice
{
    QByteArray input;
    QByteArray dictionary;
    QByteArray output;
    quint32 crc = 0;
    bool last = false;
    std::exception_ptr error;
    QFuture<void> done;

    Slice() { input.reserve(kSlice); }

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

GzipSink::GzipSink(ArchiveSink &out)
    : m_out(out), m_current(std::make_unique<Slice>()),
      m_maxInFlight(std::max(2, 2 * WorkPool::cpu()->maxThreadCount()))
{
    m_out.append(QByteArrayView("\x1F\x8B\x08\x00\x00\x00\x00\x00\x00\xFF", 10));
}

GzipSink::~GzipSink()
{
    for (const auto &slice : m_inFlight)
        slice->done.waitForFinished();
}

void GzipSink::append(QByteArrayView bytes)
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

void GzipSink::submit(bool last)
{
    std::unique_ptr<Slice> slice = std::move(m_current);
    slice->last = last;
    slice->error = nullptr;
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

void GzipSink::writeFront()
{
    std::unique_ptr<Slice> slice = std::move(m_inFlight.front());
    m_inFlight.pop_front();
    slice->done.waitForFinished();
    if (slice->error)
        std::rethrow_exception(slice->error);
    m_out.append(slice->output);
    m_crc = Crc32::combine(m_crc, slice->crc, quint64(slice->input.size()));
    m_length += quint64(slice->input.size());
    m_free.push_back(std::move(slice));
}

void GzipSink::finish()
{
    submit(true);
    while (!m_inFlight.empty())
        writeFront();
    char trailer[8];
    qToLittleEndian(m_crc, trailer);
    qToLittleEndian(quint32(m_length & 0xFFFFFFFFu), trailer + 4);
    m_out.append(QByteArrayView(trailer, 8));
}

} // namespace Pelk
