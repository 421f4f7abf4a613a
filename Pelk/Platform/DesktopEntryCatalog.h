#pragma once

#include "Platform/DesktopApplications.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <memory>
#include <mutex>
#include <optional>

namespace Pelk {

// The installed applications (the desktop entries of $XDG_DATA_HOME and $XDG_DATA_DIRS) and
// the MIME associations (the mimeapps.list files), read once, off the main thread, and again
// only after their folders changed (the inotify hub watches them) or the folders themselves
// are others. Readers get an immutable snapshot: the menus ask it as often as they like, and
// nothing but a change costs a read.
class DesktopEntryCatalog : public QObject
{
    Q_OBJECT
public:
    // What the files said when they were read. Any thread.
    struct Snapshot
    {
        QStringList folders;                    // the folders read, the watched set
        QList<DesktopApplication> installed;     // by id, a user's entry hiding the system's
        QHash<QString, qsizetype> indexOfId;
        QHash<QString, QStringList> defaults;    // by MIME type, in the files' order
        QHash<QString, QStringList> added;
        QHash<QString, QStringList> removed;

        std::optional<DesktopApplication> byId(const QString &id) const;
        // Every application with a shown entry, by name.
        QList<DesktopApplication> all() const;
        // The desktop's default for the type: its mimeapps.list choice, else the first that handles it.
        std::optional<DesktopApplication> defaultFor(const QString &mimeType) const;
        // Every application that handles the type (its parents' handlers after its own), the
        // added associations first, the removed ones left out, each once.
        QList<DesktopApplication> allFor(const QString &mimeType) const;
    };
    using SnapshotPtr = std::shared_ptr<const Snapshot>;

    // The current snapshot, shared by whoever holds it (a pool's work keeps it alive past the
    // catalog). Any thread but the main one: a read may be due.
    class Source : public std::enable_shared_from_this<Source>
    {
    public:
        SnapshotPtr snapshot();
        quint64 readCount() const;
        // Watches the folders read (again when the set changed): a change marks the snapshot
        // stale and reads it again ahead on the I/O pool. Blocks briefly: workers only.
        void watch();
        // No watch is placed any more; a delivery under way has returned.
        void stopWatching();

    private:
        void changed();

        mutable std::mutex m_mutex;
        SnapshotPtr m_current;
        bool m_stale = true;
        quint64 m_reads = 0;
        std::mutex m_watchMutex;
        QStringList m_watched;
        quint64 m_subscription = 0;
        bool m_stopped = false;
    };

    static DesktopEntryCatalog &shared();

    // Starts the first read on the I/O pool and watches the folders read.
    explicit DesktopEntryCatalog(QObject *parent = nullptr);
    ~DesktopEntryCatalog() override;

    const std::shared_ptr<Source> &source() const { return m_source; }
    // How many times the files were read so far.
    quint64 readCount() const { return m_source->readCount(); }

    // Reads every entry and association now, on the calling thread.
    static Snapshot read();
    // The application one desktop entry file describes (its id the file's name), as a read
    // takes it: none for an entry that is no application, is hidden or has no Exec line.
    static std::optional<DesktopApplication> entryAt(const QString &path);
    // The folders a read looks at: the application folders and the configuration folders of
    // mimeapps.list.
    static QStringList watchedFolders();

private:
    std::shared_ptr<Source> m_source;
};

} // namespace Pelk
