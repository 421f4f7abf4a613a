#pragma once

#include <QCoro/QCoroTask>
#include <QStringList>
#include <QUrl>
#include <QWidget>

#include <exception>
#include <functional>
#include <optional>

class QLabel;
class QLineEdit;
class QListView;
class QMenu;
class QPushButton;
class QStackedWidget;
class QStandardItemModel;

namespace Pelk {

class BranchRowDelegate;
class GitService;
class SheetHost;

// The local branches of one repository, to filter, switch to, branch from (and switch to the
// new branch) or delete when merged. The repository strip shows it in a popover; the window
// shows it as the sheet of `branchPickerRepo` (a repository's "Show Branches").
//
// Switching and creating go through the git service; deleting runs git through the small
// process runner. `onComplete` runs after a successful switch or create (never after a
// failure); whoever shows the picker closes it there and reads the statuses again. Operations
// are not serialised against each other: only "Create" waits for the one running.
//
// Names typed or listed stay names: they follow "--end-of-options" on every git command line,
// and every text from git or a branch name shows as plain text.
class BranchPicker : public QWidget
{
    Q_OBJECT
public:
    enum class ContentArea { spinner, error, branches, noBranches };

    // git: the service to use (the shared one when none).
    BranchPicker(const QUrl &repoRoot, std::function<void()> onComplete, QWidget *parent = nullptr, GitService *git = nullptr);
    ~BranchPicker() override;

    // Registers the picker as the sheet of the window's `branchPickerRepo` field.
    static void install(SheetHost &host);

    // State.
    const QUrl &repoRoot() const { return m_repoRoot; }
    const QStringList &branches() const { return m_branches; }
    const std::optional<QString> &current() const { return m_current; }
    const QString &query() const { return m_query; }
    // The branches whose lower-cased name holds the lower-cased query, in listed order.
    QStringList filtered() const;
    bool isLoading() const { return m_loading; }
    const std::optional<QString> &error() const { return m_error; }
    const std::optional<QString> &creatingFrom() const { return m_creatingFrom; }
    const QString &newBranchName() const { return m_newBranchName; }
    bool isInFlight() const { return m_inFlight; }
    ContentArea contentArea() const;

    // What the controls do.
    void setQuery(const QString &query);
    void beginCreate(const QString &from); // "Create new branch from this…"
    void cancelCreate();
    void setNewBranchName(const QString &name);
    // The process runner's limit for deleting, in seconds (tests shorten it).
    void setGitTimeLimit(double seconds) { m_gitTimeLimit = seconds; }

    QCoro::Task<> load();
    QCoro::Task<> switchTo(QString name);
    QCoro::Task<> create(QString from);
    QCoro::Task<> deleteBranch(QString name, bool force);

    // Parts, for the strip, the window and tests.
    QLineEdit *filterField() const { return m_filter; }
    QListView *list() const { return m_list; }
    BranchRowDelegate *rowDelegate() const { return m_delegate; }
    QLabel *errorLabel() const { return m_errorText; }
    // A refused action's sentence, above the list it keeps.
    QLabel *actionErrorLabel() const { return m_actionFailureText; }
    QWidget *createBar() const { return m_createBar; }
    QLineEdit *newBranchField() const { return m_newName; }
    QPushButton *createButton() const { return m_create; }
    QPushButton *cancelButton() const { return m_cancel; }
    // The row menu while it is open ("Create new branch from this…", "Delete (if merged)").
    QMenu *rowMenu() const;

    // A new branch's name as it is created: without blanks and tabs around it (line ends stay).
    static QString trimmedOfBlanks(const QString &name);
    // The texts of the row menu.
    static QString createItemText();
    static QString deleteItemText();

Q_SIGNALS:
    // A load, switch, create or delete ended (whatever its outcome).
    void settled();

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QWidget *makeFilterRow();
    QWidget *makeContent();
    QWidget *makeActionFailure();
    QWidget *makeCreateBar();
    void refresh();
    void showRows();
    void onRowButton(const QModelIndex &index, int button, const QRect &rect);
    QCoro::Task<> finishChange(std::exception_ptr failure);
    void finishOperation();

    QUrl m_repoRoot;
    std::function<void()> m_onComplete;
    GitService &m_git;
    QStringList m_branches;
    std::optional<QString> m_current;
    QString m_query;
    bool m_loading = true;
    std::optional<QString> m_error;
    // The last listing failed: its sentence stands in place of the list. A refused action
    // keeps the list and shows its sentence above it.
    bool m_listFailed = false;
    QWidget *m_actionFailure = nullptr;
    QLabel *m_actionFailureText = nullptr;
    std::optional<QString> m_creatingFrom;
    QString m_newBranchName;
    bool m_inFlight = false;
    bool m_started = false;
    double m_gitTimeLimit;

    QLineEdit *m_filter = nullptr;
    QStackedWidget *m_content = nullptr;
    QLabel *m_errorText = nullptr;
    QListView *m_list = nullptr;
    QStandardItemModel *m_rows = nullptr;
    BranchRowDelegate *m_delegate = nullptr;
    QLabel *m_noBranches = nullptr;
    QWidget *m_createArea = nullptr;
    QWidget *m_createBar = nullptr;
    QLineEdit *m_newName = nullptr;
    QPushButton *m_create = nullptr;
    QPushButton *m_cancel = nullptr;
    QMenu *m_menu = nullptr;
};

} // namespace Pelk
