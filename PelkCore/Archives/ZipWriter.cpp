#include "ZipWriter.h"

#include "ArchiveError.h"
#include "ArchiveNames.h"
#include "ArchiveOutputFile.h"
#include "CompressionEngine.h"
#include "Crc32.h"
#include "DosDateTime.h"
#include "ParallelDeflater.h"

#include <Platform/FileOps.h>
#include <Platform/FileSystemError.h>
#include <Platform/WorkPool.h>

#include <QtConcurrent/QtConcurrentMap>
#include <QtEndian>

#include <unistd.h>

#include <cerrno>
#include <exception>

namespace Pelk {

namespace {

constexpr qint64 kFormatMax = 0xFFFFFFFFLL;
constexpr qsizetype kBatchFiles = 256;
constexpr qint64 kBatchBytes = qint64(32) << 20;
constexpr qint64 kLargeFile = qint64(8) << 20; // streamed through the parallel deflater on its own
constexpr quint16 kMadeBy = 0x0314; // host 3 (Unix), version 2.0
constexpr quint16 kUtf8Flag = 0x0800;

struct Member
{
    QByteArray name;
    quint32 offset = 0;
    quint32 crc = 0;
    quint32 compressedSize = 0;
    quint32 uncompressedSize = 0;
    bool isDirectory = false;
    DosDateTime::Words when;
};

// One small file being packed; its buffers are reused from batch to batch.
struct Packed
{
    const ArchiveEntryPlan *plan = nullptr;
    QByteArray input;
    QByteArray data;
    quint32 crc = 0;
    qint64 size = 0;
    std::exception_ptr error;

    // Buffers past a small size go back, so that no slot keeps a large file's worth for good.
    void release()
    {
        constexpr qsizetype keep = qsizetype(1) << 20;
        if (input.capacity() > keep)
            input = QByteArray();
        if (data.capacity() > keep)
            data = QByteArray();
    }
};

void put16(QByteArray &out, quint16 v)
{
    char b[2];
    qToLittleEndian(v, b);
    out.append(b, 2);
}

void put32(QByteArray &out, quint32 v)
{
    char b[4];
    qToLittleEndian(v, b);
    out.append(b, 4);
}

[[noreturn]] void limitExceeded(const QString &what)
{
    throw ArchiveError::io(QStringLiteral("zip limit exceeded: ") + what);
}

ArchiveError changed(const ArchiveEntryPlan &plan)
{
    return ArchiveError::io(QStringLiteral("file changed while archived: ") + plan.shownPath());
}

// The file's whole contents, never more than the size it has when opened: one that grows
// meanwhile fails instead of growing the buffer.
QByteArrayView readSmallFile(const ArchiveEntryPlan &plan, QByteArray &buffer)
{
    qint64 size = 0;
    const UniqueFd fd = ArchiveSourcePlanner::openFile(plan, &size);
    if (size >= kLargeFile * 2)
        throw changed(plan);
    if (buffer.size() < size + 1)
        buffer.resize(size + 1); // one spare byte shows growth
    qsizetype got = 0;
    while (got <= size) {
        const ssize_t n = ::read(fd.get(), buffer.data() + got, size_t(size + 1 - got));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            throw FileSystemError::fromErrno(plan.shownPath(), FileSystemError::Operation::Read);
        if (n == 0)
            break;
        got += n;
    }
    if (got > size)
        throw changed(plan);
    return QByteArrayView(buffer.constData(), got);
}

void pack(Packed &packed)
{
    packed.error = nullptr;
    packed.data.truncate(0);
    try {
        const QByteArrayView contents = readSmallFile(*packed.plan, packed.input);
        packed.size = contents.size();
        packed.crc = Crc32::compute(contents);
        CompressionEngine::deflateSliceInto(contents, {}, true, packed.data);
    } catch (...) {
        packed.error = std::current_exception();
    }
}

// The shared part of the local and central headers: version needed .. extra length.
void appendCommon(QByteArray &out, const Member &m)
{
    put16(out, 20);
    put16(out, ArchiveNames::isUtf8(m.name) ? kUtf8Flag : 0);
    put16(out, m.isDirectory ? 0 : 8);
    put16(out, m.when.time);
    put16(out, m.when.date);
    put32(out, m.crc);
    put32(out, m.compressedSize);
    put32(out, m.uncompressedSize);
    put16(out, quint16(m.name.size()));
    put16(out, 0);
}

class Writer
{
public:
    Writer(const QString &destination, const std::shared_ptr<PartialJournal> &journal) : m_out(destination, journal) {}

    void add(const ArchiveEntryPlan &plan, const Packed *packed)
    {
        Member m = begin(plan);
        if (packed) {
            if (packed->error)
                std::rethrow_exception(packed->error);
            if (packed->size > kFormatMax || packed->data.size() > kFormatMax)
                limitExceeded(plan.shownPath());
            m.crc = packed->crc;
            m.compressedSize = quint32(packed->data.size());
            m.uncompressedSize = quint32(packed->size);
        }
        writeLocalHeader(m);
        if (packed)
            m_out.append(packed->data);
        m_members.push_back(std::move(m));
    }

