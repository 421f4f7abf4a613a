/*
 * Loads and shows the git state of the inspected item and runs actions on it. load probes the
 * disk, has readRepository fetch a snapshot from a list's status source or from git, stores the
 * result and rebuilds the card. refresh then shows exactly one of the progress row, the error,
 * "Not in a repo" or the card. perform runs an action and asks for a reload, so the card shows
 * what git reports and not an assumed outcome. The section can die or move to another item during
 * a wait, so the coroutines hold a QPointer to it and load drops results that are no longer
 * current.
 */
#include "InspectorGitSection.h"

#include "FoldingRow.h"
#include "InspectorEmptyState.h"
#include "InspectorGitCard.h"
#include "InspectorText.h"

#include "Git/GitError.h"
#include "Models/Git/GitStatusCache.h"
#include "Models/Git/GitStatusSources.h"
#include "Git/GitService.h"
#include "Inspection/InspectedItem.h"
#include "Models/FileOperations/NewItems.h"
#include "Platform/FileNameCodec.h"
#include "Platform/Logging.h"
#include "Platform/PoolAwaiter.h"
#include "Platform/WorkPool.h"
#include "Models/AppState/SheetState.h"
#include "Views/Sheets/SheetWindows.h"

#include <QCoro/QCoroFuture>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace Pelk {

namespace {

// Paths are compared as text in load, so both sides must pass through here: "/r/a/" and "/r/./a"
// both become "/r/a". cleanPath does not look at the disk and follows no links.
QString cleanLocalPath(const QUrl &url)
{
    return QDir::cleanPath(FileNameCodec::localPath(url));
}

// For text on screen only; comparisons and git calls work from cleanLocalPath or the url.
QString shownPath(const QUrl &url)
{
    return FileNameCodec::display(cleanLocalPath(url));
}

} // namespace

// m_facts is created inside m_card, so m_card must stay declared before it in the class: members
// are initialised in declaration order.
InspectorGitSection::InspectorGitSection(QWidget *parent)
    : InspectorSection(parent)
    , m_progress(InspectorText::progressRow(QStringLiteral("Checking…"), this))
    , m_errorText(InspectorText::failure(this))
    , m_notInRepo(new InspectorEmptyState(QStringLiteral("Not in a repo"), this))
    , m_card(new QWidget(this))
    , m_facts(new QWidget(m_card))
{
    setObjectName(QStringLiteral("inspector.git"));
    setAccessibleName(QStringLiteral("Git section"));
    QVBoxLayout *column = makeColumn(QStringLiteral("Git"));
    m_errorText->setObjectName(QStringLiteral("inspector.git.error"));
    column->addWidget(m_progress);
    column->addWidget(m_errorText);
    column->addWidget(m_notInRepo);
    column->addWidget(m_card);
    auto *card = new QVBoxLayout(m_card);
    card->setContentsMargins(0, 0, 0, 0);
    card->setSpacing(6);
    auto *facts = new QVBoxLayout(m_facts);
    facts->setContentsMargins(0, 0, 0, 0);
    facts->setSpacing(6);
    // The facts have their own widget above the button rows, so rebuildCard can empty it without
    // touching the buttons.
    card->addWidget(m_facts);
    addButtons({{QStringLiteral("Stage"), QStringLiteral("plus")},
                {QStringLiteral("Diff"), QStringLiteral("doc.on.doc")},
                {QStringLiteral("Blame"), QStringLiteral("person.crop.rectangle")},
                {QStringLiteral("History"), QStringLiteral("clock")}},
               4);
    addButtons({{QStringLiteral("Unstage"), QStringLiteral("minus")},
                {QStringLiteral("Discard"), QStringLiteral("arrow.uturn.backward")},
                {QStringLiteral("Staging"), QStringLiteral("tray.and.arrow.down")},
                {QStringLiteral("Commit…"), QStringLiteral("checkmark.seal")}},
               0);

    // button() finds a button by its title and returns null for an unknown one, so these titles
    // must match those passed to addButtons exactly, including the "…" in "Commit…".
    connect(button(QStringLiteral("Stage")), &QToolButton::clicked, this, [this] { perform(Action::stage); });
    connect(button(QStringLiteral("Unstage")), &QToolButton::clicked, this, [this] { perform(Action::unstage); });
    connect(button(QStringLiteral("Discard")), &QToolButton::clicked, this, &InspectorGitSection::askToDiscard);
    // The links only ask: the window presents the sheets.
    connect(button(QStringLiteral("Diff")), &QToolButton::clicked, this, [this] {
        // m_repo can be read without a check because the button sits in the card, which refresh
        // shows only when there is a repository. The url is read at the click, not when
        // connecting.
        SheetState &sheets = SheetWindows::of(this);
        sheets.setDiffRepo(m_repo->root);
        sheets.setDiffURL(url());
        sheets.setDiffStaged(false); // always the work tree's changes
    });
    connect(button(QStringLiteral("Blame")), &QToolButton::clicked, this, [this] { SheetWindows::of(this).setBlameURL(url()); });
    connect(button(QStringLiteral("History")), &QToolButton::clicked, this, [this] { SheetWindows::of(this).setHistoryURL(url()); });
    connect(button(QStringLiteral("Staging")), &QToolButton::clicked, this, [this] { SheetWindows::of(this).setStagingRepo(m_repo->root); });
    connect(button(QStringLiteral("Commit…")), &QToolButton::clicked, this, [this] { SheetWindows::of(this).setCommitRepo(m_repo->root); });
    // m_loading starts as true, so a new section shows "Checking…" until its first load ends.
    refresh();
}

