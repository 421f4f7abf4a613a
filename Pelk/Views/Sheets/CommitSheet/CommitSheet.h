#pragma once

#include <QCoro/QCoroTask>
#include <QDialog>
#include <QUrl>

#include <chrono>
#include <functional>
#include <optional>

class QCheckBox;
class QLabel;
class QLineEdit;
class QListView;
class QPlainTextEdit;
class QPushButton;
class QStackedWidget;

namespace Pelk {

class AIPreferences;
class CommitFilesModel;
class SheetHost;

// The commit sheet of one repository: its changed files with a checkbox each, ticked as the
// index has them (CommitFilesModel), a subject, a body and a sign-off choice; "Stage & Commit"
// makes the index what the ticks say (ticked files staged, unticked ones unstaged, files
// staged in part left as they are) and commits it, only if it holds nothing the list does not
// show; "Suggest" has the AI provider draft the subject and body from the diffs of what the
// ticked files commit.
//
// Everything runs on the main thread; git runs in the git service and the draft streams from
// the provider. A commit or a draft runs to its end even when the sheet closes meanwhile. State
// and actions are public for tests.
class CommitSheet : public QDialog
{
    Q_OBJECT
public:
    // How the sheet waits between a successful commit and closing (tests give their own).
    using Pause = std::function<QCoro::Task<>(std::chrono::milliseconds)>;
    static constexpr std::chrono::milliseconds closeDelay{800};

    // ai: the AI settings observed (AIPreferences::shared() when none is given).
    explicit CommitSheet(const QUrl &repoRoot, QWidget *parent = nullptr, AIPreferences *ai = nullptr, Pause pause = {});
    ~CommitSheet() override;

    // Registers the sheet for the window's `commitRepo` field.
    static void install(SheetHost &host);

    // State.
    const QUrl &repoRoot() const { return m_repoRoot; }
    QString subject() const;
    QString messageBody() const;
    bool signOff() const;
    const std::optional<QString> &error() const { return m_error; }
    const std::optional<QString> &resultSHA() const { return m_resultSHA; }
    bool isCommitting() const { return m_isCommitting; }
    bool isSuggesting() const { return m_aiSuggesting; }
    const std::optional<QString> &suggestError() const { return m_aiSuggestError; }

    // Reads the changed files (once, when the sheet is first shown).
    QCoro::Task<> load();
    // Makes the index what the ticks say and commits it with the subject, body and sign-off.
    QCoro::Task<> commit();
    // Drafts the subject and body from the diffs of what the ticked files commit.
    QCoro::Task<> suggestCommitMessage();

    // Parts, for the gallery and tests.
    CommitFilesModel *filesModel() const { return m_files; }
    QListView *fileList() const { return m_fileList; }
    QLineEdit *subjectField() const { return m_subject; }
    QPlainTextEdit *bodyEditor() const { return m_body; }
    QCheckBox *signOffBox() const { return m_signOff; }
    QPushButton *suggestButton() const { return m_suggest; }
    QPushButton *commitButton() const { return m_commit; }
    QPushButton *cancelButton() const { return m_cancel; }
    QWidget *errorLine() const { return m_errorLine; }
    QLabel *errorLabel() const { return m_errorText; }
    QWidget *successLine() const { return m_successLine; }
    QLabel *successLabel() const { return m_successText; }
    QWidget *suggestErrorLine() const { return m_suggestErrorLine; }

Q_SIGNALS:
    // The file list was read (or its reading failed).
    void loaded();

protected:
    void showEvent(QShowEvent *event) override;

private:
    QWidget *makeHeader();
    QWidget *makeFilesPane();
    QWidget *makeMessagePane();
    QWidget *makeFooter();
    void refresh();

    QUrl m_repoRoot;
    AIPreferences *m_ai;
    Pause m_pause;
    bool m_started = false;

    std::optional<QString> m_error;
    std::optional<QString> m_resultSHA;
    bool m_isCommitting = false;
    bool m_aiSuggesting = false;
    std::optional<QString> m_aiSuggestError;

    CommitFilesModel *m_files;
    QListView *m_fileList = nullptr;
    QLineEdit *m_subject = nullptr;
    QStackedWidget *m_suggestHolder = nullptr;
    QPushButton *m_suggest = nullptr;
    QPlainTextEdit *m_body = nullptr;
    QCheckBox *m_signOff = nullptr;
    QWidget *m_errorLine = nullptr;
    QLabel *m_errorText = nullptr;
    QWidget *m_successLine = nullptr;
    QLabel *m_successText = nullptr;
    QWidget *m_suggestErrorLine = nullptr;
    QLabel *m_suggestErrorText = nullptr;
    QPushButton *m_cancel = nullptr;
    QPushButton *m_commit = nullptr;
};

} // namespace Pelk
