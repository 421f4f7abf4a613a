#pragma once

#include "Git/GitStashEntry.h"

#include <QCoro/QCoroTask>
#include <QDialog>
#include <QList>
#include <QUrl>

#include <optional>

class QLabel;
class QListView;
class QPushButton;
class QStackedWidget;
class QStandardItemModel;

namespace Pelk {

class EmptyStateView;
class SheetHost;
class StashRowDelegate;

// The stashes of one repository, newest first, each with "Apply", "Pop" and "Drop" (no
// question asked before any of them). The window presents it for `stashRepo`. It makes no
// stashes: the empty state points to the terminal and the context menu's stash entry.
//
// Each row carries its stash's commit id: an action first checks that stash@{N} is still that
// stash, so a stash pushed or dropped elsewhere meanwhile (the terminal, the context menu)
// never makes a row act on another stash. Then nothing runs and the sheet says "The stash
// list changed. Press Refresh."
//
// Everything runs on the main thread and awaits the git service. Only the newest listing
// publishes; results that arrive after the sheet has gone are dropped.
class StashSheet : public QDialog
{
    Q_OBJECT
public:
    enum class Action { apply, pop, drop };
    enum class ContentArea { spinner, error, stashes, empty };

    explicit StashSheet(const QUrl &repo, QWidget *parent = nullptr);
    ~StashSheet() override;

    // Registers the sheet for the window's `stashRepo` field.
    static void install(SheetHost &host);

    // State.
    const QUrl &repo() const { return m_repo; }
    const QList<GitStashEntry> &entries() const { return m_entries; }
    bool isLoading() const { return m_loading; }
    const std::optional<QString> &error() const { return m_error; }
    const std::optional<int> &selected() const { return m_selected; }
    const std::optional<int> &actingIndex() const { return m_actingIndex; }
    ContentArea contentArea() const;

    // Lists the stashes again.
    QCoro::Task<> load();
    // Runs a row's action on the stash listed with that index.
    QCoro::Task<> act(Action action, int index);

    // Parts, for the gallery and tests.
    QPushButton *refreshButton() const { return m_refresh; }
    QPushButton *doneButton() const { return m_done; }
    QListView *list() const { return m_list; }
    StashRowDelegate *rowDelegate() const { return m_delegate; }
    QLabel *errorLabel() const { return m_errorText; }
    // A refused action's sentence, above the list it keeps.
    QLabel *actionErrorLabel() const { return m_actionFailureText; }
    EmptyStateView *emptyState() const { return m_empty; }
    QString subtitleText() const;

    static QString emptyTitle();
    static QString emptyDescription(); // with `git stash push` between backticks

Q_SIGNALS:
    // A listing or an action ended (whatever its outcome).
    void settled();

protected:
    void showEvent(QShowEvent *event) override;

private:
    QWidget *makeHeader();
    QWidget *makeContent();
    QWidget *makeActionFailure();
    void refresh();
    void showRows();
    void onRowButton(const QModelIndex &index, int button);
    void followSelection();

    QUrl m_repo;
    QList<GitStashEntry> m_entries;
    bool m_loading = true;
    std::optional<QString> m_error;
    // The last listing failed: its sentence stands in place of the list. A refused action
    // keeps the list and shows its sentence above it.
    bool m_listFailed = false;
    QWidget *m_actionFailure = nullptr;
    QLabel *m_actionFailureText = nullptr;
    std::optional<int> m_selected;
    std::optional<int> m_actingIndex;
    bool m_started = false;
    quint64 m_loadGeneration = 0;

    QPushButton *m_refresh = nullptr;
    QPushButton *m_done = nullptr;
    QStackedWidget *m_content = nullptr;
    QLabel *m_errorText = nullptr;
    QListView *m_list = nullptr;
    QStandardItemModel *m_rows = nullptr;
    StashRowDelegate *m_delegate = nullptr;
    EmptyStateView *m_empty = nullptr;
};

} // namespace Pelk
