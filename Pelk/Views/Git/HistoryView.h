#pragma once

#include "Git/GitCommit.h"
#include "Git/RepoInfo.h"

#include <QCoro/QCoroTask>
#include <QDialog>
#include <QPointer>
#include <QUrl>

#include <optional>

class QLabel;
class QLineEdit;
class QListView;
class QPushButton;
class QSpinBox;
class QStackedWidget;

namespace Pelk {

class CommitDetailView;
class EmptyStateView;
class HistoryCommitsModel;
class SheetHost;

// The history sheet: the commits that touched one file or folder (a folder: the whole
// repository), newest first, narrowed by typing, with the selected commit's details beside
// the list. The window presents it for `historyURL`.
//
// Everything runs on the main thread and awaits the git service. Only the newest load
// publishes: a load that a later one replaced (the stepper pressed again) says nothing, so
// the sheet ends on the latest limit's outcome. The selected commit stays through reloads and
// filters, even when the list no longer shows it.
class HistoryView : public QDialog
{
    Q_OBJECT
public:
    static constexpr int initialLimit = 200;
    static constexpr int minimumLimit = 25;
    static constexpr int maximumLimit = 1000;
    static constexpr int limitStep = 50;

    enum class ContentArea { spinner, error, commits, empty };

    explicit HistoryView(const QUrl &target, QWidget *parent = nullptr);
    ~HistoryView() override;

    // Registers the sheet for the window's `historyURL` field.
    static void install(SheetHost &host);

    // State.
    const QUrl &target() const { return m_target; }
    const std::optional<RepoInfo> &repo() const { return m_repo; }
    const QList<GitCommit> &commits() const { return m_commits; }
    QList<GitCommit> filtered() const;
    const QString &query() const { return m_query; }
    const std::optional<GitCommit> &selected() const { return m_selected; }
    bool isLoading() const { return m_loading; }
    const std::optional<QString> &error() const { return m_error; }
    int limit() const { return m_limit; }
    ContentArea contentArea() const;
    // Loads started and not ended yet, those a later one replaced included.
    int loadsRunning() const { return m_loadsRunning; }
    QString titleText() const;
    QString subtitleText() const;

    // What the controls do.
    void setQuery(const QString &query);
    // Chooses the row of this commit (none clears the choice), as a click would.
    void choose(const std::optional<QString> &sha);
    // Presses the stepper: +1 up, -1 down; every change loads again at once.
    void stepLimit(int steps);

    // Finds the repository and lists the history.
    QCoro::Task<> load();

    // Parts, for the window, the gallery and tests.
    QLineEdit *filterField() const { return m_filter; }
    QSpinBox *limitStepper() const { return m_stepper; }
    QListView *commitList() const { return m_list; }
    HistoryCommitsModel *rows() const { return m_rows; }
    CommitDetailView *detailView() const;
    EmptyStateView *pickCommitState() const { return m_pickCommit; }
    EmptyStateView *noHistoryState() const { return m_noHistory; }
    QLabel *errorLabel() const { return m_errorText; }
    QLabel *titleLabel() const { return m_title; }
    QLabel *subtitleLabel() const { return m_subtitle; }
    QPushButton *doneButton() const { return m_done; }

Q_SIGNALS:
    // A load published its outcome.
    void loaded();

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QWidget *makeHeader();
    QWidget *makeContent();
    void refresh();
    void showRows();
    void showDetail();
    void followListSelection();

    QUrl m_target;
    std::optional<RepoInfo> m_repo;
    QList<GitCommit> m_commits;
    QString m_query;
    std::optional<GitCommit> m_selected;
    bool m_loading = true;
    std::optional<QString> m_error;
    int m_limit = initialLimit;
    bool m_started = false;
    bool m_applyingRows = false;
    quint64 m_loadGeneration = 0;
    int m_loadsRunning = 0;

    HistoryCommitsModel *m_rows;
    QLabel *m_title = nullptr;
    QLabel *m_subtitle = nullptr;
    QLineEdit *m_filter = nullptr;
    QSpinBox *m_stepper = nullptr;
    QPushButton *m_done = nullptr;
    QStackedWidget *m_content = nullptr;
    QLabel *m_errorText = nullptr;
    QListView *m_list = nullptr;
    EmptyStateView *m_noHistory = nullptr;
    QStackedWidget *m_detailArea = nullptr;
    EmptyStateView *m_pickCommit = nullptr;
    QPointer<CommitDetailView> m_detail;
};

} // namespace Pelk
