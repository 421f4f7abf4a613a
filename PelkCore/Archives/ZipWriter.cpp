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
#include <Platform/ReadCheck.h>
#include <Platform/WorkPool.h>

#include <QtConcurrent/QtConcurrentMap>
#include <QtEndian>

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <exception>
#include <optional>

namespace Pelk {

namespace {

constexpr qint64 kSeeZip64 = 0xFFFFFFFFLL; // a 32-bit field at this value defers to ZIP64
constexpr qsizetype kBatchFiles = 256;
constexpr qint64 kBatchBytes = qint64(32) << 20;
constexpr qint64 kLargeFile = qint64(8) << 20; // streamed through the parallel deflater on its own
constexpr quint16 kMadeBy = 0x0314; // host 3 (Unix), version 2.0
constexpr quint16 kMadeByZip64 = 0x032D; // host 3 (Unix), version 4.5
constexpr quint16 kNeeded = 20;
constexpr quint16 kNeededZip64 = 45;
constexpr quint16 kUtf8Flag = 0x0800;
constexpr quint16 kZip64ExtraId = 0x0001;

struct Member
{
    QByteArray name;
    qint64 offset = 0;
    quint32 crc = 0;
    qint64 compressedSize = 0;
    qint64 uncompressedSize = 0;
    quint16 method = 8; // folders and links are stored
    quint32 externalAttributes = 0x81A40000u; // a file, 644
    // Its local header holds its sizes in a ZIP64 extra field: set before the data are written,
    // when they might not fit in 32 bits; the directory then gives them the same way.
    bool zip64Local = false;
    DosDateTime::Words when;
};

constexpr qsizetype kKeptBuffer = qsizetype(1) << 20; // a buffer past this goes back after use

// One small file being packed; its buffer is reused from batch to batch.
struct Packed
{
    const ArchiveEntryPlan *plan = nullptr;
    std::optional<ArchiveSourcePlace> place;
    QByteArray data;
    quint32 crc = 0;
    qint64 size = 0;
    std::exception_ptr error;

    // A buffer past a small size goes back, so that no slot keeps a large file's worth for good.
    void release()
    {
        place.reset();
        if (data.capacity() > kKeptBuffer)
            data = QByteArray();
    }
};

// What a pool thread reads small files into: one buffer per thread, not per slot of a batch,
// whose 256 buffers each faulted in new memory for every size they grew to.
QByteArray &threadReadBuffer()
{
    thread_local QByteArray buffer;
    return buffer;
}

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

void put64(QByteArray &out, quint64 v)
{
    char b[8];
    qToLittleEndian(v, b);
    out.append(b, 8);
}

[[noreturn]] void limitExceeded(const QString &what)
{
    throw ArchiveError::io(QStringLiteral("zip limit exceeded: ") + what);
}

ArchiveError changed(const ArchiveEntryPlan &plan)
{
    return ArchiveError::io(QStringLiteral("file changed while archived: ") + plan.shownPath());
}

void pack(Packed &packed)
{
    packed.error = nullptr;
    packed.data.truncate(0);
    QByteArray &buffer = threadReadBuffer();
    try {
        const QByteArrayView contents = ArchiveSourcePlanner::readFile(*packed.plan, *packed.place, buffer, kLargeFile * 2);
        packed.size = contents.size();
        packed.crc = Crc32::compute(contents);
        CompressionEngine::deflateSliceInto(contents, {}, true, packed.data);
    } catch (...) {
        packed.error = std::current_exception();
    }
    if (buffer.capacity() > kKeptBuffer)
        buffer = QByteArray();
}

// Which of a member's figures a header gives in its ZIP64 extra field (its own field then
// holds 0xFFFFFFFF). A local header gives both sizes or none; the directory whatever does not
// fit in 32 bits, and both sizes where the local header gave them, so that the two agree.
struct Zip64Fields
{
    bool uncompressed = false;
    bool compressed = false;
    bool offset = false;

    Zip64Fields(const Member &m, bool central)
        : uncompressed(m.zip64Local || (central && m.uncompressedSize >= kSeeZip64))
        , compressed(m.zip64Local || (central && m.compressedSize >= kSeeZip64))
        , offset(central && m.offset >= kSeeZip64)
    {
    }

