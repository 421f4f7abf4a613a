#include "TarArchive.h"

#include "ArchiveError.h"
#include "ExtractionTarget.h"

#include <QSet>
#include <QStringDecoder>

#include <algorithm>

namespace Pelk {

namespace {

constexpr qint64 kBlock = 512;

bool isZeroBlock(QByteArrayView block)
{
    return std::all_of(block.begin(), block.end(), [](char c) { return c == 0; });
}

QString decodeUtf8(QByteArrayView bytes)
{
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8.decode(bytes);
    return utf8.hasError() ? QString() : text;
}

QString readCString(QByteArrayView block, qsizetype offset, qsizetype length)
{
    QByteArrayView field = block.sliced(offset, length);
    const qsizetype nul = field.indexOf('\0');
    return decodeUtf8(nul >= 0 ? field.first(nul) : field);
}

// What pax extended headers may set for the next member.
struct PaxOverrides
{
    std::optional<QString> path;
    std::optional<qint64> size;
    std::optional<qint64> mtime;
};

// Records of the form "LENGTH KEY=VALUE\n"; a malformed record ends the parse of the header.
PaxOverrides parsePax(QByteArrayView body)
{
    PaxOverrides pax;
    qsizetype at = 0;
    while (at < body.size()) {
        const qsizetype space = body.indexOf(' ', at);
        if (space < 0 || space - at > 18)
            break;
        bool ok = false;
        const qint64 length = body.sliced(at, space - at).toLongLong(&ok);
        if (!ok || length <= space - at + 1 || length > body.size() - at)
            break;
        const QByteArrayView record = body.sliced(space + 1, at + length - space - 1);
        at += length;
        const qsizetype equals = record.indexOf('=');
        if (equals < 0 || !record.endsWith('\n'))
            continue;
        const QByteArrayView key = record.first(equals);
        const QByteArrayView value = record.sliced(equals + 1, record.size() - equals - 2);
        if (key == "path") {
            pax.path = decodeUtf8(value);
        } else if (key == "size") {
            const qint64 size = value.toLongLong(&ok);
            if (ok && size >= 0)
                pax.size = size;
        } else if (key == "mtime") {
            const qsizetype dot = value.indexOf('.');
            const qint64 seconds = (dot >= 0 ? value.first(dot) : value).toLongLong(&ok);
            if (ok)
                pax.mtime = seconds;
        }
    }
    return pax;
}

std::optional<QDateTime> dateOf(qint64 seconds)
{
    // Dates far outside any calendar are as good as none.
    if (seconds == 0 || seconds < -(qint64(1) << 40) || seconds > (qint64(1) << 40))
        return std::nullopt;
    return QDateTime::fromSecsSinceEpoch(seconds, Qt::UTC);
}

} // namespace

quint64 TarArchive::readOctal(QByteArrayView block, qsizetype offset, qsizetype length)
{
    quint64 value = 0;
    for (char c : block.sliced(offset, length)) {
        if (c >= '0' && c <= '7')
            value = (value << 3) | quint64(c - '0'); // 12 bytes hold at most 36 bits
    }
    return value;
}

QList<TarArchive::TarRecord> TarArchive::parseInternal(QByteArrayView data)
{
    QList<TarRecord> records;
    std::optional<QString> longName;
    PaxOverrides pax;
    qint64 cursor = 0;
    while (data.size() - cursor >= kBlock) {
        const QByteArrayView block = data.sliced(cursor, kBlock);
        if (isZeroBlock(block)) {
            if (data.size() - cursor < 2 * kBlock || isZeroBlock(data.sliced(cursor + kBlock, kBlock)))
                break;
            cursor += kBlock;
            continue;
        }
        const QString name = readCString(block, 0, 100);
        const QString prefix = readCString(block, 345, 155);
        qint64 size = qint64(readOctal(block, 124, 12));
        qint64 mtime = qint64(readOctal(block, 136, 12));
        const char typeflag = block[156];
        QString path = prefix.isEmpty() ? name : prefix + QLatin1Char('/') + name;
        const bool isMeta = typeflag == 'L' || typeflag == 'x' || typeflag == 'g' || typeflag == 'K';
        if (!isMeta) {
            if (pax.path)
                path = *pax.path;
            if (longName)
                path = *longName;
            if (pax.size)
                size = *pax.size;
            if (pax.mtime)
                mtime = *pax.mtime;
            longName.reset();
            pax = {};
        }
        const qint64 bodyOffset = cursor + kBlock;
        if (size > data.size() - bodyOffset)
            throw ArchiveError::corruptedArchive(QStringLiteral("tar body overflow"));
        const QByteArrayView body = data.sliced(bodyOffset, size);
        cursor = bodyOffset + ((size + kBlock - 1) / kBlock) * kBlock;
        if (typeflag == 0 || typeflag == '0') {
            records.append({ArchiveEntry{path, size, false, dateOf(mtime)}, bodyOffset});
        } else if (typeflag == '5') {
            if (!path.endsWith(QLatin1Char('/')))
                path += QLatin1Char('/');
            records.append({ArchiveEntry{path, 0, true, dateOf(mtime)}, bodyOffset});
        } else if (typeflag == 'L') {
            const qsizetype nul = body.indexOf('\0');
            longName = decodeUtf8(nul >= 0 ? body.first(nul) : body);
        } else if (typeflag == 'x') {
            pax = parsePax(body);
        }
    }
    return records;
}

QList<ArchiveEntry> TarArchive::parseEntriesOnly(QByteArrayView data)
{
    QList<ArchiveEntry> entries;
    for (TarRecord &record : parseInternal(data))
        entries.append(std::move(record.entry));
    return entries;
}

QList<QUrl> TarArchive::extract(QByteArrayView data, const QString &destination,
                                const std::optional<QList<ArchiveEntry>> &entries, const ExtractOptions &options)
{
    const QList<TarRecord> records = parseInternal(data);
    QSet<QString> wanted;
    if (entries) {
        for (const ArchiveEntry &entry : *entries)
            wanted.insert(entry.path);
    }
    QList<const TarRecord *> chosen;
    QList<QStringList> targets;
    for (const TarRecord &record : records) {
        if (entries && !wanted.contains(record.entry.path))
            continue;
        targets.append(ExtractionTarget::safeComponents(record.entry.path));
        chosen.append(&record);
    }
    ExtractionTarget target(destination, options.replaceExisting);
    QList<QUrl> written;
    for (qsizetype i = 0; i < chosen.size(); ++i) {
        options.token.throwIfCancelled();
        const TarRecord &record = *chosen[i];
        if (record.entry.isDirectory) {
            target.makeFolder(targets[i], record.entry.path);
            continue;
        }
        const QByteArrayView body = data.sliced(record.bodyOffset, record.entry.size);
        written.append(QUrl::fromLocalFile(target.writeFile(targets[i], record.entry.path, body, record.entry.modifiedDate)));
    }
    return written;
}

} // namespace Pelk
