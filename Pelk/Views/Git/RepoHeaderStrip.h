#pragma once

#include "Git/RepoInfo.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QWidget>

#include <optional>

class QFrame;
class QLabel;
class QMenu;
class QPushButton;
class QToolButton;

namespace Pelk {

class AheadBehindBadge;
class BranchPicker;
class GitStatusCache;
class RepoBranchButton;
class RepoStripButton;

// The one-line bar above a file list whose folder lies in a git work tree: the branch (a
// popover to switch, create or delete branches), how far it is ahead of and behind its
// upstream, whether the work tree has changes, how many stashes exist, the error of the last
// failed remote operation, and the buttons Fetch, Pull, Push (one remote operation at a time,
// through the git service), Changes, History and Commit (the staging, history and commit sheets,
// through the window's sheet state).
//
// Everything it shows is the list's GitStatusCache's `repo`; it keeps no repository data of its
// own and hides itself while there is none. After a remote operation or a branch change it
// reads the repository again (GitStatusCache::refresh). Its own state (the popover, the running
// operation, the last error) starts afresh when it shows another repository.
class RepoHeaderStrip : public QWidget
{
    Q_OBJECT
public:
    enum class ActiveOp { fetch, pull, push };

    explicit RepoHeaderStrip(GitStatusCache *cache, QWidget *parent = nullptr);
    ~RepoHeaderStrip() override;

    GitStatusCache *cache() const { return m_cache; }
    bool isBranchPickerOpen() const { return m_popover != nullptr; }
    const std::optional<ActiveOp> &inFlight() const { return m_inFlight; }
    const std::optional<QString> &lastError() const { return m_lastError; }

    // What the controls do.
    void toggleBranchPicker();
    // Runs fetch, pull or push for the repository shown; nothing while one runs.
    QCoro::Task<> runRemote(ActiveOp op);
    void openChanges();
    void openHistory();
    void openCommit(); // also the window's "Commit Staged Changes" command

    // The remote operation's failure as the strip shows it: the first line of git's error text
    // that is not empty or blank, or "git failed" when it has none.
    static QString firstErrorLine(const QString &stderrText);
    // "1 stash entry", "3 stash entries".
    static QString stashDescription(int count);

    // Parts, for tests and the gallery.
    RepoBranchButton *branchButton() const { return m_branch; }
    AheadBehindBadge *aheadBehind() const { return m_aheadBehind; }
    QWidget *dirtyDot() const { return m_dirty; }
    QWidget *stashCount() const { return m_stashes; }
    QLabel *stashCountText() const { return m_stashText; }
    QLabel *errorMarker() const { return m_error; }
    RepoStripButton *fetchButton() const { return m_fetch; }
    RepoStripButton *pullButton() const { return m_pull; }
    RepoStripButton *pushButton() const { return m_push; }
    RepoStripButton *changesButton() const { return m_changes; }
    RepoStripButton *historyButton() const { return m_history; }
    RepoStripButton *commitButton() const { return m_commit; }
    // Where the buttons go when the strip is too narrow for them beside the branch: one menu.
    QToolButton *moreButton() const { return m_more; }
    bool buttonsFolded() const { return m_folded; }
    // The popover and its picker while open.
    QFrame *popover() const { return m_popover; }
    BranchPicker *branchPicker() const;

Q_SIGNALS:
    // A remote operation ended and, after a success, the status was read again.
    void remoteFinished();

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildRow();
    void followRepo();
    void showState();
    // Folds the buttons into the menu when the row cannot hold them beside the whole branch
    // name, and unfolds them when it can again.
    void foldButtons();
    void closeBranchPicker();
    QCoro::Task<> branchChanged();

    GitStatusCache *m_cache;
    QUrl m_shownRoot; // the repository the strip's own state belongs to
    std::optional<ActiveOp> m_inFlight;
    std::optional<QString> m_lastError;
    QPointer<QFrame> m_popover;

    RepoBranchButton *m_branch = nullptr;
    AheadBehindBadge *m_aheadBehind = nullptr;
    QWidget *m_dirty = nullptr;
    QWidget *m_stashes = nullptr;
    QLabel *m_stashText = nullptr;
    QLabel *m_error = nullptr;
    RepoStripButton *m_fetch = nullptr;
    RepoStripButton *m_pull = nullptr;
    RepoStripButton *m_push = nullptr;
    RepoStripButton *m_changes = nullptr;
    RepoStripButton *m_history = nullptr;
    RepoStripButton *m_commit = nullptr;
    QWidget *m_divider = nullptr;
    QToolButton *m_more = nullptr;
    QMenu *m_moreMenu = nullptr;
    bool m_folded = false;
};

} // namespace Pelk
