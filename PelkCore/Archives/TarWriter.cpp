#include "TarWriter.h"

#include "ArchiveError.h"
#include "ArchiveNames.h"

#include <Platform/FileSystemError.h>
#include <Platform/ReadCheck.h>
#include <Platform/UniqueFd.h>

#include <QFile>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include <algorithm>
#include <cstring>

namespace Pelk {

namespace {

constexpr qsizetype kBlock = 512;
constexpr qsizetype kChunk = qsizetype(1) << 20;
constexpr qint64 kSmallFile = qint64(256) << 10; // read whole, not copied in the kernel
constexpr quint64 kElevenDigits = 077777777777ULL; // the largest value of an 11-digit field

void writeString(char *header, QByteArrayView text, qsizetype offset, qsizetype length)
{
    if (!text.isEmpty()) // an empty view may have no data pointer at all
        std::memcpy(header + offset, text.data(), size_t(std::min(text.size(), length)));
}

void writeOctal(char *header, quint64 value, qsizetype offset, qsizetype length)
{
    char *field = header + offset;
    for (qsizetype i = length - 2; i >= 0; --i) {
        field[i] = char('0' + (value & 7));
        value >>= 3;
    }
    field[length - 1] = 0;
}

} // namespace

std::pair<QByteArray, QByteArray> TarWriter::splitName(const QByteArray &bytes)
{
    const qsizetype n = bytes.size();
    if (n <= 100)
        return {bytes, {}};
    if (n >= 256)
        throw ArchiveError::io(QStringLiteral("tar entry name too long: ") + ArchiveNames::display(bytes));
    // The "/" furthest along that leaves 1 to 100 bytes after it and at most 154 before it.
    for (qsizetype i = std::min<qsizetype>(154, n - 2); i >= 1; --i) {
        if (bytes[i] == '/' && n - i - 1 <= 100)
            return {bytes.mid(i + 1), bytes.left(i)};
    }
    throw ArchiveError::io(QStringLiteral("tar entry name cannot be split: ") + ArchiveNames::display(bytes));
}

namespace {

// What one header block says.
struct HeaderFields
{
    QByteArrayView name;
    QByteArrayView prefix;
    quint64 mode = 0;
    quint64 size = 0;
    quint64 mtime = 0;
    char type = '0';
    QByteArrayView linkName; // the first 100 bytes are stored
};

// Writes the header block at `header` (kBlock bytes).
void writeBlock(const HeaderFields &fields, char *header)
{
    std::memset(header, 0, size_t(kBlock));
    writeString(header, fields.name, 0, 100);
    writeOctal(header, fields.mode, 100, 8);
    writeOctal(header, 0, 108, 8);
    writeOctal(header, 0, 116, 8);
    writeOctal(header, fields.size, 124, 12);
    writeOctal(header, fields.mtime, 136, 12);
    std::memset(header + 148, ' ', 8);
    header[156] = fields.type;
    writeString(header, fields.linkName, 157, 100);
    std::memcpy(header + 257, "ustar", 6);
    std::memcpy(header + 263, "00", 2);
    writeString(header, fields.prefix, 345, 155);
    unsigned sum = 0;
    for (qsizetype i = 0; i < kBlock; ++i)
        sum += quint8(header[i]);
    std::snprintf(header + 148, 7, "%06o", sum & 0777777);
    header[154] = 0;
    header[155] = ' ';
}

QByteArray block(const HeaderFields &fields)
{
    QByteArray block(kBlock, Qt::Uninitialized);
    writeBlock(fields, block.data());
    return block;
}

// Writes the 512-byte header of a member whose contents are size bytes long at `header`.
void writeHeader(const ArchiveEntryPlan &plan, qint64 size, char *header)
{
    const auto [name, prefix] = TarWriter::splitName(plan.archivePath);
    if (quint64(size) > kElevenDigits)
        throw ArchiveError::io(QStringLiteral("tar entry too large: ") + ArchiveNames::display(plan.archivePath));
    const qint64 seconds = plan.modifiedDate.value_or(QDateTime::currentDateTimeUtc()).toSecsSinceEpoch();
    HeaderFields fields;
    fields.name = name;
    fields.prefix = prefix;
    // Before 1970 has no value in the field; past its largest value, the largest is kept.
    fields.mtime = seconds < 0 ? 0 : std::min<quint64>(quint64(seconds), kElevenDigits);
    if (plan.isDirectory) {
        fields.mode = 0755;
        fields.type = '5';
    } else if (plan.isSymbolicLink) {
        fields.mode = 0777;
        fields.type = '2';
        fields.linkName = plan.linkTarget;
    } else {
        fields.mode = 0644;
        fields.size = quint64(size);
    }
    writeBlock(fields, header);
}

QByteArray headerBlock(const ArchiveEntryPlan &plan, qint64 size)
{
    QByteArray block(kBlock, Qt::Uninitialized);
    writeHeader(plan, size, block.data());
    return block;
}

qint64 padded(qint64 size)
{
    return (size + kBlock - 1) / kBlock * kBlock;
}

void pad(qint64 size, ArchiveSink &out)
{
    static const char zeros[kBlock] = {};
    const qint64 padding = (kBlock - size % kBlock) % kBlock;
    out.append(QByteArrayView(zeros, padding));
}

// A link member. A text past the 100 bytes of the linkname field goes before it in a GNU
// long-link member ("K"), which GNU tar, bsdtar and Python's tarfile read as bytes whatever
// the headers' magic says; the field then holds its first 100 bytes, as GNU tar writes it.
void writeLinkRecord(const ArchiveEntryPlan &plan, ArchiveSink &out)
{
    const QByteArray header = headerBlock(plan, 0); // a name that does not fit fails first
    if (plan.linkTarget.size() > 100) {
        const QByteArray text = plan.linkTarget + '\0';
        HeaderFields longLink;
        longLink.name = "././@LongLink";
        longLink.size = quint64(text.size());
        longLink.type = 'K';
        out.append(block(longLink));
        out.append(text);
        pad(text.size(), out);
    }
    out.append(header);
}

// Streams one file member: the header from the size fstat gives, then the contents.
void writeFileRecord(const ArchiveEntryPlan &plan, const ArchiveSourcePlace &place, ArchiveSink &out, QByteArray &buffer)
{
    ArchiveSourceFile file = ArchiveSourcePlanner::openFile(plan, place);
    const int fd = file.fd.get();
    const qint64 size = file.size;
    const auto changed = [&plan] { return ArchiveError::io(QStringLiteral("file changed while archived: ") + plan.shownPath()); };
    if (size < kSmallFile) {
        // Read whole, straight into the sink's buffer behind room for its header where the
        // sink has one (else into ours, then appended): its last read, a byte past its size,
        // shows that it did not grow.
        char *room = out.room(kBlock + padded(size + 1));
        const QByteArrayView contents = room ? ArchiveSourcePlanner::readOpenedInto(file, plan, room + kBlock)
                                             : ArchiveSourcePlanner::readOpened(file, plan, buffer);
        if (contents.size() != size)
            throw changed();
        if (room) {
            writeHeader(plan, size, room);
            std::memset(room + kBlock + size, 0, size_t(padded(size) - size));
            out.claim(kBlock + padded(size));
        } else {
            out.append(headerBlock(plan, size));
            out.append(contents);
            pad(size, out);
        }
        return;
    }
    const QString shown = plan.shownPath();
    ReadCheck &check = file.check;
    out.append(headerBlock(plan, size));
    const qint64 copied = check.wantsBytes() ? check.pass(fd, size, [&out](QByteArrayView bytes) { out.append(bytes); })
                                             : out.appendFromFile(fd, size, shown);
    if (copied >= 0) {
        char probe;
        if (copied != size || ::read(fd, &probe, 1) != 0 || !check.unchanged(fd))
            throw changed();
        pad(size, out);
        return;
    }
    if (buffer.size() < kChunk)
        buffer.resize(kChunk);
    qint64 done = 0;
    for (;;) {
        const ssize_t n = ::read(fd, buffer.data(), size_t(kChunk));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            throw FileSystemError::fromErrno(shown, FileSystemError::Operation::Read);
        if (n == 0 || done + n > size) {
            if (n != 0 || done != size || !check.unchanged(fd))
                throw changed();
            break;
        }
        out.append(QByteArrayView(buffer.constData(), n));
        done += n;
    }
    pad(size, out);
}

} // namespace

void TarWriter::writeRecord(const ArchiveEntryPlan &plan, QByteArrayView contents, ArchiveSink &out)
{
    if (plan.isSymbolicLink) {
        writeLinkRecord(plan, out);
        return;
    }
    out.append(headerBlock(plan, contents.size()));
    if (plan.isDirectory)
        return;
    out.append(contents);
    pad(contents.size(), out);
}

void TarWriter::write(const QList<QUrl> &sources, ArchiveSink &out, const CancellationToken &token)
{
    const QList<ArchiveEntryPlan> plans = ArchiveSourcePlanner::buildEntries(sources, token);
    QByteArray buffer;
    ArchiveSourceFolders folders;
    for (const ArchiveEntryPlan &plan : plans) {
        token.throwIfCancelled();
        if (plan.holdsContents())
            writeFileRecord(plan, folders.placeOf(plan), out, buffer);
        else
            writeRecord(plan, {}, out);
    }
    static const char zeros[2 * kBlock] = {};
    out.append(QByteArrayView(zeros, 2 * kBlock));
}

QByteArray TarWriter::encode(const QList<QUrl> &sources, const CancellationToken &token)
{
    MemorySink out;
    write(sources, out, token);
    return out.data();
}

} // namespace Pelk
