#include "ZipWriter.h"

#include "ArchiveError.h"
#include "ArchiveOutputFile.h"
#include "CompressionEngine.h"
#include "Crc32.h"
#include "DosDateTime.h"

#include <Platform/FileOps.h>
#include <Platform/WorkPool.h>

#include <QtConcurrent/QtConcurrentMap>
#include <QtEndian>

#include <exception>

namespace Pelk {

namespace {

constexpr qint64 kFormatMax = 0xFFFFFFFFLL;
constexpr qsizetype kBatchFiles = 256;
constexpr qint64 kBatchBytes = qint64(64) << 20;
constexpr qint64 kLargeFile = qint64(8) << 20; // deflated in slices across threads on its own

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

// One file being packed; its buffers are reused from batch to batch.
struct Packed
{
    const ArchiveEntryPlan *plan = nullptr;
    QByteArray input;
    QByteArray data;
    quint32 crc = 0;
    qint64 size = 0;
    std::exception_ptr error;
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

void pack(Packed &packed, bool parallel)
{
    packed.error = nullptr;
    packed.data.truncate(0);
    try {
        const QByteArrayView contents = ArchiveOutputFile::readWholeFile(packed.plan->sourcePath, packed.input);
        packed.size = contents.size();
        packed.crc = Crc32::compute(contents);
        if (parallel)
            packed.data = CompressionEngine::deflateRaw(contents, true);
        else
            CompressionEngine::deflateSliceInto(contents, {}, true, packed.data);
    } catch (...) {
        packed.error = std::current_exception();
    }
}

// The shared part of the local and central headers: version needed .. name length.
void appendCommon(QByteArray &out, const Member &m)
{
    put16(out, 20);
    put16(out, 0x0800);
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
    Writer(const QString &destination) : m_out(destination) {}

    void add(const ArchiveEntryPlan &plan, const Packed *packed)
    {
        Member m;
        m.name = plan.archivePath.toUtf8();
        if (m.name.size() > 0xFFFF)
            limitExceeded(plan.archivePath);
        if (m_out.size() > kFormatMax)
            limitExceeded(QStringLiteral("archive size"));
        m.offset = quint32(m_out.size());
        m.isDirectory = plan.isDirectory;
        m.when = DosDateTime::encode(plan.modifiedDate.value_or(QDateTime::currentDateTime()));
        if (packed) {
            if (packed->error)
                std::rethrow_exception(packed->error);
            if (packed->size > kFormatMax || packed->data.size() > kFormatMax)
                limitExceeded(plan.archivePath);
            m.crc = packed->crc;
            m.compressedSize = quint32(packed->data.size());
            m.uncompressedSize = quint32(packed->size);
        }
        QByteArray header;
        header.reserve(30 + m.name.size());
        put32(header, 0x04034B50u);
        appendCommon(header, m);
        header.append(m.name);
        m_out.append(header);
        if (packed)
            m_out.append(packed->data);
        m_members.push_back(std::move(m));
    }

    void finish()
    {
        const qint64 directoryOffset = m_out.size();
        QByteArray directory;
        for (const Member &m : m_members) {
            put32(directory, 0x02014B50u);
            put16(directory, 20);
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
    ArchiveOutputFile m_out;
    std::vector<Member> m_members;
};

} // namespace

QUrl ZipWriter::create(const QList<QUrl> &sources, const QUrl &destination, const CancellationToken &token)
{
    const QString destinationPath = FileOps::localPath(destination);
    const QList<ArchiveEntryPlan> plans = ArchiveSourcePlanner::buildEntries(sources, token);
    if (plans.size() > 0xFFFF)
        limitExceeded(QStringLiteral("%1 members").arg(plans.size()));
    Writer writer(destinationPath);
    std::vector<Packed> pool(static_cast<size_t>(kBatchFiles));
    qsizetype next = 0;
    while (next < plans.size()) {
        token.throwIfCancelled();
        // A batch of small files is packed side by side; a large one alone, in slices.
        std::vector<Packed *> batch;
        std::vector<qsizetype> order;
        qint64 bytes = 0;
        bool sliced = false;
        for (qsizetype i = next; i < plans.size() && batch.size() < pool.size() && bytes < kBatchBytes; ++i) {
            const ArchiveEntryPlan &plan = plans[i];
            const bool large = !plan.isDirectory && plan.size >= kLargeFile;
            if (large && !order.empty())
                break;
            order.push_back(i);
            if (!plan.isDirectory) {
                bytes += plan.size;
                Packed &slot = pool[batch.size()];
                slot.plan = &plan;
                batch.push_back(&slot);
            }
            if (large) {
                sliced = true;
                break;
            }
        }
        if (sliced)
            pack(*batch.front(), true);
        else
            QtConcurrent::blockingMap(WorkPool::io(), batch, [](Packed *slot) { pack(*slot, false); });
        size_t packedIndex = 0;
        for (qsizetype i : order) {
            const ArchiveEntryPlan &plan = plans[i];
            writer.add(plan, plan.isDirectory ? nullptr : batch[packedIndex++]);
        }
        next = order.back() + 1;
    }
    writer.finish();
    return destination;
}

} // namespace Pelk
