#include "SmartFolderStore.h"

#include "Platform/FileSystemError.h"
#include "Platform/Paths.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>

namespace Pelk {

SmartFolderStore &SmartFolderStore::shared()
{
    static SmartFolderStore store;
    return store;
}

QString SmartFolderStore::defaultStoragePath()
{
    return Paths::dataFile(QStringLiteral("smart-folders.json"));
}

SmartFolderStore::SmartFolderStore(const QString &storagePath)
    : m_queue(QStringLiteral("pelk.search.smart-folders")), m_storagePath(storagePath)
{
}

QString SmartFolderStore::storagePath() const
{
    return m_storagePath.isEmpty() ? defaultStoragePath() : m_storagePath;
}

JsonStoreFile &SmartFolderStore::file()
{
    if (!m_file)
        m_file.emplace(storagePath());
    return *m_file;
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
        return std::nullopt;
    }
    return folders;
}

// Marked loaded first, so that a file that fails to read is not tried again in this run.
void SmartFolderStore::loadIfNeeded()
{
    if (m_loaded)
        return;
    m_loaded = true;
    m_folders.clear();
    const std::optional<QJsonDocument> document = file().load();
    if (!document)
        return;
    if (std::optional<QList<SmartFolder>> folders = decode(*document))
        m_folders = std::move(*folders);
    else
        file().markUnusable();
}

void SmartFolderStore::persist()
{
    QDir().mkpath(QFileInfo(file().path()).absolutePath());
    try {
        file().save(encode(m_folders), JsonWriteOptions{true, true});
    } catch (const FileSystemError &) {
        // Silent by design: the list in memory keeps the change and the next write retries.
    }
}

QFuture<QList<SmartFolder>> SmartFolderStore::all()
{
    return m_queue.run([this] {
        loadIfNeeded();
        return m_folders;
    });
}

QFuture<void> SmartFolderStore::upsert(SmartFolder folder)
{
    return m_queue.run([this, folder = std::move(folder)] {
        loadIfNeeded();
        const auto same = std::find_if(m_folders.begin(), m_folders.end(),
                                       [&folder](const SmartFolder &each) { return each.id == folder.id; });
        if (same != m_folders.end())
            *same = folder;
        else
            m_folders.push_back(folder);
        persist();
        Q_EMIT m_notifier->foldersChanged();
    });
}

QFuture<void> SmartFolderStore::remove(QUuid id)
{
    return m_queue.run([this, id] {
        loadIfNeeded();
        m_folders.removeIf([&id](const SmartFolder &each) { return each.id == id; });
        persist();
        Q_EMIT m_notifier->foldersChanged();
    });
}

QFuture<void> SmartFolderStore::resetCacheForTesting()
{
    return m_queue.run([this] {
        m_folders.clear();
        m_loaded = false;
    });
}

} // namespace Pelk
