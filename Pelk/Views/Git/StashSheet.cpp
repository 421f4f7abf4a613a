/*
 * Shows one repository's stashes in a dialog and runs apply, pop or drop on a row. The constructor
 * builds the widgets, and the first show starts a listing. A listing or an action changes the
 * state members across its awaits, then calls a refresh that derives page, error line and button
 * states from them. One error string serves both failed listings and failed actions, with a flag
 * telling which. Listings carry a generation number, so that an overtaken one can be told apart
 * when it ends.
 */
#include "StashSheet.h"

#include "LatestLoad.h"
#include "DiffSheetParts.h"
#include "Views/DesignSystem/PelkFont.h"
#include "GitFailureText.h"
#include "StashRowDelegate.h"

#include "Git/GitService.h"
#include "Views/DesignSystem/PelkColor.h"
#include "Views/DesignSystem/PelkDivider.h"
#include "Views/Sheets/ListSheetParts.h"
#include "Views/Sheets/SheetHost.h"
#include "Platform/Logging.h"
#include "Platform/PoolAwaiter.h"

#include <QCoro/QCoroFuture>
#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QPointer>
#include <QPushButton>
#include <QStackedWidget>
#include <QStandardItemModel>
#include <QVBoxLayout>

namespace Pelk {

StashSheet::StashSheet(const QUrl &repo, QWidget *parent) : QDialog(parent), m_repo(repo)
{
    setObjectName(QStringLiteral("stashSheet"));
    setAccessibleName(QStringLiteral("Git stash list"));
    setMinimumSize(720, 420);
    resize(880, 520);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(makeHeader());
    column->addWidget(new PelkDivider(PelkDivider::Axis::horizontal, this));
    column->addWidget(makeActionFailure());
    column->addWidget(makeContent(), 1);
    // Comes last because refresh() uses the stack, both labels, the Refresh button and the
    // delegate, which the make functions create. As m_loading starts true, it shows the spinner
    // until the first listing ends.
    refresh();
}

StashSheet::~StashSheet() = default;

void StashSheet::install(SheetHost &host)
{
    host.setFactory(QStringLiteral("stashRepo"), [](const QVariant &value, QWidget *parent) -> QDialog * {
        return new StashSheet(value.toUrl(), parent);
    });
}

QString StashSheet::emptyTitle()
{
    return QStringLiteral("No stashes");
}

QString StashSheet::emptyDescription()
{
    return QStringLiteral("Run a `git stash push` from the terminal \u2014 or stash this file from the Git context menu \u2014 and "
                          "entries will appear here.");
}

QString StashSheet::subtitleText() const
{
    return DiffSheetParts::lastComponent(m_repo);
}

QWidget *StashSheet::makeHeader()
{
    auto *header = new QWidget(this);
    auto *row = new QHBoxLayout(header);
    row->setContentsMargins(16, 12, 16, 12);
    row->setSpacing(8);
    row->addWidget(ListSheetParts::headerSymbol(PelkSymbol::Name::trayFull, header));
    row->addWidget(ListSheetParts::headerTitles(QStringLiteral("Stashes"), subtitleText(), header));
    row->addStretch(1);
    m_refresh = ListSheetParts::headerButton(QStringLiteral("Refresh"), header);
    m_refresh->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_R));
    // The returned task is dropped, which does not cancel it: a QCoro task starts at the call and
    // runs on without its handle.
    connect(m_refresh, &QPushButton::clicked, this, [this] { load(); });
    row->addWidget(m_refresh);
    m_done = ListSheetParts::headerButton(QStringLiteral("Done"), header);
    connect(m_done, &QPushButton::clicked, this, &QDialog::reject);
    row->addWidget(m_done);
    return header;
}

QWidget *StashSheet::makeActionFailure()
{
    m_actionFailure = new QWidget(this);
    auto *line = new QVBoxLayout(m_actionFailure);
    line->setContentsMargins(12, 8, 12, 8);
    // The label pointer is filled in through the argument, so this call has to precede the use of
    // m_actionFailureText below.
    line->addWidget(DiffSheetParts::failureLine(m_actionFailureText, PelkFont::caption(font()), m_actionFailure));
    m_actionFailureText->setObjectName(QStringLiteral("stashActionError"));
    m_actionFailure->hide();
    return m_actionFailure;
}

