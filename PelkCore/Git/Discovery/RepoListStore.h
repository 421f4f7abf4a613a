#pragma once

#include "RepoListEntries.h"

#include "Platform/JsonStoreWriter.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QList>
#include <QString>
#include <QUrl>

#include <optional>

namespace Pelk {

// The list kept in one repository list file (repos-manual.json, repos-hidden.json): a JSON
// array of {"url", <date key>} objects in list order, pretty, keys sorted, dates as ISO 8601 in
// UTC with whole seconds ("2025-03-01T10:20:30Z"). Every URL is kept in the folder form
// (RepoFolderURL), so an entry written without its trailing "/" names the same folder.
//
// The file is read once, when the store is made; a missing file is an empty list, and a file
// that cannot be read or decoded (not an array, an entry without its date, a date in another
// form) is an empty list too, and is set aside as NAME.bad before the first write over it, so
// what the user stored there is never lost. Every change rewrites the whole file, off the
// caller's thread (JsonStoreWriter); the list in memory keeps the change when a write fails.
// Main thread only.
class RepoListFile
{
public:
    struct Item
    {
        QUrl url;
        QDateTime date;
    };

    RepoListFile(const QString &path, QLatin1StringView dateKey);

    const QString &path() const { return m_writer.path(); }
    const QList<Item> &items() const { return m_items; }
    QList<QUrl> urls() const;
    bool contains(const QUrl &url) const;
    bool add(const QUrl &url, const QDateTime &date);
    void remove(const QUrl &url);
    void removeAll();
    // Blocks until the last change is on disk: shutdown and tests.
    void flush() { m_writer.flush(); }

    // The list's file text, or nothing when it does not decode.
    static std::optional<QList<Item>> decode(const QJsonDocument &document, QLatin1StringView dateKey);
    static QJsonArray encode(const QList<Item> &items, QLatin1StringView dateKey);

private:
    void persist();

    QLatin1StringView m_dateKey;
    JsonStoreWriter m_writer;
    QList<Item> m_items;
};

// The typed face of one list file, over ManualRepoEntry or HiddenRepoEntry.
template<typename Entry>
class RepoListStore
{
public:
    explicit RepoListStore(const QString &path) : m_file(path, Entry::dateKey) {}

    const QString &path() const { return m_file.path(); }
    QList<Entry> all() const
    {
        QList<Entry> entries;
        entries.reserve(m_file.items().size());
        for (const RepoListFile::Item &item : m_file.items())
            entries.append(Entry{item.url, item.date});
        return entries;
    }
    QList<QUrl> urls() const { return m_file.urls(); }
    bool contains(const QUrl &url) const { return m_file.contains(url); }
    // False (and nothing written) when an entry for the folder is there already.
    bool add(const Entry &entry) { return m_file.add(entry.id(), entry.date()); }
    // Writes the file also when nothing was removed.
    void remove(const QUrl &url) { m_file.remove(url); }
    void removeAll() { m_file.removeAll(); }
    void flush() { m_file.flush(); }

private:
    RepoListFile m_file;
};

} // namespace Pelk
