/*
 * Turns a window's panes into a saved layout and back, and keeps the list of layouts in step with
 * a JSON file. The constructor fills the list from the file. Saving and deleting change the list
 * in memory first, then queue the whole list for writing, then send snapshotsChanged, so a
 * listener sees the finished list. Restoring goes the other way and leaves the list alone: it
 * looks on the I/O pool for saved paths that still exist, then comes back to change the window.
 */
#include "WorkspaceStore.h"

#include "Models/AppState/AppState.h"
#include "Models/AppState/LocalURL.h"
#include "Models/AppState/PaneState.h"
#include "Models/AppState/TabState.h"
#include "Platform/FileNameCodec.h"
#include "Platform/Logging.h"
#include "Platform/Paths.h"
#include "Platform/PoolAwaiter.h"
#include "Platform/WorkPool.h"

#include <QCoro/QCoroFuture>
#include <QJsonArray>
#include <QPointer>

#include <sys/stat.h>

#include <algorithm>
#include <exception>

namespace Pelk {

namespace {

// lstat does not follow a last symbolic link, so a dangling link still counts as something, and so
// does a plain file. The path goes through the codec so that names that are not UTF-8 reach the
// system with their own bytes.
bool somethingAt(const QString &path)
{
    struct stat st {};
    return ::lstat(FileNameCodec::encode(path).constData(), &st) == 0;
}

// For each pane entry, the saved paths that still name something, in saved order.
QList<QStringList> existingPaths(const QList<WorkspaceSnapshot::PaneSnapshot> &panes)
{
    // One list goes in per pane, even an empty one: restore uses the same index for this result
    // and for the saved panes, so skipping a pane would shift all later ones.
    QList<QStringList> kept;
    for (const WorkspaceSnapshot::PaneSnapshot &pane : panes) {
        QStringList paths;
        for (const QString &path : pane.tabPaths) {
            // A relative path would be looked up from the process's working directory, so it is
            // dropped without a lookup.
            if (path.startsWith(QLatin1Char('/')) && somethingAt(path))
                paths << path;
        }
        kept << paths;
    }
    return kept;
}

// The same accented letter can be one code point or a letter plus a combining mark; composing both
// names first makes the two spellings equal. Case still counts.
bool sameName(const QString &a, const QString &b)
{
    return a.normalized(QString::NormalizationForm_C) == b.normalized(QString::NormalizationForm_C);
}

// Whole units, rounded down: 59 gives "59 sec. ago", 90 gives "1 min. ago", 29 days give "4 wk.
// ago" and 364 days "12 mo. ago". A negative age, from a save time later than now, gives "in 5
// min." for -300.
QString relativeTime(qint64 seconds)
{
    const bool future = seconds < 0;
    const qint64 span = future ? -seconds : seconds;
    QString amount;
    if (span < 60)
        amount = QStringLiteral("%1 sec.").arg(span);
    else if (span < 3600)
        amount = QStringLiteral("%1 min.").arg(span / 60);
    else if (span < 86400)
        amount = QStringLiteral("%1 hr.").arg(span / 3600);
    else if (span < 7 * 86400)
        amount = span / 86400 == 1 ? QStringLiteral("1 day") : QStringLiteral("%1 days").arg(span / 86400);
    else if (span < 30 * 86400)
        amount = QStringLiteral("%1 wk.").arg(span / (7 * 86400));
    else if (span < 365 * 86400)
        amount = QStringLiteral("%1 mo.").arg(span / (30 * 86400));
    else
        amount = QStringLiteral("%1 yr.").arg(span / (365 * 86400));
    return future ? QStringLiteral("in ") + amount : amount + QStringLiteral(" ago");
}

} // namespace

QString WorkspaceStore::defaultStorePath()
{
    return Paths::dataFile(QStringLiteral("workspaces.json"));
}

WorkspaceStore::WorkspaceStore(const QString &storePath, Clock clock, QObject *parent)
    : QObject(parent)
    , m_file(storePath.isEmpty() ? defaultStorePath() : storePath, lcSettings)
    , m_clock(clock ? std::move(clock) : Clock([] { return QDateTime::currentDateTimeUtc(); }))
{
    load();
}

// A file that does not hold an array of complete workspaces gives an empty list; its text is
// kept aside before anything is written over it.
void WorkspaceStore::load()
{
    const std::optional<QJsonDocument> document = m_file.load();
    if (!document)
        return;
    if (!document->isArray()) {
        m_file.markUnusable();
        return;
    }
    // Entries gather in a separate list that replaces m_snapshots only after the last one parsed,
    // so one bad entry leaves the store empty, not half filled.
    QList<WorkspaceSnapshot> loaded;
    for (const QJsonValue &value : document->array()) {
        const std::optional<WorkspaceSnapshot> snapshot = WorkspaceSnapshot::fromJson(value);
        if (!snapshot) {
            m_file.markUnusable();
            return;
        }
        loaded << *snapshot;
    }
    m_snapshots = loaded;
}

void WorkspaceStore::persist()
{
    QJsonArray array;
    for (const WorkspaceSnapshot &snapshot : std::as_const(m_snapshots))
        array.append(snapshot.toJson());
    m_file.saveLater(array, JsonWriteOptions{.pretty = true, .escapeSlashes = true});
}

QList<WorkspaceSnapshot::PaneSnapshot> WorkspaceStore::paneSnapshots(const AppState &app)
{
    QList<WorkspaceSnapshot::PaneSnapshot> panes;
    for (const PaneState *pane : app.panes()) {
        WorkspaceSnapshot::PaneSnapshot saved;
        for (qsizetype i = 0; i < pane->tabs().size(); ++i) {
            const TabState *tab = pane->tabs().at(i);
            // A remote tab keeps only its remote path, as a local tab keeps its folder's (bytes
            // and all: the file-name codec's form, which restoring reads back).
            QString path = tab->url().isLocalFile() ? FileNameCodec::localPath(tab->url()) : tab->url().path(QUrl::FullyDecoded);
            // "/srv/data/" is saved as "/srv/data", while the root "/" keeps its only character.
            if (path.size() > 1 && path.endsWith(QLatin1Char('/')))
                path.chop(1);
            saved.tabPaths << (path.isEmpty() ? QStringLiteral("/") : path);
            // When no tab matches the active id, the index stays 0, the first tab.
            if (tab->id() == pane->activeTabID() && saved.activeIndex == 0)
                saved.activeIndex = i;
        }
        saved.viewStyleRaw = rawValue(pane->viewStyle());
        panes << saved;
    }
    return panes;
}

void WorkspaceStore::save(const QString &name, const AppState &app)
{
    const QList<WorkspaceSnapshot::PaneSnapshot> panes = paneSnapshots(app);
    const QString trimmed = name.trimmed();
    if (trimmed.isEmpty())
        return;
    const double now = JsonFile::toReferenceSeconds(m_clock());
    // A match is overwritten in place and keeps its id and its stored name, even when the new name
    // is spelled with other code points.
    const auto existing = std::find_if(m_snapshots.begin(), m_snapshots.end(),
                                       [&trimmed](const WorkspaceSnapshot &s) { return sameName(s.name, trimmed); });
    if (existing != m_snapshots.end()) {
        existing->panes = panes;
        existing->inspectorVisible = app.inspectorVisible();
        existing->savedAt = now;
    } else {
        m_snapshots.push_back(WorkspaceSnapshot{QUuid::createUuid(), trimmed, panes, app.inspectorVisible(), now});
    }
    persist();
    Q_EMIT snapshotsChanged();
}

// The snapshot is taken by value because the coroutine outlives the call: it is still read after
// the wait, when the caller's own copy may be gone.
QCoro::Task<> WorkspaceStore::restore(WorkspaceSnapshot snapshot, AppState &app)
{
    // The window can be closed while the lookup runs. The guarded pointer then turns null and the
    // coroutine ends without touching it, which the plain reference could not tell.
    QPointer<AppState> window(&app);
    // A layout with no panes still gives 1, and one with six gives 4; the entries past the fourth
    // are cut off below.
    const int target = static_cast<int>(std::clamp<qsizetype>(snapshot.panes.size(), 1, 4));
    const QList<WorkspaceSnapshot::PaneSnapshot> entries = snapshot.panes.mid(0, target);
    QFuture<QList<QStringList>> looking = WorkPool::run(WorkPool::io(), [entries] { return existingPaths(entries); });
    const QList<QStringList> kept = co_await WorkPool::joining(looking);
    if (!window)
        co_return;
    window->setPaneCount(target);
    window->setInspectorVisible(snapshot.inspectorVisible);
    // A snapshot without panes has target 1 but an empty kept list, so both sizes bound the index.
    for (qsizetype i = 0; i < kept.size() && i < window->panes().size(); ++i) {
        if (kept.at(i).isEmpty())
            continue;
        PaneState *pane = window->panes().at(i);
        pane->activeTab()->navigate(LocalURL::fromPath(kept.at(i).first()));
        for (qsizetype t = 1; t < kept.at(i).size(); ++t)
            pane->newTab(LocalURL::fromPath(kept.at(i).at(t)));
        const qint64 last = pane->tabs().size() - 1;
        // Fewer tabs may be open than were saved: a saved index of 3 with two tabs becomes 1, so
        // the lookup below stays in range.
        const qint64 index = std::clamp<qint64>(entries.at(i).activeIndex, 0, last);
        pane->setActiveTabID(pane->tabs().at(index)->id());
    }
}

void WorkspaceStore::deleteWorkspace(const QUuid &id)
{
    // An unknown id removes nothing, yet the file is still queued for writing and the signal sent.
    m_snapshots.removeIf([&id](const WorkspaceSnapshot &snapshot) { return snapshot.id == id; });
    persist();
    Q_EMIT snapshotsChanged();
}

QList<WorkspaceSnapshot> WorkspaceStore::newestFirst(QList<WorkspaceSnapshot> snapshots)
{
    // The list came by value, so sorting it leaves the store's creation order as it was.
    std::stable_sort(snapshots.begin(), snapshots.end(),
                     [](const WorkspaceSnapshot &a, const WorkspaceSnapshot &b) { return a.savedAt > b.savedAt; });
    return snapshots;
}

QString WorkspaceStore::summary(const WorkspaceSnapshot &snapshot, const QDateTime &now)
{
    const qsizetype count = snapshot.panes.size();
    // savedAt carries a fraction, so the age is rounded to whole seconds before a unit is chosen:
    // 59.6 becomes 60 and reads "1 min. ago".
    const qint64 age = qRound64(JsonFile::toReferenceSeconds(now) - snapshot.savedAt);
    return QStringLiteral("%1 pane%2 \u00b7 saved %3")
        .arg(count)
        .arg(count == 1 ? QString() : QStringLiteral("s"))
        .arg(relativeTime(age));
}

} // namespace Pelk
