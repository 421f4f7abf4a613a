/*
 * Keeps the list of smart folders in memory and mirrors it to a JSON file. The public operations
 * queue lambdas on one serial queue; each lambda holds the shared State, so it does not depend on
 * the store object. Reads and edits call loadIfNeeded() first, then edits change the list, persist
 * it and emit foldersChanged(), in that order.
 */
#include "SmartFolderStore.h"

#include "Platform/FileSystemError.h"
#include "Platform/Paths.h"
#include "Services/CoreServices.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QThread>

namespace Pelk {

SmartFolderStore &SmartFolderStore::shared()
{
    return CoreServices::current().smartFolders();
}

QString SmartFolderStore::defaultStoragePath()
{
    return Paths::dataFile(QStringLiteral("smart-folders.json"));
}

// The notifier belongs to the thread that constructs the store, and releaseNotifier() has it
// deleted there.
SmartFolderStore::SmartFolderStore(const QString &storagePath)
    : m_notifier(new SmartFolderStoreNotifier, &SmartFolderStore::releaseNotifier),
      m_queue(QStringLiteral("pelk.search.smart-folders")), m_state(std::make_shared<State>())
{
    m_state->storagePath = storagePath;
}

void SmartFolderStore::releaseNotifier(SmartFolderStoreNotifier *notifier)
{
    // A queued connection may still be delivering to the notifier's own thread, so it is
    // deleted there; the strand's last reference must not delete it under that delivery.
    if (notifier->thread() == QThread::currentThread())
        delete notifier;
    else
        notifier->deleteLater();
}

QString SmartFolderStore::storagePath() const
{
    return m_state->storagePath.isEmpty() ? defaultStoragePath() : m_state->storagePath;
}

JsonStoreFile &SmartFolderStore::State::storeFile()
{
    // Made on first use and then kept, so what markUnusable() notes is still known to the save
    // that follows.
    if (!file)
        file.emplace(storagePath.isEmpty() ? defaultStoragePath() : storagePath);
    return *file;
}

QJsonArray SmartFolderStore::encode(const QList<SmartFolder> &folders)
{
    QJsonArray array;
    for (const SmartFolder &folder : folders)
        array.push_back(folder.toJson());
    return array;
}

std::optional<QList<SmartFolder>> SmartFolderStore::decode(const QJsonDocument &document)
{
    if (!document.isArray())
        return std::nullopt;
    QList<SmartFolder> folders;
    try {
        for (const QJsonValue &value : document.array())
            folders.push_back(SmartFolder::fromJson(value));
    } catch (const SearchQueryError &) {
        // One bad entry refuses the whole array: two good folders and a broken third give none,
        // not two. A shortened list would otherwise be written over the file by the next edit.
        return std::nullopt;
    }
    return folders;
}

// Marked loaded first, so that a file that fails to read is not tried again in this run.
void SmartFolderStore::State::loadIfNeeded()
{
    if (loaded)
        return;
    loaded = true;
    folders.clear();
    const std::optional<QJsonDocument> document = storeFile().load();
    // Nothing loaded leaves the list empty; only a document that loads but does not decode is
    // marked here.
    if (!document)
        return;
    if (std::optional<QList<SmartFolder>> decoded = decode(*document))
        folders = std::move(*decoded);
    else
        storeFile().markUnusable();
}

void SmartFolderStore::State::persist()
{
    QDir().mkpath(QFileInfo(storeFile().path()).absolutePath());
    try {
        storeFile().save(encode(folders), JsonWriteOptions{true, true});
    } catch (const FileSystemError &) {
        // Silent by design: the list in memory keeps the change and the next write retries.
    }
}

QFuture<QList<SmartFolder>> SmartFolderStore::all()
{
    return m_queue.run([state = m_state] {
        state->loadIfNeeded();
        // The caller gets its own list value, which later edits on the strand do not alter.
        return state->folders;
    });
}

QFuture<void> SmartFolderStore::upsert(SmartFolder folder)
{
    return m_queue.run([state = m_state, notifier = m_notifier, folder = std::move(folder)] {
        state->loadIfNeeded();
        const auto same = std::find_if(state->folders.begin(), state->folders.end(),
                                       [&folder](const SmartFolder &each) { return each.id == folder.id; });
        if (same != state->folders.end())
            *same = folder;
        else
            state->folders.push_back(folder);
        // The change is announced even when the write fails, since memory already holds it. A
        // listener that calls all() is queued behind this operation and so sees the new list.
        state->persist();
        Q_EMIT notifier->foldersChanged();
    });
}

QFuture<void> SmartFolderStore::remove(QUuid id)
{
    return m_queue.run([state = m_state, notifier = m_notifier, id] {
        state->loadIfNeeded();
        state->folders.removeIf([&id](const SmartFolder &each) { return each.id == id; });
        state->persist();
        Q_EMIT notifier->foldersChanged();
    });
}

QFuture<void> SmartFolderStore::resetCacheForTesting()
{
    return m_queue.run([state = m_state] {
        // Only the list is dropped; the store file object stays. A change whose write failed is
        // lost here, as memory held its only copy.
        state->folders.clear();
        state->loaded = false;
    });
}

} // namespace Pelk
