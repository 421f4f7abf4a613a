/*
 * Parses desktop entries and mimeapps.list files into a Snapshot, then answers lookups from that
 * snapshot without touching those files again. The constructor posts a job that places the folder
 * watches and does the first read. A relevant change marks the snapshot stale and posts another
 * such job, while Source::snapshot() also reads on demand. One mutex guards the current snapshot
 * and its stale mark, another the watch state, so a long read does not hold up the placing of
 * watches.
 */
#include "DesktopEntryCatalog.h"

#include "Platform/FileOps.h"
#include "Platform/InotifyHub.h"
#include "Platform/WorkPool.h"

#include <QDir>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QSet>

#include <algorithm>
#include <utility>

namespace Pelk {

namespace {

// At most this much of a desktop entry or mimeapps.list is read.
constexpr qint64 entryReadLimit = 1 << 20;

// The groups of an ini-style file (desktop entries, mimeapps.list) that `wanted` names, each
// key's first value.
QHash<QString, QHash<QString, QString>> readGroups(const QString &path, const QStringList &wanted)
{
    QHash<QString, QHash<QString, QString>> groups;
    QByteArray contents;
    try {
        // A file that cannot be read counts as an empty one: a missing mimeapps.list adds nothing,
        // and an unreadable entry fails parseEntry()'s Type test.
        contents = FileOps::readHead(path, entryReadLimit);
    } catch (const FileSystemError &) {
        return groups;
    }
    QHash<QString, QString> *group = nullptr;
    for (const QByteArray &raw : contents.split('\n')) {
        const QString line = QString::fromUtf8(raw).trimmed();
        if (line.startsWith(QLatin1Char('['))) {
            const QString name = line.mid(1, line.size() - 2);
            // The pointer goes into the hash, where a later insertion may move values, so each
            // header line sets it anew. An unwanted or unclosed header sets it to null, which
            // skips the lines up to the next header. A repeated header continues the same group.
            group = line.endsWith(QLatin1Char(']')) && wanted.contains(name) ? &groups[name] : nullptr;
            continue;
        }
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (!group || line.startsWith(QLatin1Char('#')) || eq <= 0)
            continue;
        const QString key = line.left(eq).trimmed();
        if (!group->contains(key))
            group->insert(key, line.mid(eq + 1).trimmed());
    }
    return groups;
}

std::optional<DesktopApplication> parseEntry(const QString &path, const QString &id)
{
    const QString groupName = QStringLiteral("Desktop Entry");
    const QHash<QString, QString> entry = readGroups(path, {groupName}).value(groupName);
    const auto isTrue = [&](const char *key) { return entry.value(QLatin1String(key)) == QLatin1String("true"); };
    // NoDisplay does not reject an entry: it stays available to byId() and as a file handler, and
    // only Snapshot::all() leaves it out.
    if (entry.value(QStringLiteral("Type")) != QLatin1String("Application") || isTrue("Hidden")
        || entry.value(QStringLiteral("Exec")).isEmpty()) {
        return std::nullopt;
    }
    DesktopApplication application;
    application.id = id;
    // The fallback applies only when the Name key is absent: "org.gnome.TextEditor.desktop" then
    // gives "org.gnome.TextEditor". An empty Name= stays empty.
    application.name = entry.value(QStringLiteral("Name"), QFileInfo(id).completeBaseName());
    application.exec = entry.value(QStringLiteral("Exec"));
    application.terminal = isTrue("Terminal");
    application.noDisplay = isTrue("NoDisplay");
    application.mimeTypes = entry.value(QStringLiteral("MimeType")).split(QLatin1Char(';'), Qt::SkipEmptyParts);
    return application;
}

QStringList mimeappsFiles()
{
    // The order is precedence: configuration folders come before application folders, and
    // defaultFor() takes the first listed id that is installed.
    QStringList files;
    for (const QString &folder : DesktopApplications::configFolders())
        files << folder + QStringLiteral("/mimeapps.list");
    for (const QString &folder : DesktopApplications::applicationFolders())
        files << folder + QStringLiteral("/mimeapps.list");
    return files;
}

// Appends rather than replaces, so files read earlier keep priority: "a.desktop" from one file and
// "b.desktop;c.desktop;" from the next give a, b, c. Repeated ids stay in the list.
void appendAssociations(QHash<QString, QStringList> &into, const QHash<QString, QString> &group)
{
    for (auto it = group.cbegin(); it != group.cend(); ++it)
        into[it.key()] << it.value().split(QLatin1Char(';'), Qt::SkipEmptyParts);
}

} // namespace

// --- The snapshot's questions ------------------------------------------------------------------

std::optional<DesktopApplication> DesktopEntryCatalog::Snapshot::byId(const QString &id) const
{
    const auto it = indexOfId.constFind(id);
    if (it == indexOfId.constEnd())
        return std::nullopt;
    return installed.at(*it);
}

QList<DesktopApplication> DesktopEntryCatalog::Snapshot::all() const
{
    QList<DesktopApplication> shown;
    for (const DesktopApplication &application : installed) {
        if (!application.noDisplay)
            shown << application;
    }
    // Stable, so applications whose names differ only in case keep their order in the installed
    // list.
    std::stable_sort(shown.begin(), shown.end(), [](const DesktopApplication &a, const DesktopApplication &b) {
        return a.name.compare(b.name, Qt::CaseInsensitive) < 0;
    });
    return shown;
}

std::optional<DesktopApplication> DesktopEntryCatalog::Snapshot::defaultFor(const QString &mimeType) const
{
    // An id that is not installed is passed over in favour of the next one. Only when none is left
    // does the choice fall to the first of allFor().
    for (const QString &id : defaults.value(mimeType)) {
        if (std::optional<DesktopApplication> application = byId(id))
            return application;
    }
    const QList<DesktopApplication> handlers = allFor(mimeType);
    if (handlers.isEmpty())
        return std::nullopt;
    return handlers.first();
}

QList<DesktopApplication> DesktopEntryCatalog::Snapshot::allFor(const QString &mimeType) const
{
    QStringList types{mimeType};
    types << QMimeDatabase().mimeTypeForName(mimeType).allAncestors();
    const QStringList removedIds = removed.value(mimeType);
    // Starting the set with the removed ids lets one test exclude both these and the duplicates.
    // Removals are looked up for the requested type alone, but also block handlers found through
    // its parents.
    QSet<QString> taken(removedIds.begin(), removedIds.end());
    QList<DesktopApplication> handlers;
    for (const QString &id : added.value(mimeType)) {
        if (taken.contains(id))
            continue;
        if (std::optional<DesktopApplication> application = byId(id)) {
            handlers << *application;
            taken.insert(id);
        }
    }
    // Types form the outer loop so that closeness outranks folder order: handlers of text/x-csrc
    // come before those known only for its parent text/plain.
    for (const QString &type : std::as_const(types)) {
        for (const DesktopApplication &application : installed) {
            if (!taken.contains(application.id) && application.mimeTypes.contains(type)) {
                handlers << application;
                taken.insert(application.id);
            }
        }
    }
    return handlers;
}

// --- Reading -------------------------------------------------------------------------------------

std::optional<DesktopApplication> DesktopEntryCatalog::entryAt(const QString &path)
{
    return parseEntry(path, QFileInfo(path).fileName());
}

QStringList DesktopEntryCatalog::watchedFolders()
{
    QStringList folders = DesktopApplications::applicationFolders();
    for (const QString &folder : DesktopApplications::configFolders()) {
        if (!folders.contains(folder))
            folders << folder;
    }
    return folders;
}

DesktopEntryCatalog::Snapshot DesktopEntryCatalog::read()
{
    Snapshot snapshot;
    snapshot.folders = watchedFolders();
    for (const QString &folder : DesktopApplications::applicationFolders()) {
        QDir dir(folder);
        const QStringList names = dir.entryList({QStringLiteral("*.desktop")}, QDir::Files, QDir::Name);
        for (const QString &name : names) {
            // The first folder holding a file name decides that id, even if its entry was
            // rejected, so the order of applicationFolders() is the precedence.
            if (snapshot.indexOfId.contains(name))
                continue;
            if (std::optional<DesktopApplication> application = parseEntry(dir.filePath(name), name)) {
                // The size before the append is the new entry's index: the first accepted
                // application gets 0, the next 1.
                snapshot.indexOfId.insert(name, snapshot.installed.size());
                snapshot.installed << *application;
            } else {
                snapshot.indexOfId.insert(name, -1); // hidden by a user's entry of the same id all the same
            }
        }
    }
    // The -1 marks matter only while folders are scanned. They must go before the snapshot is
    // used, since byId() passes the index straight to installed.at().
    snapshot.indexOfId.removeIf([](const QHash<QString, qsizetype>::iterator it) { return *it < 0; });
    const QString defaultsGroup = QStringLiteral("Default Applications");
    const QString addedGroup = QStringLiteral("Added Associations");
    const QString removedGroup = QStringLiteral("Removed Associations");
    for (const QString &file : mimeappsFiles()) {
        const auto groups = readGroups(file, {defaultsGroup, addedGroup, removedGroup});
        appendAssociations(snapshot.defaults, groups.value(defaultsGroup));
        appendAssociations(snapshot.added, groups.value(addedGroup));
        appendAssociations(snapshot.removed, groups.value(removedGroup));
    }
    return snapshot;
}

DesktopEntryCatalog::SnapshotPtr DesktopEntryCatalog::Source::snapshot()
{
    // Held across the whole read, so simultaneous callers share one read. A change arriving
    // meanwhile waits in changed() and sets the stale mark afterwards, instead of having it
    // cleared here.
    std::lock_guard lock(m_mutex);
    // Read again after a change, and when the folders are others (the environment changed).
    if (!m_current || m_stale || m_current->folders != watchedFolders()) {
        m_current = std::make_shared<const Snapshot>(read());
        m_stale = false;
        ++m_reads;
    }
    return m_current;
}

quint64 DesktopEntryCatalog::Source::readCount() const
{
    std::lock_guard lock(m_mutex);
    return m_reads;
}

// Called on the hub's thread: only marks and posts.
void DesktopEntryCatalog::Source::changed()
{
    {
        std::lock_guard lock(m_mutex);
        m_stale = true;
    }
    // The captured pointer keeps the source alive until the job ends. After a burst of changes, a
    // job that finds the snapshot already fresh does not read again.
    WorkPool::run(WorkPool::io(), [self = shared_from_this()] {
        self->watch(); // an applications folder may have appeared
        self->snapshot();
    });
}

// Each folder read, or for one that is missing the folder it would appear in; only the
// entries a read looks at count.
void DesktopEntryCatalog::Source::watch()
{
    QStringList folders;
    for (const QString &folder : watchedFolders()) {
        // If "/usr/local/share/applications" is missing, "/usr/local/share" is watched instead. A
        // folder whose parent is missing too gets no watch.
        const QString place = QFileInfo(folder).isDir() ? folder : QFileInfo(folder).absolutePath();
        if (!folders.contains(place) && QFileInfo(place).isDir())
            folders << place;
    }
    std::lock_guard lock(m_watchMutex);
    // The stop mark keeps a job still queued at shutdown from subscribing again. A subscription of
    // 0 means none is held.
    if (m_stopped || (folders == m_watched && m_subscription != 0))
        return;
    InotifyHub &hub = InotifyHub::shared();
    if (m_subscription != 0)
        hub.unsubscribe(m_subscription);
    m_watched = folders;
    InotifyHub::SubscribeOptions options;
    options.share = InotifyHub::Share::listings;
    // The folder case reports a missing "applications" folder being created in its watched parent,
    // after which changed() runs watch() again to move the watch onto it.
    options.relevant = [](QByteArrayView name, bool isFolder) {
        return name.endsWith(".desktop") || name == "mimeapps.list" || (isFolder && name == "applications");
    };
    // A weak pointer, so that the subscription does not keep the source alive; a late delivery
    // then does nothing.
    const std::weak_ptr<Source> weak = weak_from_this();
    m_subscription = hub.subscribeFolders(folders, [weak] {
        if (const std::shared_ptr<Source> self = weak.lock())
            self->changed();
    }, options).id;
}

void DesktopEntryCatalog::Source::stopWatching()
{
    // changed() takes only the other mutex on the hub's thread and leaves watch() to a worker, so
    // a delivery under way never waits for this lock.
    std::lock_guard lock(m_watchMutex);
    m_stopped = true;
    if (m_subscription != 0)
        InotifyHub::shared().unsubscribe(std::exchange(m_subscription, 0));
}

// --- The catalog -------------------------------------------------------------------------------

DesktopEntryCatalog::DesktopEntryCatalog(QObject *parent) : QObject(parent), m_source(std::make_shared<Source>())
{
    // The first read and the watches, ahead of the first menu.
    WorkPool::run(WorkPool::io(), [source = m_source] {
        // Watching comes first: a change between the two steps marks the snapshot stale, while in
        // the reverse order it would go unnoticed.
        source->watch();
        source->snapshot();
    });
}

DesktopEntryCatalog::~DesktopEntryCatalog()
{
    // Jobs may still hold the source after this, so it can outlive the catalog, but without a
    // watch.
    m_source->stopWatching();
}

} // namespace Pelk