    // The extra field itself, in the format's order; empty when no figure goes there.
    QByteArray extra(const Member &m) const
    {
        QByteArray figures;
        if (uncompressed)
            put64(figures, quint64(m.uncompressedSize));
        if (compressed)
            put64(figures, quint64(m.compressedSize));
        if (offset)
            put64(figures, quint64(m.offset));
        QByteArray block;
        if (figures.isEmpty())
            return block;
        put16(block, kZip64ExtraId);
        put16(block, quint16(figures.size()));
        return block + figures;
    }
};

void appendSizes(QByteArray &out, const Member &m, const Zip64Fields &zip64)
{
    put32(out, quint32(zip64.compressed ? kSeeZip64 : m.compressedSize));
    put32(out, quint32(zip64.uncompressed ? kSeeZip64 : m.uncompressedSize));
}

// The shared part of the local and central headers: version needed .. extra length.
void appendCommon(QByteArray &out, const Member &m, const Zip64Fields &zip64, qsizetype extraLength)
{
    put16(out, extraLength > 0 ? kNeededZip64 : kNeeded);
    put16(out, ArchiveNames::isUtf8(m.name) ? kUtf8Flag : 0);
    put16(out, m.method);
    put16(out, m.when.time);
    put16(out, m.when.date);
    put32(out, m.crc);
    appendSizes(out, m, zip64);
    put16(out, quint16(m.name.size()));
    put16(out, quint16(extraLength));
}

// The deflate stream of size bytes is never longer than this: stored blocks add 5 bytes in
// 65,535 and each 1 MiB slice of the parallel deflater a sync flush.
qint64 deflatedBound(qint64 size)
{
    return size + size / 1024 + 65536;
}

void appendCentralRecord(QByteArray &directory, const Member &m)
{
    const Zip64Fields zip64(m, true);
    const QByteArray extra = zip64.extra(m);
    put32(directory, 0x02014B50u);
    put16(directory, extra.isEmpty() ? kMadeBy : kMadeByZip64);
    appendCommon(directory, m, zip64, extra.size());
    put16(directory, 0); // comment length
    put16(directory, 0); // disk number
    put16(directory, 0); // internal attributes
    put32(directory, m.externalAttributes);
    put32(directory, quint32(zip64.offset ? kSeeZip64 : m.offset));
    directory.append(m.name);
    directory.append(extra);
}

// The end record, after the ZIP64 end record and its locator when a figure does not fit it
// (more than 65,535 members, a directory past 4 GiB); such a figure then holds its mark.
void appendEndRecords(QByteArray &out, qint64 count, qint64 directorySize, qint64 directoryOffset)
{
    const bool countFits = count < 0xFFFF;
    const bool sizeFits = directorySize < kSeeZip64;
    const bool offsetFits = directoryOffset < kSeeZip64;
    if (!countFits || !sizeFits || !offsetFits) {
        const qint64 recordOffset = directoryOffset + directorySize;
        put32(out, 0x06064B50u);
        put64(out, 44); // the record's size after this field
        put16(out, kMadeByZip64);
        put16(out, kNeededZip64);
        put32(out, 0); // this disk
        put32(out, 0); // the disk where the directory starts
        put64(out, quint64(count));
        put64(out, quint64(count));
        put64(out, quint64(directorySize));
        put64(out, quint64(directoryOffset));
        put32(out, 0x07064B50u);
        put32(out, 0); // the disk of the ZIP64 end record
        put64(out, quint64(recordOffset));
        put32(out, 1); // disks in all
    }
    put32(out, 0x06054B50u);
    put16(out, 0);
    put16(out, 0);
    put16(out, quint16(countFits ? count : 0xFFFF));
    put16(out, quint16(countFits ? count : 0xFFFF));
    put32(out, quint32(sizeFits ? directorySize : kSeeZip64));
    put32(out, quint32(offsetFits ? directoryOffset : kSeeZip64));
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
            m.crc = packed->crc;
            m.compressedSize = packed->data.size();
            m.uncompressedSize = packed->size;
            m.zip64Local = m.compressedSize >= kSeeZip64 || m.uncompressedSize >= kSeeZip64;
        }
        writeLocalHeader(m);
        if (packed)
            m_out.append(packed->data);
        m_members.push_back(std::move(m));
    }

    // A link, as Info-ZIP's "zip -y" stores it: its mode (S_IFLNK | 0777) in the upper half of
    // the external attributes, made by Unix, and its text as the member's stored data.
    void addLink(const ArchiveEntryPlan &plan)
    {
        Member m = begin(plan);
        m.method = 0;
        m.externalAttributes = 0xA1FF0000u;
        m.crc = Crc32::compute(plan.linkTarget);
        m.compressedSize = plan.linkTarget.size();
        m.uncompressedSize = plan.linkTarget.size();
        writeLocalHeader(m);
        m_out.append(plan.linkTarget);
        m_members.push_back(std::move(m));
    }

