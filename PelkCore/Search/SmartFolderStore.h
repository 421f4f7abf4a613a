#pragma once

#include "SmartFolder.h"

#include "Platform/JsonFile.h"
#include "Platform/SerialQueue.h"

#include <QFuture>
#include <QList>
#include <QObject>
#include <QUuid>

#include <memory>
#include <optional>

namespace Pelk {

// Told after each change the store made to its list, on the store's strand: connect from the
// main thread and the signal arrives there (queued).
class SmartFolderStoreNotifier : public QObject
{
    Q_OBJECT
Q_SIGNALS:
    void foldersChanged();
};

// The user's smart folders, kept in smart-folders.json (an array, pretty, keys sorted, "/"
// escaped, upper-case UUIDs) in the application's data folder. A serialised service object:
// each operation runs whole on the store's strand; the file is read at the first operation and
// the in-memory list is the truth from then on. Every upsert and removal is announced through
// notifier(), so a list on screen can read all() again. Nothing else is reported: a missing
// file is an empty list, and failures to write leave the change in memory. A file that exists but cannot
// be read, or whose array does not decode as a whole, reads as an empty list and is moved
// aside to smart-folders.json.bad before the first write, so no saved search is lost.
//
// The list and its file are shared with the work on the strand, so a store may end while an
// operation still runs: the operation finishes on what it holds, and its write lands whole.
class SmartFolderStore
{
public:
    static SmartFolderStore &shared();
    static QString defaultStoragePath();

    // storagePath: the file; empty: defaultStoragePath(), found at the first operation.
    // Touches no file.
    explicit SmartFolderStore(const QString &storagePath = {});

    QString storagePath() const;
    SmartFolderStoreNotifier *notifier() const { return m_notifier.get(); }

    QFuture<QList<SmartFolder>> all();
    // Replaces the first folder with the same id in place, or appends; then writes.
    QFuture<void> upsert(SmartFolder folder);
    // Removes every folder with the id (maybe none); then writes, also when nothing changed.
    QFuture<void> remove(QUuid id);
    // Forgets the list, so that the next operation reads the file again.
    QFuture<void> resetCacheForTesting();

    // The file's array, for tests and tools.
    static QJsonArray encode(const QList<SmartFolder> &folders);
    // None when any entry fails to decode.
    static std::optional<QList<SmartFolder>> decode(const QJsonDocument &document);

private:
    // Touched only on the strand, but for the path, which is fixed at creation.
    struct State
    {
        QString storagePath;
        std::optional<JsonStoreFile> file;
        QList<SmartFolder> folders;
        bool loaded = false;

        JsonStoreFile &storeFile();
        void loadIfNeeded();
        void persist();
    };

    // Shared with the work on the strand, which may announce a change after the store ended;
    // the last owner hands it back to its own thread to be deleted.
    static void releaseNotifier(SmartFolderStoreNotifier *notifier);

    std::shared_ptr<SmartFolderStoreNotifier> m_notifier;
    SerialQueue m_queue;
    std::shared_ptr<State> m_state;
};

} // namespace Pelk
