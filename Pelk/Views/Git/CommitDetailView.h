#pragma once

#include "Git/GitCommit.h"
#include "SubprocessUtil.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QPointer>
#include <QStringList>
#include <QUrl>
#include <QWidget>

#include <optional>

class QLabel;
class QListView;
class QPushButton;
class QStackedWidget;
class QStringListModel;

namespace Pelk {

class AIPreferences;
class DiffView;
class EmptyStateView;

// One commit of the history sheet: its subject, short hash, author, date and message, the
// files it changed, the diff of the file picked among them (a DiffView over the text git
// printed) and, when AI is set up, a one-sentence explanation on request.
//
// The file list and the per-file diff come from git run through SubprocessUtil, not the git
// service: "git show -z --name-only --pretty=format: <sha>" (split at NUL, so every name,
// quotes and bytes that are not UTF-8 included, arrives as it is) and "git show --no-color
// --no-ext-diff --no-textconv <sha> -- <path>". Everything runs on the main thread; only the
// result for the file picked now is applied.
class CommitDetailView : public QWidget
{
    Q_OBJECT
public:
    enum class DiffArea { pickFile, spinner, diff, noDiff };

    // ai: the AI settings observed (AIPreferences::shared() when none is given).
    CommitDetailView(const QUrl &repoRoot, const GitCommit &commit, QWidget *parent = nullptr, AIPreferences *ai = nullptr);
    ~CommitDetailView() override;

    const QUrl &repoRoot() const { return m_repoRoot; }
    const GitCommit &commit() const { return m_commit; }

    // State. Paths are relative to the repository, in the file-name codec's form.
    const QStringList &changedFiles() const { return m_changedFiles; }
    bool isLoadingFiles() const { return m_loadingFiles; }
    const std::optional<QString> &error() const { return m_error; }
    const std::optional<QString> &selectedFile() const { return m_selectedFile; }
    const QByteArray &diffText() const { return m_diffText; }
    bool isLoadingDiff() const { return m_loadingDiff; }
    // Why the picked file's diff is not shown, when git could not make it without fetching.
    const std::optional<QString> &diffUnavailable() const { return m_diffUnavailable; }
    const std::optional<QString> &aiSummary() const { return m_aiSummary; }
    bool aiSummaryLoading() const { return m_aiSummaryLoading; }
    const std::optional<QString> &aiSummaryError() const { return m_aiSummaryError; }
    DiffArea diffArea() const;
    // Diff loads started and not ended yet, those a later pick replaced included.
    int diffLoadsRunning() const { return m_diffLoadsRunning; }

    // Picks a file (none clears the pick), as the list does; a change loads its diff.
    void selectFile(const std::optional<QString> &path);
    // The limit of each git run, in seconds (30 unless a test says otherwise).
    void setGitTimeLimit(double seconds) { m_gitTimeLimit = seconds; }

    QCoro::Task<> loadFiles();
    QCoro::Task<> loadDiff(std::optional<QString> path);
    QCoro::Task<> runExplainCommit();

    // What the explanation is told of the commit's size: "0 files changed", "1 file changed".
    static QString statsText(qsizetype fileCount);
    // The commit's date as the metadata shows it ("Mar 1, 2024 at 10:00 AM").
    static QString dateText(const QDateTime &date);

    // Parts, for the history sheet, the gallery and tests.
    QListView *fileList() const { return m_fileList; }
    DiffView *diffView() const { return m_diffView; }
    QWidget *aiSection() const { return m_aiSection; }
    QPushButton *explainButton() const { return m_explain; }
    QLabel *aiText() const { return m_aiText; }
    QLabel *aiErrorText() const { return m_aiError; }
    QLabel *aiAskingText() const { return m_aiAsking; }
    QLabel *filesErrorLabel() const { return m_filesError; }
    QLabel *noFilesLabel() const { return m_noFiles; }
    QWidget *bodyArea() const { return m_body; }
    EmptyStateView *noDiffState() const { return m_noDiff; }

Q_SIGNALS:
    void filesLoaded();
    void diffLoaded();
    void explanationEnded();

protected:
    void showEvent(QShowEvent *event) override;

private:
    QWidget *makeLeftColumn();
    QWidget *makeMetadata(QWidget *parent);
    QWidget *makeAISection(QWidget *parent);
    QWidget *makeRightColumn();
    void refresh();
    void refreshAI();
    void showFiles();
    QUrl fileURL(const QString &path) const;

    QUrl m_repoRoot;
    GitCommit m_commit;
    AIPreferences *m_ai;
    double m_gitTimeLimit = SubprocessUtil::gitTimeLimit;
    bool m_started = false;
    quint64 m_filesGeneration = 0;
    quint64 m_diffGeneration = 0;
    int m_diffLoadsRunning = 0;
    bool m_applyingFiles = false;

    QStringList m_changedFiles;
    bool m_loadingFiles = true;
    std::optional<QString> m_error;
    std::optional<QString> m_selectedFile;
    QByteArray m_diffText;
    std::optional<QString> m_diffUnavailable;
    bool m_loadingDiff = false;
    std::optional<QString> m_aiSummary;
    bool m_aiSummaryLoading = false;
    std::optional<QString> m_aiSummaryError;

    QStringListModel *m_files;
    QWidget *m_body = nullptr;
    QWidget *m_aiSection = nullptr;
    QLabel *m_aiAsking = nullptr;
    QWidget *m_aiAskingRow = nullptr;
    QLabel *m_aiText = nullptr;
    QLabel *m_aiError = nullptr;
    QPushButton *m_explain = nullptr;
    QStackedWidget *m_filesArea = nullptr;
    QListView *m_fileList = nullptr;
    QLabel *m_noFiles = nullptr;
    QWidget *m_filesErrorRow = nullptr;
    QLabel *m_filesError = nullptr;
    QStackedWidget *m_diffArea = nullptr;
    EmptyStateView *m_pickFile = nullptr;
    EmptyStateView *m_noDiff = nullptr;
    DiffView *m_diffView = nullptr;
};

} // namespace Pelk