// Adds one row to the card's layout, which must already be installed, and records the buttons in
// m_buttons for button() to search.
void InspectorGitSection::addButtons(const QList<std::pair<QString, QString>> &titlesAndSymbols, int topPadding)
{
    // A row folds as one rather than widen the column when its buttons are wider than it.
    auto *row = new QWidget(m_card);
    auto *flow = new FoldingRow(6, row);
    flow->setContentsMargins(0, topPadding, 0, 0);
    for (const auto &[title, symbol] : titlesAndSymbols) {
        QToolButton *made = InspectorText::smallButton(title, symbol, row);
        made->setObjectName(QStringLiteral("inspector.git.") + title);
        flow->addWidget(made);
        m_buttons << made;
    }
    m_card->layout()->addWidget(row);
}

QToolButton *InspectorGitSection::button(const QString &title) const
{
    for (QToolButton *candidate : m_buttons)
        if (candidate->text() == title)
            return candidate;
    return nullptr;
}

// No pointer is kept: the box is a child of the section and deletes itself when closed, so a
// lookup by name gives null once it is gone.
QMessageBox *InspectorGitSection::discardConfirmation() const
{
    return findChild<QMessageBox *>(QStringLiteral("inspector.git.discardConfirmation"));
}

// Loading outranks an error, and an error outranks the repository. m_repo may still hold the
// previous item's repository during a load, so the card's visibility must test all three.
void InspectorGitSection::refresh()
{
    m_progress->setVisible(m_loading);
    m_errorText->setVisible(!m_loading && m_error);
    m_notInRepo->setVisible(!m_loading && !m_error && !m_repo);
    m_card->setVisible(!m_loading && !m_error && m_repo);
    if (m_error)
        m_errorText->setText(*m_error);
}