QWidget *StashSheet::makeContent()
{
    // Pages are added in the order of ContentArea (spinner 0, error 1, stashes 2, empty 3),
    // because refresh() uses the enum's value as the page index. A new page needs its enum value
    // at the same place.
    m_content = new QStackedWidget(this);
    m_content->addWidget(DiffSheetParts::spinnerPage(m_content));
    m_content->addWidget(DiffSheetParts::errorPage(m_content, font(), m_errorText, PelkToken::danger));
    m_errorText->setObjectName(QStringLiteral("stashError"));

    auto *inset = new QWidget(m_content);
    auto *insetColumn = new QVBoxLayout(inset);
    insetColumn->setContentsMargins(12, 10, 12, 10);
    m_list = new QListView(inset);
    m_list->setObjectName(QStringLiteral("stashList"));
    m_list->setAccessibleName(QStringLiteral("Stashes"));
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_rows = new QStandardItemModel(this);
    m_list->setModel(m_rows);
    m_delegate = new StashRowDelegate(m_list);
    m_list->setItemDelegate(m_delegate);
    connect(m_delegate, &RowButtonsDelegate::pressed, this,
            [this](const QModelIndex &index, int button, const QRect &) { onRowButton(index, button); });
    // Connected after setModel(), which gives the view a new selection model. Later reloads only
    // clear and refill m_rows, so this connection stays good.
    connect(m_list->selectionModel(), &QItemSelectionModel::selectionChanged, this, &StashSheet::followSelection);
    insetColumn->addWidget(m_list);
    m_content->addWidget(inset);

    m_empty = new EmptyStateView(PelkSymbol::Name::tray, m_content);
    m_empty->setTexts(emptyTitle(), emptyDescription(), true);
    m_content->addWidget(m_empty);
    return m_content;
}

void StashSheet::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // A dialog can be shown more than once; only the first show lists the stashes by itself.
    if (!m_started) {
        m_started = true;
        load();
    }
}

StashSheet::ContentArea StashSheet::contentArea() const
{
    // The order of the checks matters: loading hides an earlier error as well as old rows, and an
    // error takes the page only when the listing failed. After a refused action the entries still
    // decide between list and empty state.
    if (m_loading)
        return ContentArea::spinner;
    if (m_error && m_listFailed)
        return ContentArea::error;
    return m_entries.isEmpty() ? ContentArea::empty : ContentArea::stashes;
}

void StashSheet::refresh()
{
    // Read before the page changes, so that the focus test below can tell a list that has just
    // appeared from one already in view.
    const bool listWasShown = m_content->currentIndex() == int(ContentArea::stashes);
    m_content->setCurrentIndex(int(contentArea()));
    m_errorText->setText(m_error.value_or(QString()));
    m_actionFailureText->setText(m_error.value_or(QString()));
    // Both labels get the same sentence; m_listFailed decides which is seen. During a load this
    // line hides, though m_error keeps its text until the listing ends.
    m_actionFailure->setVisible(m_error && !m_listFailed && !m_loading);
    m_refresh->setEnabled(!m_loading);
    // Tests whether an index is held, not its number: an action on stash@{0} disables the buttons
    // too.
    m_delegate->setActionsEnabled(!m_actingIndex);
    // The rows take the keys when they come (first listing, after an error).
    QWidget *focused = focusWidget();
    // Focus moves only from nowhere or from the header buttons, so a refresh while the list is
    // already shown leaves it alone.
    if (contentArea() == ContentArea::stashes && !listWasShown && (!focused || focused == m_refresh || focused == m_done))
        m_list->setFocus();
}

// The row the keyboard is on stays on its stash (found by its commit, as numbers shift when
// stashes come and go), else the newest.
void StashSheet::showRows()
{
    // Read before clear(), which invalidates the current index. Without a current row this is
    // empty and the newest row is used. Example: the keyboard is on stash@{0}, another stash is
    // pushed, and the same commit is found again as stash@{1}.
    const QString keep = m_list->currentIndex().data(StashRowDelegate::CommitRole).toString();
    m_rows->clear();
    for (const GitStashEntry &entry : m_entries) {
        auto *item = new QStandardItem;
        const QString reference = StashRowDelegate::reference(entry.index);
        const QString shown = reference + QLatin1Char(' ') + entry.message;
        item->setData(shown, Qt::DisplayRole);
        // Example: index 0, message "fix parser" and branch "main" give "stash@{0}, fix parser, on
        // main".
        QString spoken = reference + QStringLiteral(", ") + entry.message;
        if (!entry.branch.isEmpty())
            spoken += QStringLiteral(", on ") + entry.branch;
        item->setData(spoken, Qt::AccessibleTextRole);
        item->setData(entry.index, StashRowDelegate::IndexRole);
        item->setData(entry.message, StashRowDelegate::MessageRole);
        item->setData(entry.branch, StashRowDelegate::BranchRole);
        item->setData(entry.commit, StashRowDelegate::CommitRole);
        item->setEditable(false);
        // The item has a valid index only once it is in the model, so the current row is set after
        // this.
        m_rows->appendRow(item);
        if (!keep.isEmpty() && keep == entry.commit)
            m_list->setCurrentIndex(item->index());
    }
    // NoUpdate makes the newest row current without selecting it, so m_selected does not change by
    // this.
    if (!m_list->currentIndex().isValid() && m_rows->rowCount() > 0)
        m_list->selectionModel()->setCurrentIndex(m_rows->index(0, 0), QItemSelectionModel::NoUpdate);
}

