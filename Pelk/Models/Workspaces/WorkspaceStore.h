#pragma once

#include "WorkspaceSnapshot.h"

#include "Platform/JsonStoreWriter.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QList>
#include <QObject>
#include <QUuid>

#include <functional>

namespace Pelk {

class AppState;

// The saved workspaces, in creation order, kept in workspaces.json in the application's data
// folder (a pretty JSON array, keys sorted, "/" escaped as the first writer of the format did).
// The file is read once when the store is made and rewritten whole after every change; a file
// that cannot be read leaves the list empty and is kept aside (workspaces.json.bad) before the
// first write. Its JsonStoreWriter writes off the main thread; failures are logged and
// otherwise ignored: the list keeps the change. Main thread only.
class WorkspaceStore : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QList<Pelk::WorkspaceSnapshot> snapshots READ snapshots NOTIFY snapshotsChanged)
public:
    using Clock = std::function<QDateTime()>;

    static WorkspaceStore &shared();
    static QString defaultStorePath(); // <data folder>/workspaces.json

    // clock gives "now" for savedAt (tests pass their own).
    explicit WorkspaceStore(const QString &storePath = {}, Clock clock = {}, QObject *parent = nullptr);

    const QList<WorkspaceSnapshot> &snapshots() const { return m_snapshots; }
    const QString &storePath() const { return m_file.path(); }

    // Saves the window's layout under the trimmed name: over the first workspace of that
    // name (same id and place, new contents and time) or as a new one at the end. A name that
    // trims to nothing saves nothing.
    void save(const QString &name, const AppState &app);
    // Sets the pane count (the entries clamped to 1..4) and the inspector, then moves each
    // pane's active tab to the first saved folder that still exists and opens the others as
    // new tabs; a pane none of whose folders exists is left alone. Existence is looked up on
    // the I/O pool; the window changes when the task ends.
    QCoro::Task<> restore(WorkspaceSnapshot snapshot, AppState &app);
    void deleteWorkspace(const QUuid &id);
    // Waits until every change so far is on disk: for shutdown and tests only.
    void flush() { m_file.flush(); }

    // The newest first; equal times keep the list's order.
    static QList<WorkspaceSnapshot> newestFirst(QList<WorkspaceSnapshot> snapshots);
    // "2 panes · saved 5 min. ago".
    static QString summary(const WorkspaceSnapshot &snapshot, const QDateTime &now);

    static QList<WorkspaceSnapshot::PaneSnapshot> paneSnapshots(const AppState &app);

Q_SIGNALS:
    void snapshotsChanged();

private:
    void load();
    void persist();

    JsonStoreWriter m_file;
    Clock m_clock;
    QList<WorkspaceSnapshot> m_snapshots;
};

} // namespace Pelk

Q_DECLARE_METATYPE(Pelk::WorkspaceSnapshot)
