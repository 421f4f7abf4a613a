#pragma once

#include "CollapsibleSection.h"
#include "HiddenReposSheet.h"

#include "Git/Discovery/DiscoveredRepo.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QUrl>

#include <functional>
#include <optional>

class QLabel;
class QMenu;
class QMimeData;
class QToolButton;

namespace Pelk {

class ActivityIndicator;

class ActiveTabTracker;
class AppState;
class RepoDiscovery;
class SheetState;
class SidebarList;

// The repositories the discovery lists: a row opens its root in the active tab and is marked
// while the active tab is inside it; files dropped on a row go into its root by the one drop
// rule; each row has the repository menu. "+" pins a folder from the folder chooser (a folder
// without ".git" gives "Not a git repository"), the refresh button rescans. Each folder the
// active tab moves to is told to the discovery, which scans it when it lies outside the
// roots. With no repositories on first show, a scan starts.
class SidebarReposSection : public CollapsibleSection
{
    Q_OBJECT
public:
    SidebarReposSection(AppState *app, SheetState &sheets, RepoDiscovery &discovery, QWidget *parent = nullptr);
    ~SidebarReposSection() override;

    SidebarList *list() const { return m_list; }
    QToolButton *addButton() const { return m_add; }
    QToolButton *refreshButton() const { return m_refresh; }
    ActivityIndicator *scanningIndicator() const { return m_scanning; }
    HiddenReposSheet *hiddenSheet() const { return m_hiddenSheet; }

    bool isActiveRepo(const DiscoveredRepo &repo) const;
    // The row's menu, built afresh for the repository.
    QMenu *repoContextMenu(const DiscoveredRepo &repo, QWidget *parent);
    void openRow(int row);
    bool dropData(const QMimeData *data, int row, Qt::KeyboardModifiers keys);
    void showHiddenSheet();

    // The folder chooser behind "+" and the alert for a folder without ".git"; replaceable
    // for tests.
    std::function<std::optional<QUrl>()> chooseFolder;
    std::function<void(const QString &text, const QString &informative)> alert;

protected:
    void showEvent(QShowEvent *event) override;

private:
    void rebuild();
    void followScanning();
    void noteLocation();
    static QCoro::Task<> addManual(QPointer<SidebarReposSection> self, QUrl folder);
    static QCoro::Task<> firstFill(QPointer<RepoDiscovery> discovery);

    QPointer<AppState> m_app;
    SheetState &m_sheets;
    RepoDiscovery &m_discovery;
    ActiveTabTracker *m_tracker;
    SidebarList *m_list;
    ActivityIndicator *m_scanning;
    QToolButton *m_add;
    QToolButton *m_refresh;
    QPointer<HiddenReposSheet> m_hiddenSheet;
    QUrl m_lastSeenURL;
    QUrl m_lastNotedURL;
    bool m_filled = false;
};

} // namespace Pelk
