#pragma once

#include "TrashRecord.h"

#include "Platform/JsonStoreWriter.h"
#include "Platform/PelkError.h"
#include "Platform/Trash.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QObject>
#include <QSet>
#include <QUuid>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <optional>

namespace Pelk {

// Why a logged item could not be put back. Each kind renders one fixed sentence.
class RecoverError : public PelkError
{
public:
    enum class Kind { parentMissing, collision, trashUnreadable, notInTrash };
    explicit RecoverError(Kind kind) : m_kind(kind) {}
    Kind kind() const { return m_kind; }
    QString message() const override { return sentence(m_kind); }
    static QString sentence(Kind kind);

private:
    Kind m_kind;
};

// The log of the items the application asked to move to the Trash, so that the trash history
// sheet can list them and put one back. It is kept in trash_log.json (pretty, sorted keys,
// oldest first) and holds at most maxRecords after every recording. Its callers record just
// before they ask for the move, so a record can exist for an item the Trash then refused.
// Main thread only; the file is written by its JsonStoreWriter and the disk work of a put-back
// runs on the I/O pool. A failed write is logged; the list stays in memory and the next change
// writes it whole.
class TrashLog : public QObject
{
    Q_OBJECT
public:
    static constexpr int maxRecords = 500;
    static TrashLog &shared();

    // storePath: the file; empty means trash_log.json in the application's data folder.
    explicit TrashLog(QString storePath = {}, QObject *parent = nullptr);

    const QList<TrashRecord> &records() const { return m_records; }
    const QString &storePath() const { return m_store.path(); }

    // One record per local URL, in order, then the oldest beyond maxRecords go, then a save
    // (also for an empty list).
    void record(const QList<QUrl> &urls);
    // One record per item the Trash took, as the move reported it (its size read before the
    // move, on the worker that moved it): an item that failed to move is never logged.
    void recordTrashed(const QList<TrashedItem> &items);
    // Puts the record's own item back at its original path, never replacing anything there:
    // the Trash entry of that exact path under the name its move gave it (a record of an older
    // log, without the name: the one of its size trashed closest to its recording), never
    // another version of the path. Gives the failure's sentence, or nothing on success (the
    // record is then gone from the log). A record already being put back, or no longer logged,
    // gives nothing and does nothing.
    QCoro::Task<std::optional<QString>> recover(TrashRecord record);
    void clear();
    // Waits until every change so far is on disk: for shutdown and tests only.
    void flush() { m_store.flush(); }

    // For tests: the trash folders searched (all real ones by default) and the clock.
    void setTrashFolders(std::function<QStringList()> folders) { m_trashFolders = std::move(folders); }
    void setClock(std::function<QDateTime()> clock) { m_clock = std::move(clock); }

    // The disk part of a put-back, for a worker thread. Throws RecoverError or FileSystemError.
    static void putBack(const TrashRecord &record, const QStringList &trashFolders);

Q_SIGNALS:
    void recordsChanged();

private:
    void load();
    void persist();
    void forget(const QUuid &id);

    JsonStoreWriter m_store;
    QList<TrashRecord> m_records;
    std::function<QStringList()> m_trashFolders;
    std::function<QDateTime()> m_clock;
    QSet<QUuid> m_recovering;
};

} // namespace Pelk
