#pragma once

#include "JsonFile.h"
#include "WorkPool.h"

#include <QFuture>
#include <QJsonDocument>
#include <QJsonValue>
#include <QLoggingCategory>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace Pelk {

class SerialQueue;

// The one way a store's JSON file is written: off the caller's thread, on a serial queue of its
// own, so that a change never waits for the disk. It owns the store's JsonStoreFile (the ".bad"
// rule: a file that could not be read is moved aside before the first write over it).
//
// saveLater() coalesces: only the newest value posted is written, and an older value never lands
// after a newer one, so a burst of changes costs one write. A failed write is logged in the
// store's category with the file's path and told to the store's failure notice when it set one
// (settings do, for the window's banner); the next saveLater() writes the whole value again. Destroying the writer waits for its pending write, so a store that ends
// right after a change still leaves it on disk.
//
// load() and markUnusable() may be called from any thread; saveLater() too.
class JsonStoreWriter
{
public:
    using Category = const QLoggingCategory &(*)();

    // maxBytes: the largest file load() reads (see JsonStoreFile).
    explicit JsonStoreWriter(QString path, Category category, QThreadPool *pool = WorkPool::io(),
                             qint64 maxBytes = JsonStoreFile::defaultMaxBytes);
    ~JsonStoreWriter();
    JsonStoreWriter(const JsonStoreWriter &) = delete;
    JsonStoreWriter &operator=(const JsonStoreWriter &) = delete;

    const QString &path() const { return m_path; }

    // Reads the file now, on the calling thread (a store reads it once when it is made); see
    // JsonStoreFile::load. A write in progress ends first; one still queued is not waited for.
    std::optional<QJsonDocument> load();
    // What the file was found to be by load(): missing, unreadable, loaded.
    JsonStoreFile::State state();
    // The parsed content was unusable: keep the file aside before the next write.
    void markUnusable();

    // Called on the writer's queue with the error's sentence whenever a saveLater() or
    // removeLater() fails. Set it before the first write.
    void setFailureNotice(std::function<void(const QString &reason)> notice);

    // Writes value soon, on the writer's queue, replacing any value not yet written.
    void saveLater(const QJsonValue &value, const JsonWriteOptions &options = {});
    // Writes value on the writer's queue, after what is posted before, and gives the outcome:
    // the future carries the write's error (FileSystemError). For a store whose caller must
    // learn that its change did not reach the disk.
    QFuture<void> save(const QJsonValue &value, const JsonWriteOptions &options = {});
    // Removes the file soon, in the same order as the writes (a value not yet written is
    // dropped; one saved later writes the file again). See JsonStoreFile::remove.
    void removeLater();

    // Blocks until everything posted so far is on disk (or has failed and been logged). For
    // shutdown and tests only: the services flush at exit; the UI thread never waits on it
    // otherwise.
    void flush();

private:
    struct State;
    static void writePending(const std::shared_ptr<State> &state);

    QString m_path;
    std::shared_ptr<State> m_state;
    std::unique_ptr<SerialQueue> m_queue;
};

} // namespace Pelk
