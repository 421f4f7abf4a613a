#pragma once

#include "WorkspaceDetection/WorkspaceDetection.h"

#include <QCoro/QCoroTask>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QUrl>

#include <optional>

namespace Pelk {

class ActiveTabTracker;
class AppState;
class GitStatusCache;
class PaneContainerView;
class PaneState;

// What the command palette's rows say about the current folder, kept up to date while the
// palette shows: the project root around it and the repository of the active list.
//
// The project root is looked for off the main thread (a walk up to 32 folders could hang on a
// dead mount), when the facts are made and again whenever the active tab's folder changes;
// until the walk answers there is none. The repository is the active list's git status cache's,
// already known: no git runs for it. changed() tells of every change, also of the active
// pane's pinned workspace root.
class PaletteFolderFacts : public QObject
{
    Q_OBJECT
public:
    static constexpr int projectSearchDepth = 32;

    PaletteFolderFacts(AppState *app, PaneContainerView *panes, QObject *parent = nullptr);
    ~PaletteFolderFacts() override;

    const std::optional<WorkspaceDetection::Root> &projectRoot() const { return m_projectRoot; }
    // Whether the active list shows a folder inside a work tree, and that tree's root.
    std::optional<QUrl> repoRoot() const;

Q_SIGNALS:
    void changed();

private:
    void followFolder();
    void followActiveList();
    QCoro::Task<> findProjectRoot(QUrl folder, quint64 generation);

    AppState *m_app;
    QPointer<PaneContainerView> m_panes;
    ActiveTabTracker *m_tracker;
    QPointer<PaneState> m_pane;
    QMetaObject::Connection m_paneRoot;
    QPointer<GitStatusCache> m_gitCache;
    QMetaObject::Connection m_repoChanged;
    QUrl m_folder;
    std::optional<WorkspaceDetection::Root> m_projectRoot;
    quint64 m_generation = 0;
};

} // namespace Pelk
