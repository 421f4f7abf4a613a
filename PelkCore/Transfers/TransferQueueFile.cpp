#include "TransferQueueFile.h"

#include "TransferPaths.h"

#include "Platform/FileNameCodec.h"
#include "Platform/JsonFile.h"
#include "Platform/PelkError.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>


namespace Pelk {

// The file holds as many jobs as the queue has (a paste of 40,000 items writes about 10 MB),
// and it is read on the queue's strand, never on the main thread: no bound on its size.
TransferQueueFile::TransferQueueFile(QString path) : m_path(path), m_store(std::move(path), JsonStoreFile::unbounded) {}

QJsonArray TransferQueueFile::encode(const QList<TransferJob> &jobs)
{
    QJsonArray records;
    for (const TransferJob &job : jobs) {
        // Running jobs are kept too: should the process die mid-copy, they come back (their
        // partial output is removed at the next start) instead of vanishing without a word.
        if (!job.status.isLive())
            continue;
        QJsonObject record;
        record.insert(QStringLiteral("id"), JsonFile::uuidText(job.id));
        record.insert(QStringLiteral("kind"), rawValue(job.kind));
        record.insert(QStringLiteral("source"), job.source.toString(QUrl::FullyEncoded));
        record.insert(QStringLiteral("destination"), job.destination.toString(QUrl::FullyEncoded));
        if (job.conflictPolicy)
            record.insert(QStringLiteral("conflictPolicy"), rawValue(*job.conflictPolicy));
        if (job.bytesTotal)
            record.insert(QStringLiteral("bytesTotal"), double(*job.bytesTotal));
        // A job whose run has begun (running, or paused during its run) is taken up where its
        // phase says. A phase the file cannot name (read from an older file) is left out, so
        // the job reads back as it came.
        if (job.interrupted || job.startedAt) {
            record.insert(QStringLiteral("interrupted"), true);
            if (job.phase != TransferPhase::unknown)
                record.insert(QStringLiteral("phase"), rawValue(job.phase));
        }
        records.push_back(record);
    }
    return records;
}

static std::optional<QString> requiredString(const QJsonObject &record, const char *key)
{
    const QJsonValue value = record.value(QLatin1String(key));
    if (!value.isString())
        return std::nullopt;
    return value.toString();
}

static std::optional<QUrl> decodeUrl(const QJsonObject &record, const char *key)
{
    const auto text = requiredString(record, key);
    if (!text)
        return std::nullopt;
    const QUrl url(*text, QUrl::StrictMode);
    if (!url.isValid() || url.isRelative())
        return std::nullopt;
    return url;
}

static std::optional<TransferJob> decodeRecord(const QJsonValue &value)
{
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject record = value.toObject();
    const auto idText = requiredString(record, "id");
    const auto kindText = requiredString(record, "kind");
    const auto source = decodeUrl(record, "source");
    const auto destination = decodeUrl(record, "destination");
    if (!idText || !kindText || !source || !destination)
        return std::nullopt;
    const QUuid id = QUuid::fromString(*idText);
    const auto kind = transferKindFromRawValue(*kindText);
    if (id.isNull() || idText->size() != 36 || !kind)
        return std::nullopt;

    TransferJob job;
    job.id = id;
    job.kind = *kind;
    job.source = *source;
    job.destination = *destination;
    const QJsonValue policy = record.value(QLatin1String("conflictPolicy"));
    if (!policy.isNull() && !policy.isUndefined()) {
        job.conflictPolicy = policy.isString() ? conflictPolicyFromRawValue(policy.toString()) : std::nullopt;
        if (!job.conflictPolicy)
            return std::nullopt;
    }
    const QJsonValue total = record.value(QLatin1String("bytesTotal"));
    if (!total.isNull() && !total.isUndefined()) {
        const std::optional<qint64> number = JsonFile::wholeNumber(total);
        if (!number)
            return std::nullopt;
        job.bytesTotal = *number;
    }
    // Absent from files written before runs were kept.
    const QJsonValue interrupted = record.value(QLatin1String("interrupted"));
    if (!interrupted.isNull() && !interrupted.isUndefined()) {
        if (!interrupted.isBool())
            return std::nullopt;
        job.interrupted = interrupted.toBool();
    }
    // Files written before phases were kept name none: an interrupted move there may have
    // committed its copy, which must then never be replaced.
    const QJsonValue phase = record.value(QLatin1String("phase"));
    if (!phase.isNull() && !phase.isUndefined()) {
        if (!phase.isString())
            return std::nullopt;
        job.phase = transferPhaseFromRawValue(phase.toString());
    } else {
        job.phase = job.interrupted ? TransferPhase::unknown : TransferPhase::copying;
    }
    return job;
}

std::optional<QList<TransferJob>> TransferQueueFile::decode(const QJsonDocument &document)
{
    if (!document.isArray())
        return std::nullopt;
    QList<TransferJob> jobs;
    for (const QJsonValue &value : document.array()) {
        auto job = decodeRecord(value);
        if (!job)
            return std::nullopt;
        jobs.push_back(std::move(*job));
    }
    return jobs;
}

QList<TransferJob> TransferQueueFile::load()
{
    const auto document = m_store.load();
    const auto decoded = document ? decode(*document) : std::nullopt;
    if (document && !decoded)
        m_store.markUnusable();
    if (!decoded) {
        // Kept aside at once, and said: the jobs it held, moves under way among them, do not
        // come back, and the user must learn so now, not at the queue's next write.
        try {
            m_store.setAsideIfUnreadable();
        } catch (const PelkError &) {
            // Left in place; the next write moves it aside before writing.
        }
        return {};
    }
    QList<TransferJob> kept;
    for (const TransferJob &job : *decoded) {
        // A job whose source vanished while the program was not running is dropped; a URL that
        // is not a local file names no source this queue could reach. A link is a source of its
        // own, whether its target exists or not.
        if (job.source.isLocalFile() && TransferPaths::itemStat(FileNameCodec::localPath(job.source))) {
            kept.push_back(job);
            kept.back().restored = true;
        }
    }
    return kept;
}

bool TransferQueueFile::save(const QList<TransferJob> &jobs)
{
    QJsonArray records = encode(jobs);
    if (m_lastWritten && *m_lastWritten == records)
        return true;
    QDir().mkpath(QFileInfo(m_path).path());
    try {
        m_store.save(records, JsonWriteOptions{.pretty = false, .escapeSlashes = true});
        m_lastWritten = std::move(records);
        return true;
    } catch (const PelkError &) {
        return false;
    }
}

} // namespace Pelk
