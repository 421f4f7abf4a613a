#pragma once

#include "InspectorSection.h"

#include "Git/GitFileEntry.h"
#include "Git/GitService.h"
#include "Git/RepoInfo.h"

#include <optional>

class QLabel;
class QMessageBox;
class QToolButton;

namespace Pelk {

class InspectorEmptyState;

// The repository that holds the item, in a compact card: branch, ahead and behind, dirty,
// stashes, upstream, the item's own index and work-tree status, and two rows of buttons.
// Stage, Unstage and Discard change the repository through the git service (Discard asks
// first: it loses the unstaged changes of the item, of everything under it for a folder) and
// then read it again; Diff, Blame, History, Staging and Commit… ask the window for their
// sheets. Finding the repository and its status run unattended on the git service.
class InspectorGitSection : public InspectorSection
{
    Q_OBJECT
public:
    enum class Action { stage, unstage, discard };

    explicit InspectorGitSection(QWidget *parent = nullptr);

    const std::optional<RepoInfo> &repo() const { return m_repo; }
    const std::optional<GitFileEntry> &fileEntry() const { return m_fileEntry; }
    bool isLoading() const { return m_loading; }
    const std::optional<QString> &error() const { return m_error; }
    QWidget *card() const { return m_card; }
    QToolButton *button(const QString &title) const;
    // The Discard question while it is open.
    QMessageBox *discardConfirmation() const;

    // Runs the action on the item shown now, then reads the repository again while the
    // section still shows that item. Discard runs only through its question.
    QCoro::Task<> perform(Action action);

protected:
    QCoro::Task<> load(Load load) override;

private:
    // Where the item lies: whether it is a folder, the nearest folder above holding ".git",
    // and whether a list's status source may answer (not after an action: that reads git).
    struct Place
    {
        bool directory = false;
        std::optional<QString> gitFolder;
        bool shareable = true;
    };
    QCoro::Task<std::optional<GitService::RepoSnapshot>> readRepository(QUrl item, Place place);
    void refresh();
    void rebuildCard();
    void askToDiscard();
    void addButtons(const QList<std::pair<QString, QString>> &titlesAndSymbols, int topPadding);

    std::optional<RepoInfo> m_repo;
    std::optional<GitFileEntry> m_fileEntry;
    bool m_isDirectory = false; // of the item the card is for
    bool m_loading = true;
    bool m_readAgain = false; // the next load reads git itself
    std::optional<QString> m_error;
    QWidget *m_progress;
    QLabel *m_errorText;
    InspectorEmptyState *m_notInRepo;
    QWidget *m_card;
    QWidget *m_facts;
    QList<QToolButton *> m_buttons;
};

} // namespace Pelk