    // A large file: its header first, its data through the parallel deflater, then the
    // header's CRC-32 and sizes filled in.
    void addStreamed(const ArchiveEntryPlan &plan)
    {
        Member m = begin(plan);
        qint64 size = 0;
        const UniqueFd fd = ArchiveSourcePlanner::openFile(plan, &size);
        if (size > kFormatMax)
            limitExceeded(plan.shownPath());
        writeLocalHeader(m);
        ParallelDeflater deflater(m_out);
        const qint64 copied = deflater.appendFromFile(fd.get(), size, plan.shownPath());
        char probe;
        if (copied != size || ::read(fd.get(), &probe, 1) != 0)
            throw changed(plan);
        const ParallelDeflater::Totals totals = deflater.finish();
        if (totals.outputLength > quint64(kFormatMax))
            limitExceeded(plan.shownPath());
        m.crc = totals.crc;
        m.compressedSize = quint32(totals.outputLength);
        m.uncompressedSize = quint32(size);
        QByteArray sizes;
        put32(sizes, m.crc);
        put32(sizes, m.compressedSize);
        put32(sizes, m.uncompressedSize);
        m_out.overwrite(qint64(m.offset) + 14, sizes);
        m_members.push_back(std::move(m));
    }

    void finish()
    {
        const qint64 directoryOffset = m_out.size();
        QByteArray directory;
        for (const Member &m : m_members) {
            put32(directory, 0x02014B50u);
            put16(directory, kMadeBy);
            appendCommon(directory, m);
            put16(directory, 0); // comment length
            put16(directory, 0); // disk number
            put16(directory, 0); // internal attributes
            put32(directory, m.isDirectory ? 0x41ED0010u : 0x81A40000u);
            put32(directory, m.offset);
            directory.append(m.name);
        }
        const qint64 directorySize = directory.size();
        if (directoryOffset > kFormatMax || directorySize > kFormatMax)
            limitExceeded(QStringLiteral("archive size"));
        put32(directory, 0x06054B50u);
        put16(directory, 0);
        put16(directory, 0);
        put16(directory, quint16(m_members.size()));
        put16(directory, quint16(m_members.size()));
        put32(directory, quint32(directorySize));
        put32(directory, quint32(directoryOffset));
        put16(directory, 0);
        m_out.append(directory);
        m_out.commit();
    }

private:
    Member begin(const ArchiveEntryPlan &plan)
    {
        Member m;
        m.name = plan.archivePath;
        if (m.name.size() > 0xFFFF)
            limitExceeded(ArchiveNames::display(plan.archivePath));
        if (m_out.size() > kFormatMax)
            limitExceeded(QStringLiteral("archive size"));
        m.offset = quint32(m_out.size());
        m.isDirectory = plan.isDirectory;
        m.when = DosDateTime::encode(plan.modifiedDate.value_or(QDateTime::currentDateTime()));
        return m;
    }

    void writeLocalHeader(const Member &m)
    {
        QByteArray header;
        header.reserve(30 + m.name.size());
        put32(header, 0x04034B50u);
        appendCommon(header, m);
        header.append(m.name);
        m_out.append(header);
    }

    ArchiveOutputFile m_out;
    std::vector<Member> m_members;
};

} // namespace

QUrl ZipWriter::create(const QList<QUrl> &sources, const QUrl &destination, const CancellationToken &token,
                       const std::shared_ptr<PartialJournal> &journal)
{
    const QString destinationPath = FileOps::localPath(destination);
    const QList<ArchiveEntryPlan> plans = ArchiveSourcePlanner::buildEntries(sources, token);
    if (plans.size() > 0xFFFF)
        limitExceeded(QStringLiteral("%1 members").arg(plans.size()));
    Writer writer(destinationPath, journal);
    std::vector<Packed> pool(static_cast<size_t>(kBatchFiles));
    qsizetype next = 0;
    while (next < plans.size()) {
        token.throwIfCancelled();
        const ArchiveEntryPlan &first = plans[next];
        if (!first.isDirectory && first.size >= kLargeFile) {
            writer.addStreamed(first);
            ++next;
            continue;
        }
        // A batch of folders and small files; the small files are packed side by side.
        std::vector<Packed *> batch;
        std::vector<qsizetype> order;
        qint64 bytes = 0;
        for (qsizetype i = next; i < plans.size() && batch.size() < pool.size() && bytes < kBatchBytes; ++i) {
            const ArchiveEntryPlan &plan = plans[i];
            if (!plan.isDirectory && plan.size >= kLargeFile)
                break;
            order.push_back(i);
            if (!plan.isDirectory) {
                bytes += plan.size;
                Packed &slot = pool[batch.size()];
                slot.plan = &plan;
                batch.push_back(&slot);
            }
        }
        const auto packSlot = [](Packed *slot) { pack(*slot); };
        WorkPool::handOverEach(batch);
        QtConcurrent::blockingMap(WorkPool::io(), batch, WorkPool::eachTakenOver<Packed *>(packSlot));
        WorkPool::takeOverEach(batch);
        size_t packedIndex = 0;
        for (qsizetype i : order) {
            const ArchiveEntryPlan &plan = plans[i];
            writer.add(plan, plan.isDirectory ? nullptr : batch[packedIndex++]);
        }
        for (Packed *slot : batch)
            slot->release();
        next = order.back() + 1;
    }
    writer.finish();
    return destination;
}

} // namespace Pelk
