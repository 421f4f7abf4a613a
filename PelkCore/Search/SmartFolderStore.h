#pragma once

#include "SmartFolder.h"

#include "Platform/JsonFile.h"
#include "Platform/SerialQueue.h"

#include <QFuture>
#include <QList>
#include <QUuid>

namespace Pelk {

// The user's smart folders, kept in smart-folders.json (an array, pretty, keys sorted, "/"
// escaped, upper-case UUIDs) in the application's data folder. A serialised service object:
// each operation runs whole on the store's strand; the file is read at the first operation and
// the in-memory list is the truth from then on. Nothing is reported: a missing file is an
// empty list, and failures to write leave the change in memory. A file that exists but cannot
// be read, or whose array does not decode as a whole, reads as an empty list and is moved
// aside to smart-folders.json.bad before the first write, so no saved search is lost.
class SmartFolderStore
{
public:
    static SmartFolderStore &shared();
    static QString defaultStoragePath();

    // storagePath: the file; empty: defaultStoragePath(), found at the first operation.
    // Touches no file.
    explicit SmartFolderStore(const QString &storagePath = {});

    QString storagePath() const;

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
    JsonStoreFile &file();
    void loadIfNeeded();
    void persist();

    SerialQueue m_queue;
    QString m_storagePath;
    std::optional<JsonStoreFile> m_file;
    QList<SmartFolder> m_folders;
    bool m_loaded = false;
};

} // namespace Pelk
