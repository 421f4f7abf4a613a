#include "TrashLog.h"

#include "Platform/PathNames.h"
#include "Platform/FileNameCodec.h"
#include "Platform/DesktopTerms.h"

#include "Platform/FileSystemError.h"
#include "Platform/Logging.h"
#include "Platform/Paths.h"
#include "Platform/PoolAwaiter.h"
#include "Platform/Trash.h"
#include "Platform/WorkPool.h"

#include <QCoro/QCoroFuture>
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QPointer>

#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <limits>

namespace Pelk {

QString RecoverError::sentence(Kind kind)
{
    switch (kind) {
    case Kind::parentMissing:
        return QStringLiteral("The original folder no longer exists.");
    case Kind::collision:
        return QStringLiteral("Something else now lives at that path. Move it first, then retry.");
    case Kind::trashUnreadable:
        // Named for the other desktop's Trash and settings; the desktop terms give ours.
        return DesktopTerms::text(
            QStringLiteral("Couldn't read ~/.Trash. Grant Pelk Full Disk Access in System Settings → Privacy."));
    case Kind::notInTrash:
        return QStringLiteral("The item isn't in Trash anymore — it may have been emptied or removed manually.");
    }
    return {};
}

TrashLog::TrashLog(QString storePath, QObject *parent)
    : QObject(parent),
      m_store(storePath.isEmpty() ? Paths::dataFile(QStringLiteral("trash_log.json")) : std::move(storePath), lcSettings),
      m_trashFolders([] { return Trash::trashFolders(); }),
      m_clock([] { return QDateTime::currentDateTimeUtc(); })
{
    QDir().mkpath(QFileInfo(m_store.path()).absolutePath());
    load();
}

void TrashLog::load()
{
    const std::optional<QJsonDocument> document = m_store.load();
    if (!document)
        return;
    if (!document->isArray()) {
        m_store.markUnusable();
        return;
    }
    QList<TrashRecord> loaded;
    const QJsonArray array = document->array();
    for (const QJsonValue &value : array) {
        const std::optional<TrashRecord> record = value.isObject() ? TrashRecord::fromJson(value.toObject()) : std::nullopt;
        if (!record) {
            // One bad object makes the whole file unusable; it is kept aside before the next save.
            m_store.markUnusable();
            return;
        }
        loaded << *record;
    }
    m_records = loaded; // exactly as stored: not trimmed, not compared with the Trash
}

void TrashLog::persist()
{
    QJsonArray array;
    for (const TrashRecord &record : std::as_const(m_records))
        array.append(record.toJson());
    // A failed write is logged there; the list stays in memory and the next save writes it.
    m_store.saveLater(array);
}

void TrashLog::record(const QList<QUrl> &urls)
{
    for (const QUrl &url : urls) {
        if (!url.isLocalFile())
            continue;
        TrashRecord record;
        record.id = QUuid::createUuid();
        record.originalPath = FileNameCodec::localPath(url);
        record.displayName = FileNameCodec::display(PathNames::lastComponent(record.originalPath));
        record.trashedAt = m_clock();
        struct stat st {};
        if (::lstat(FileNameCodec::encode(record.originalPath).constData(), &st) == 0 && !S_ISDIR(st.st_mode))
            record.sizeBytes = qint64(st.st_size);
        m_records << record;
    }
    if (m_records.size() > maxRecords)
        m_records.erase(m_records.begin(), m_records.begin() + (m_records.size() - maxRecords));
    Q_EMIT recordsChanged();
    persist();
}

void TrashLog::recordTrashed(const QList<TrashedItem> &items)
{
    for (const TrashedItem &item : items) {
        TrashRecord record;
        record.id = QUuid::createUuid();
        record.originalPath = item.originalPath;
        record.displayName = FileNameCodec::display(PathNames::lastComponent(item.originalPath));
        record.trashedAt = m_clock();
        record.sizeBytes = item.size;
        record.trashedPath = item.trashedPath;
        m_records << record;
    }
    if (m_records.size() > maxRecords)
        m_records.erase(m_records.begin(), m_records.begin() + (m_records.size() - maxRecords));
    Q_EMIT recordsChanged();
    persist();
}

void TrashLog::clear()
{
    m_records.clear();
    Q_EMIT recordsChanged();
    persist();
}

void TrashLog::forget(const QUuid &id)
{
    m_records.removeIf([&id](const TrashRecord &record) { return record.id == id; });
    Q_EMIT recordsChanged();
    persist();
}

namespace {

// How far a Trash entry's deletion date lies from the moment a record was made; an entry
// without a readable date lies farthest.
qint64 distance(const TrashEntry &entry, const TrashRecord &record)
{
    if (!entry.deletionDate.isValid())
        return std::numeric_limits<qint64>::max();
    return std::abs(entry.deletionDate.msecsTo(record.trashedAt));
}

// The item in the Trash that a record describes, among those trashed from its path: the one
// under the name its move gave it, or, for a record that lacks the name (an older log, or one
// made before its move), the one of its size trashed closest to the moment it was recorded.
// Never another version of the path when the record names its own.
std::optional<TrashEntry> entryFor(const TrashRecord &record, const QList<TrashEntry> &entries)
{
    if (record.trashedPath) {
        const QString name = PathNames::lastComponent(*record.trashedPath);
        for (const TrashEntry &entry : entries) {
            if (entry.name == name && entry.size == record.sizeBytes)
                return entry;
        }
        return std::nullopt;
    }
    std::optional<TrashEntry> found;
    for (const TrashEntry &entry : entries) {
        if (entry.size == record.sizeBytes && (!found || distance(entry, record) < distance(*found, record)))
            found = entry;
    }
    return found;
}

} // namespace

void TrashLog::putBack(const TrashRecord &record, const QStringList &trashFolders)
{
    // The paths go to the system as the bytes they stand for: a name that is not UTF-8 too.
    const QString original = QDir::cleanPath(record.originalPath);
    struct stat st {};
    if (::stat(FileNameCodec::encode(QFileInfo(original).absolutePath()).constData(), &st) != 0)
        throw RecoverError(RecoverError::Kind::parentMissing);
    if (::lstat(FileNameCodec::encode(original).constData(), &st) == 0)
        throw RecoverError(RecoverError::Kind::collision);
    QList<TrashEntry> entries;
    try {
        entries = Trash::entriesOf(trashFolders, original);
    } catch (const FileSystemError &) {
        throw RecoverError(RecoverError::Kind::trashUnreadable);
    }
    const std::optional<TrashEntry> entry = entryFor(record, entries);
    if (!entry)
        throw RecoverError(RecoverError::Kind::notInTrash);
    // A no-replace rename: an item that appeared at the path meanwhile stays, and this fails.
    Trash::restore(entry->infoPath);
}

QCoro::Task<std::optional<QString>> TrashLog::recover(TrashRecord record)
{
    // A second click while the first put-back runs, or after it took the record: the first
    // one's outcome is the answer, so this one has nothing to report.
    const bool logged = std::ranges::any_of(m_records, [&record](const TrashRecord &r) { return r.id == record.id; });
    if (m_recovering.contains(record.id) || !logged)
        co_return std::nullopt;
    m_recovering.insert(record.id);
    QPointer<TrashLog> self(this);
    QFuture<std::optional<QString>> work = WorkPool::run(WorkPool::io(), [record, folders = m_trashFolders]() -> std::optional<QString> {
        try {
            putBack(record, folders());
        } catch (const PelkError &error) {
            return error.message();
        }
        return std::nullopt;
    });
    const std::optional<QString> failure = co_await WorkPool::joining(work);
    if (!self)
        co_return failure;
    self->m_recovering.remove(record.id);
    if (!failure)
        self->forget(record.id);
    co_return failure;
}

} // namespace Pelk
