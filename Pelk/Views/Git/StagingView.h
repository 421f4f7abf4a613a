#pragma once

#include "Git/GitFileEntry.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QDialog>
#include <QList>
#include <QUrl>

#include <optional>

class QLabel;
class QListView;
class QPushButton;
class QSplitter;
class QStackedWidget;

namespace Pelk {

class DiffRowDelegate;
class DiffRowsModel;
class EmptyStateView;
class SheetHost;
class StagingFilesModel;

// The staging sheet of one repository: its changed files in the sections "Staged" and
// "Working tree", the diff of the selected file beside them, and whole-file stage, unstage and
// discard (a row's checkbox, or the footer's buttons for the selected file).
//
// Everything runs on the main thread; git runs in the git service, whose index writes of one
// repository queue one after another, so quick clicks all land. Operations run to their end
// even when the sheet closes meanwhile (their results are then dropped); the status read and
// the diff read publish only when no newer one was started since, so the panel never shows the
// diff of a file other than the selected one. State and actions are public for tests.
class StagingView : public QDialog
{
    Q_OBJECT
public:
    enum class MainArea { spinner, error, split, clean };
    enum class DiffArea { pickAFile, spinner, diff, noDiff };
    enum class Operation { stage, unstage, discard };

    explicit StagingView(const QUrl &repoRoot, QWidget *parent = nullptr);
    ~StagingView() override;

    // Registers the sheet for the window's `stagingRepo` field.
    static void install(SheetHost &host);

    const QUrl &repoRoot() const { return m_repoRoot; }

    // State.
    const QList<GitFileEntry> &entries() const;
    QList<GitFileEntry> staged() const;
    QList<GitFileEntry> unstaged() const;
    bool isLoading() const { return m_loading; }
    const std::optional<QString> &error() const { return m_error; }
    const std::optional<QUrl> &selection() const { return m_selection; }
    const QByteArray &diffText() const { return m_diffText; }
    // Why the selected file's diff is not shown, when git could not make it without fetching.
    const std::optional<QString> &diffUnavailable() const { return m_diffUnavailable; }
    bool isLoadingDiff() const { return m_loadingDiff; }
    bool isInFlight() const { return m_inFlight > 0; }
    MainArea mainArea() const;
    DiffArea diffArea() const;
    // "Index ↔ HEAD" when the selected file has staged changes, else "Worktree ↔ Index".
    QString diffSideText() const;

    // Selects a file (none: nothing); a change loads its diff.
    void setSelection(const std::optional<QUrl> &url);

    // Reads the status again.
    QCoro::Task<> load();
    // Reads the diff of a file: of its index when it has staged changes, else of its work tree.
    QCoro::Task<> loadDiff(std::optional<QUrl> url);
    // Runs an operation on one file, then reads the status and the selected file's diff again.
    QCoro::Task<> runOp(Operation operation, QUrl url);

    // Parts, for the gallery and tests.
    StagingFilesModel *filesModel() const { return m_files; }
    QListView *fileList() const { return m_fileList; }
    DiffRowsModel *diffRows() const { return m_diffRows; }
    QListView *diffList() const { return m_diffList; }
    QPushButton *refreshButton() const { return m_refresh; }
    QPushButton *doneButton() const { return m_done; }
    QPushButton *discardButton() const { return m_discard; }
    QPushButton *unstageButton() const { return m_unstage; }
    QPushButton *stageButton() const { return m_stage; }
    QLabel *errorLabel() const { return m_errorText; }
    QLabel *diffNameLabel() const { return m_diffName; }
    QLabel *diffSideLabel() const { return m_diffSide; }
    EmptyStateView *cleanState() const { return m_clean; }
    EmptyStateView *noDiffState() const { return m_noDiff; }

Q_SIGNALS:
    // A status read published its outcome.
    void loaded();
    // A diff read ended, whether its text was shown or a newer read had replaced it.
    void diffLoadFinished();

protected:
    void showEvent(QShowEvent *event) override;

private:
    QWidget *makeHeader();
    QWidget *makeMainArea();
    QWidget *makeFilesPane();
    QWidget *makeDiffPane();
    QWidget *makeFooter();
    void refresh();
    void showSelectionInList();
    void followListSelection();
    void startOperation(Operation operation);

    QUrl m_repoRoot;
    bool m_started = false;
    quint64 m_loadGeneration = 0;
    quint64 m_diffGeneration = 0;

    bool m_loading = true;
    std::optional<QString> m_error;
    std::optional<QUrl> m_selection;
    QByteArray m_diffText;
    std::optional<QString> m_diffUnavailable;
    bool m_loadingDiff = false;
    int m_inFlight = 0; // operations running: the buttons wait for all of them
    bool m_showingSelection = false;
    bool m_listFocused = false;

    StagingFilesModel *m_files;
    DiffRowsModel *m_diffRows;
    DiffRowDelegate *m_diffDelegate;
    QStackedWidget *m_main = nullptr;
    QLabel *m_errorText = nullptr;
    EmptyStateView *m_clean = nullptr;
    QListView *m_fileList = nullptr;
    QStackedWidget *m_diffPane = nullptr;
    QStackedWidget *m_diffBody = nullptr;
    QLabel *m_diffName = nullptr;
    QLabel *m_diffSide = nullptr;
    QListView *m_diffList = nullptr;
    EmptyStateView *m_noDiff = nullptr;
    QPushButton *m_refresh = nullptr;
    QPushButton *m_done = nullptr;
    QPushButton *m_discard = nullptr;
    QPushButton *m_unstage = nullptr;
    QPushButton *m_stage = nullptr;
};

} // namespace Pelk