void InspectorGitSection::rebuildCard()
{
    QLayout *facts = m_facts->layout();
    // Deleting a layout item does not delete its widget, so both are deleted here, the widget
    // first while the item can still name it.
    while (QLayoutItem *item = facts->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    if (!m_repo)
        return;
    facts->addWidget(InspectorGitCard::repoStrip(*m_repo, m_facts));
    // An item without an entry in the snapshot gets no status row, only the repository strip.
    if (m_fileEntry)
        facts->addWidget(InspectorGitCard::fileStatusRow(*m_fileEntry, m_facts));
}

QCoro::Task<> InspectorGitSection::load(Load load)
{
    QPointer<InspectorGitSection> self(this);
    m_loading = true;
    m_error.reset();
    refresh();
    // The flag is taken and cleared in one step, so it affects this load alone and later ones may
    // use a list's source again.
    const bool shareable = !std::exchange(m_readAgain, false);
    const bool local = load.url.isLocalFile();
    const QString path = local ? cleanLocalPath(load.url) : QString();
    // The folder git runs in: the item itself when it is a folder (links followed), else the
    // folder that holds it; and the nearest folder above holding ".git", whose status source,
    // when a list shows the repository, answers instead of git.
    QFuture<Place> probing = WorkPool::run(WorkPool::io(), [path, shareable] {
        // Runs on the pool with copies of path and shareable, and touches no member of the
        // section. An empty path, which stands for a url that is not a local file, skips both disk
        // checks.
        Place place;
        place.shareable = shareable;
        place.directory = !path.isEmpty() && InspectedItem::isDirectory(path);
        if (!path.isEmpty())
            place.gitFolder = GitStatusCache::folderWithGitEntry(place.directory ? path : QFileInfo(path).path());
        return place;
    });
    const Place place = co_await WorkPool::joining(probing);
    // An outdated load leaves without clearing m_loading, because the state now belongs to the
    // load that replaced it.
    if (!self || !isCurrent(load))
        co_return;
    std::optional<GitService::RepoSnapshot> read;
    // With no ".git" found, git is not run; read stays empty and, with no error set, the section
    // ends on "Not in a repo".
    if (place.gitFolder) {
        QCoro::Task<std::optional<GitService::RepoSnapshot>> reading = readRepository(load.url, place);
        read = co_await std::move(reading);
        if (!self || !isCurrent(load))
            co_return;
    }
    // After a failure the members keep their earlier values; refresh hides the card, and perform
    // refuses to act while m_error is set.
    if (!m_error) {
        std::optional<GitFileEntry> entry;
        for (const GitFileEntry &candidate : read ? read->entries : QList<GitFileEntry>()) {
            // Cleaning the candidate's path lets an entry for the folder "/r/new/" match the item
            // "/r/new".
            if (candidate.url.isLocalFile() && cleanLocalPath(candidate.url) == path) {
                entry = candidate;
                break;
            }
        }
        m_repo = read ? std::optional<RepoInfo>(read->info) : std::nullopt;
        m_fileEntry = entry;
        m_isDirectory = place.directory;
        rebuildCard();
    }
    // Cleared only after the card is rebuilt, so refresh reveals the new facts and not the old
    // ones.
    m_loading = false;
    refresh();
}

// The arguments are taken by value because the coroutine still uses them after its waits, when a
// caller's reference might be gone. An empty result with m_error set means a failure; without it,
// no repository.
QCoro::Task<std::optional<GitService::RepoSnapshot>> InspectorGitSection::readRepository(QUrl item, Place place)
{
    QPointer<InspectorGitSection> self(this);
    if (place.shareable) {
        // A list showing the repository has its source read it (or it is reading it now).
        QCoro::Task<std::optional<GitStatusSources::SharedRead>> asking =
            GitStatusSources::shared().sharedRead(FileNameCodec::fileUrl(*place.gitFolder));
        const std::optional<GitStatusSources::SharedRead> shared = co_await std::move(asking);
        // An answer from a list's source ends the read here; an empty one falls through to running
        // git.
        if (shared)
            co_return GitService::RepoSnapshot{shared->repo, shared->statusByPath.values()};
        if (!self)
            co_return std::nullopt;
    }
    // Git needs a folder to run in: for the file "/r/src/a.txt" that is "/r/src", while a folder
    // is used itself.
    const QUrl folder = place.directory ? item : FileNameCodec::fileUrl(QFileInfo(cleanLocalPath(item)).path());
    // Else the repository and its changes from one status run.
    QFuture<std::optional<GitService::RepoSnapshot>> discovering = GitService::shared().snapshot(folder);
    try {
        // The wait must stay inside the try, as a failure of the pool's work is thrown from it.
        co_return co_await WorkPool::joining(discovering);
    } catch (const GitError &failure) {
        if (self)
            m_error = failure.kind() == GitError::Kind::gitNotInstalled ? QStringLiteral("git not installed") : failure.message();
    } catch (...) {
        if (self)
            m_error = NewItems::describe(std::current_exception());
    }
    co_return std::nullopt;
}

// Does nothing during a load or after a failed one, since m_repo may then describe an earlier
// item. A failed action still goes on to the reload.
QCoro::Task<> InspectorGitSection::perform(Action action)
{
    if (!m_repo || m_loading || m_error)
        co_return;
    QPointer<InspectorGitSection> self(this);
    // The item and root are copied before the wait, because the section may show something else
    // when the action ends.
    const QUrl item = url();
    const QUrl root = m_repo->root;
    QWidget *focused = focusWidget();
    QFuture<void> running;
    switch (action) {
    case Action::stage: running = GitService::shared().stage({item}, root); break;
    case Action::unstage: running = GitService::shared().unstage({item}, root); break;
    case Action::discard: running = GitService::shared().discard({item}, root); break;
    }
    try {
        co_await WorkPool::joining(running);
    } catch (const GitError &failure) {
        // Not shown: the reread shows the repository's real state.
        qCInfo(lcInspector) << "inspector git action failed:" << failure.message();
    } catch (...) {
        qCInfo(lcInspector) << "inspector git action failed:" << droppedFailure();
    }
    // If the section has moved on, the reload is left out: the item it would reread is no longer
    // the one shown.
    if (!self || item != url())
        co_return;
    QPointer<QWidget> keep(focused);
    // Must be set before reload, as load takes the flag in its first steps.
    m_readAgain = true; // what the action changed may not be heard yet by a list's watches
    QCoro::Task<> reading = reload();
    co_await reading;
    // The buttons were hidden while the repository was read: the key focus goes back.
    if (self && keep && keep->isVisible() && m_card->isAncestorOf(keep))
        keep->setFocus(Qt::OtherFocusReason);
}

void InspectorGitSection::askToDiscard()
{
    // Only one question is open at a time; further clicks are ignored until it closes.
    if (!m_repo || discardConfirmation())
        return;
    const QUrl item = url();
    const QString question = m_isDirectory ? QStringLiteral("Discard every unstaged change in “%1”?").arg(shownPath(item))
                                    : QStringLiteral("Discard the unstaged changes to “%1”?").arg(shownPath(item));
    auto *ask = new QMessageBox(QMessageBox::Warning, QStringLiteral("Discard"), question, QMessageBox::Cancel, this);
    ask->setObjectName(QStringLiteral("inspector.git.discardConfirmation"));
    ask->setTextFormat(Qt::PlainText);
    ask->setInformativeText(QStringLiteral("The work tree takes the staged version. This can’t be undone."));
    QAbstractButton *discard = ask->addButton(QStringLiteral("Discard"), QMessageBox::DestructiveRole);
    // Cancel is the default, so pressing Enter does not discard anything.
    ask->setDefaultButton(QMessageBox::Cancel);
    ask->setWindowModality(Qt::WindowModal);
    ask->setAttribute(Qt::WA_DeleteOnClose);
    // Any button arrives here, and Cancel just closes the box. The item captured when asking is
    // compared with the current one, and perform then applies its own checks.
    connect(ask, &QMessageBox::buttonClicked, this, [this, ask, discard, item](QAbstractButton *clicked) {
        // Only for the item the question named.
        if (clicked == discard && item == url())
            perform(Action::discard);
        ask->close();
    });
    // open() returns at once without a nested event loop; the answer comes through the handler
    // above.
    ask->open();
}

} // namespace Pelk