    // A large file: its header first, its data through the parallel deflater, then the
    // header's CRC-32 and sizes filled in. Whether the header gives its sizes in a ZIP64
    // extra field is decided before the data, from the file's size and deflate's worst case,
    // so that a file that deflates badly still fits what its header says.
    void addStreamed(const ArchiveEntryPlan &plan, const ArchiveSourcePlace &place)
    {
        Member m = begin(plan);
        ArchiveSourceFile file = ArchiveSourcePlanner::openFile(plan, place);
        const UniqueFd &fd = file.fd;
        const qint64 size = file.size;
        ReadCheck &check = file.check;
        m.zip64Local = deflatedBound(size) >= kSeeZip64;
        writeLocalHeader(m);
        ParallelDeflater deflater(m_out);
        const qint64 copied = check.wantsBytes()
            ? check.pass(fd.get(), size, [&deflater](QByteArrayView bytes) { deflater.append(bytes); })
            : deflater.appendFromFile(fd.get(), size, plan.shownPath());
        char probe;
        if (copied != size || ::read(fd.get(), &probe, 1) != 0 || !check.unchanged(fd.get()))
            throw changed(plan);
        const ParallelDeflater::Totals totals = deflater.finish();
        m.crc = totals.crc;
        m.compressedSize = qint64(totals.outputLength);
        m.uncompressedSize = size;
        if (!m.zip64Local && m.compressedSize >= kSeeZip64)
            limitExceeded(plan.shownPath()); // past the bound above: cannot happen
        QByteArray fixed;
        put32(fixed, m.crc);
        const Zip64Fields zip64(m, false);
        appendSizes(fixed, m, zip64);
        m_out.overwrite(m.offset + 14, fixed);
        if (m.zip64Local) {
            // The extra field's figures, after the name.
            const QByteArray extra = zip64.extra(m);
            m_out.overwrite(m.offset + 30 + m.name.size(), extra);
        }
        m_members.push_back(std::move(m));
    }

    void finish()
    {
        const qint64 directoryOffset = m_out.size();
        QByteArray directory;
        for (const Member &m : m_members)
            appendCentralRecord(directory, m);
        const qint64 directorySize = directory.size();
        appendEndRecords(directory, qint64(m_members.size()), directorySize, directoryOffset);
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
        m.offset = m_out.size();
        if (plan.isDirectory) {
            m.method = 0;
            m.externalAttributes = 0x41ED0010u; // a folder, 755, with the MS-DOS folder bit
        }
        m.when = m_dates(plan.modifiedDate.value_or(QDateTime::currentDateTimeUtc()));
        return m;
    }

    void writeLocalHeader(const Member &m)
    {
        const Zip64Fields zip64(m, false);
        const QByteArray extra = zip64.extra(m);
        QByteArray header;
        header.reserve(30 + m.name.size() + extra.size());
        put32(header, 0x04034B50u);
        appendCommon(header, m, zip64, extra.size());
        header.append(m.name);
        header.append(extra);
        m_out.append(header);
    }

    ArchiveOutputFile m_out;
    std::vector<Member> m_members;
    const DosDateTime::Encoder m_dates; // the time zone read once for the archive
};

} // namespace

QUrl ZipWriter::create(const QList<QUrl> &sources, const QUrl &destination, const CancellationToken &token,
                       const std::shared_ptr<PartialJournal> &journal)
{
    const QString destinationPath = FileOps::localPath(destination);
    const QList<ArchiveEntryPlan> plans = ArchiveSourcePlanner::buildEntries(sources, token);
    Writer writer(destinationPath, journal);
    std::vector<Packed> pool(static_cast<size_t>(kBatchFiles));
    ArchiveSourceFolders folders;
    qsizetype next = 0;
    while (next < plans.size()) {
        token.throwIfCancelled();
        const ArchiveEntryPlan &first = plans[next];
        if (first.holdsContents() && first.size >= kLargeFile) {
            writer.addStreamed(first, folders.placeOf(first));
            ++next;
            continue;
        }
        // A batch of folders, links and small files; the small files are packed side by side.
        std::vector<Packed *> batch;
        std::vector<qsizetype> order;
        qint64 bytes = 0;
        for (qsizetype i = next; i < plans.size() && batch.size() < pool.size() && bytes < kBatchBytes; ++i) {
            const ArchiveEntryPlan &plan = plans[i];
            if (plan.holdsContents() && plan.size >= kLargeFile)
                break;
            order.push_back(i);
            if (plan.holdsContents()) {
                bytes += plan.size;
                Packed &slot = pool[batch.size()];
                slot.plan = &plan;
                slot.place = folders.placeOf(plan);
                batch.push_back(&slot);
            }
        }
        const auto packSlot = [](Packed *slot) { pack(*slot); };
        WorkPool::handOverEach(batch);
        QtConcurrent::blockingMap(WorkPool::cpu(), batch, WorkPool::eachTakenOver<Packed *>(packSlot));
        WorkPool::takeOverEach(batch);
        size_t packedIndex = 0;
        for (qsizetype i : order) {
            const ArchiveEntryPlan &plan = plans[i];
            if (plan.isSymbolicLink)
                writer.addLink(plan);
            else
                writer.add(plan, plan.holdsContents() ? batch[packedIndex++] : nullptr);
        }
        for (Packed *slot : batch)
            slot->release();
        next = order.back() + 1;
    }
    writer.finish();
    return destination;
}

} // namespace Pelk