void StashSheet::followSelection()
{
    const QModelIndexList rows = m_list->selectionModel()->selectedRows();
    if (rows.isEmpty())
        m_selected.reset();
    else
        m_selected = rows.first().data(StashRowDelegate::IndexRole).toInt();
}

void StashSheet::onRowButton(const QModelIndex &index, int button)
{
    // act() itself has no such check, so this is what keeps a second button press from starting
    // another action meanwhile.
    if (m_actingIndex)
        return;
    // The button's number is taken as the Action value: 0 apply, 1 pop, 2 drop.
    act(Action(button), index.data(StashRowDelegate::IndexRole).toInt());
}

QCoro::Task<> StashSheet::load()
{
    QPointer<QObject> self(this);
    const quint64 generation = ++m_loadGeneration;
    const quint64 *loads = &m_loadGeneration;
    m_loading = true;
    refresh();
    QFuture<QList<GitStashEntry>> listing = GitService::shared().stashList(m_repo);
    std::optional<LoadOutcome<QList<GitStashEntry>>> outcome = co_await latestLoad(self, loads, generation, listing);
    // Returns before touching any member, since the sheet may be gone by now.
    if (!outcome)
        co_return;
    if (outcome->failure) {
        m_error = failureSentence(outcome->failure);
        m_listFailed = true;
        // With no entries, showRows() leaves no row to act on beneath the error page.
        m_entries.clear();
    } else {
        m_entries = std::move(outcome->value);
        m_error.reset();
        m_listFailed = false;
    }
    m_loading = false;
    // Rows come before refresh(), which may give the list the focus and should find its current
    // row set.
    showRows();
    refresh();
    Q_EMIT settled();
}

QCoro::Task<> StashSheet::act(Action action, int index)
{
    QPointer<StashSheet> self(this);
    // Looked up before the first await, while m_entries still holds the list the index came from.
    // It stays empty when no entry has that index.
    std::optional<QString> commit;
    for (const GitStashEntry &entry : m_entries) {
        if (entry.index == index)
            commit = entry.commit;
    }
    m_actingIndex = index;
    refresh();
    GitService &git = GitService::shared();
    const QUrl repo = m_repo;
    // Kept for later because C++ allows no co_await inside a catch block, and a changed list has
    // to be read again.
    std::exception_ptr failure;
    bool listChanged = false;
    try {
        QFuture<void> acting = action == Action::apply ? git.stashApply(index, repo, commit)
            : action == Action::pop                    ? git.stashPop(index, repo, commit)
                                                       : git.stashDrop(index, repo, commit);
        co_await WorkPool::joining(acting);
    } catch (const GitError &error) {
        listChanged = error.kind() == GitError::Kind::stashListChanged;
        failure = std::current_exception();
    } catch (...) {
        failure = std::current_exception();
    }
    // The sheet can be closed while git runs; the action still finishes, but its result is dropped
    // here.
    if (!self)
        co_return;
    if (!failure) {
        // m_actingIndex is still set during this listing, so the row buttons stay disabled until
        // the new rows are in. load() sets or clears m_error itself.
        QCoro::Task<> listing = load();
        co_await std::move(listing);
        if (!self)
            co_return;
    } else if (listChanged) {
        // The rows are read again behind the sentence, so the next listing shown is current.
        ++m_loadGeneration;
        try {
            QFuture<QList<GitStashEntry>> listing = git.stashList(repo);
            QList<GitStashEntry> entries = co_await WorkPool::joining(listing);
            if (!self)
                co_return;
            m_entries = std::move(entries);
            showRows();
        } catch (...) {
            // The old rows stay when this second reading fails; the sentence shown is still the
            // action's own failure.
            qCInfo(lcGit) << "the stash list unread again after a change:" << droppedFailure();
        }
        // Needed again after the catch, as the await can also end in an exception once the sheet
        // has gone.
        if (!self)
            co_return;
        m_error = failureSentence(failure);
    } else {
        m_error = failureSentence(failure);
    }
    m_actingIndex.reset();
    refresh();
    // After a successful action whose listing was published, this is the second settled(): load()
    // has emitted one already, with m_actingIndex still set.
    Q_EMIT settled();
}

} // namespace Pelk
