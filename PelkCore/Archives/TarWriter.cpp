#include "TarWriter.h"

#include "ArchiveError.h"
#include "ArchiveOutputFile.h"

#include <algorithm>
#include <cstring>

namespace Pelk {

namespace {

constexpr qsizetype kBlock = 512;
constexpr quint64 kElevenDigits = 077777777777ULL; // the largest value of an 11-digit field

void writeString(char *header, QByteArrayView text, qsizetype offset, qsizetype length)
{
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

std::pair<QByteArray, QByteArray> TarWriter::splitName(const QString &path)
{
    const QByteArray bytes = path.toUtf8();
    const qsizetype n = bytes.size();
    if (n <= 100)
        return {bytes, {}};
    if (n >= 256)
        throw ArchiveError::io(QStringLiteral("tar entry name too long: ") + path);
    // The "/" furthest along that leaves 1 to 100 bytes after it and at most 154 before it.
    for (qsizetype i = std::min<qsizetype>(154, n - 2); i >= 1; --i) {
        if (bytes[i] == '/' && n - i - 1 <= 100)
            return {bytes.mid(i + 1), bytes.left(i)};
    }
    throw ArchiveError::io(QStringLiteral("tar entry name cannot be split: ") + path);
}

void TarWriter::writeRecord(const ArchiveEntryPlan &plan, const QByteArray &contents, QByteArray &out)
{
    const auto [name, prefix] = splitName(plan.archivePath);
    if (quint64(contents.size()) > kElevenDigits)
        throw ArchiveError::io(QStringLiteral("tar entry too large: ") + plan.archivePath);
    const qint64 seconds = plan.modifiedDate.value_or(QDateTime::currentDateTimeUtc()).toSecsSinceEpoch();
    // Before 1970 has no value in the field; past its largest value, the largest is kept.
    const quint64 mtime = seconds < 0 ? 0 : std::min<quint64>(quint64(seconds), kElevenDigits);

    const qsizetype start = out.size();
    out.resize(start + kBlock, '\0');
    char *header = out.data() + start;
    writeString(header, name, 0, 100);
    writeOctal(header, plan.isDirectory ? 0755 : 0644, 100, 8);
    writeOctal(header, 0, 108, 8);
    writeOctal(header, 0, 116, 8);
    writeOctal(header, plan.isDirectory ? 0 : quint64(contents.size()), 124, 12);
    writeOctal(header, mtime, 136, 12);
    std::memset(header + 148, ' ', 8);
    header[156] = plan.isDirectory ? '5' : '0';
    std::memcpy(header + 257, "ustar", 6);
    std::memcpy(header + 263, "00", 2);
    writeString(header, prefix, 345, 155);
    unsigned sum = 0;
    for (qsizetype i = 0; i < kBlock; ++i)
        sum += quint8(header[i]);
    std::snprintf(header + 148, 7, "%06o", sum & 0777777);
    header[154] = 0;
    header[155] = ' ';
    if (plan.isDirectory)
        return;
    out.append(contents);
    const qsizetype padding = (kBlock - contents.size() % kBlock) % kBlock;
    out.append(padding, '\0');
}

QByteArray TarWriter::encode(const QList<QUrl> &sources, const CancellationToken &token)
{
    const QList<ArchiveEntryPlan> plans = ArchiveSourcePlanner::buildEntries(sources, token);
    qint64 planned = 2 * kBlock;
    for (const ArchiveEntryPlan &plan : plans)
        planned += kBlock + (plan.size + kBlock - 1) / kBlock * kBlock;
    QByteArray out;
    out.reserve(qsizetype(std::min<qint64>(planned, qint64(1) << 34)));
    for (const ArchiveEntryPlan &plan : plans) {
        token.throwIfCancelled();
        writeRecord(plan, plan.isDirectory ? QByteArray() : ArchiveOutputFile::readWholeFile(plan.sourcePath), out);
    }
    out.append(2 * kBlock, '\0');
    return out;
}

} // namespace Pelk
