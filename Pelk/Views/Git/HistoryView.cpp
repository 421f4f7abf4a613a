/*
 * Builds the history sheet and fills it with a coroutine that locates the repository, names it and
 * reads its log. The first show, and each change of the limit, starts load(), which stores its
 * outcome in the members and then calls showRows(), showDetail() and refresh() to bring the list,
 * the detail pane and the header up to date. Typing only filters the commits already loaded.
 * Choices from the list and from code both end in choose(), and m_applyingRows keeps selection
 * changes made by the code from being taken for the user's.
 */
#include "HistoryView.h"

#include "CommitDetailView.h"
#include "DiffSheetParts.h"
#include "GitFailureText.h"
#include "HistoryCommitDelegate.h"
#include "HistoryCommitsModel.h"

#include "Git/GitService.h"
#include "Models/Git/GitStatusCache.h"
#include "Models/Git/GitStatusSources.h"
#include "Platform/FileNameCodec.h"
#include "Platform/PoolAwaiter.h"
#include "Platform/WorkPool.h"
#include "Views/DesignSystem/PelkColor.h"
#include "Views/DesignSystem/PelkDivider.h"
#include "Views/DesignSystem/PelkFont.h"
#include "Views/Sheets/ListSheetParts.h"
#include "Views/Sheets/SheetHost.h"

#include <QCoro/QCoroFuture>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QScopeGuard>
#include <QSpinBox>
#include <QSplitter>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <sys/stat.h>

namespace Pelk {

namespace {

using DiffSheetParts::lastComponent;

// Where a target's history comes from: an existing folder lists the whole repository; anything
// else (a file, a path that is gone) lists the commits of that path, found from its folder.
struct TargetPlace
{
    // The target itself when it is a folder, else the folder that contains it.
    QUrl folder;
    bool isFolder = false;
    std::optional<QString> gitFolder; // the nearest folder above holding ".git"
};

// Touches the disk, so load() runs it on the I/O pool. For /r/src/a.cpp the folder is /r/src, and
// the search for ".git" starts there. stat() follows links, so a link to a folder counts as a
// folder.
TargetPlace placeOf(const QUrl &target)
{
    struct stat info;
    const QByteArray path = FileNameCodec::encode(FileNameCodec::localPath(target));
    TargetPlace place{target.adjusted(QUrl::RemoveFilename | QUrl::StripTrailingSlash), false, std::nullopt};
    if (::stat(path.constData(), &info) == 0 && S_ISDIR(info.st_mode))
        place = {target, true, std::nullopt};
    place.gitFolder = GitStatusCache::folderWithGitEntry(FileNameCodec::localPath(place.folder));
    return place;
}

// The repository the sheet names (its top and branch): as a list showing it reads it, else
// from one rev-parse, never a status run.
QCoro::Task<std::optional<RepoInfo>> nameRepository(QUrl folder)
{
    // Asked first because a read shared with a list costs no git process of its own; an empty
    // answer leads to the call below.
    QCoro::Task<std::optional<GitStatusSources::SharedRead>> asking = GitStatusSources::shared().sharedRead(folder);
    const std::optional<GitStatusSources::SharedRead> shared = co_await std::move(asking);
    if (shared)
        co_return std::optional<RepoInfo>(shared->repo);
    QFuture<std::optional<RepoInfo>> naming = GitService::shared().repoHead(folder);
    co_return co_await WorkPool::joining(naming);
}

const QString notInRepo = QStringLiteral("Not in a git repo");

} // namespace

// Only builds the widgets; loading waits for showEvent(). refresh() comes last because it writes
// to labels and pages that makeHeader() and makeContent() create.
HistoryView::HistoryView(const QUrl &target, QWidget *parent)
    : QDialog(parent), m_target(target), m_rows(new HistoryCommitsModel(this))
{
    setObjectName(QStringLiteral("historySheet"));
    setAccessibleName(QStringLiteral("Commit history"));
    setMinimumSize(920, 560);
    resize(1200, 800);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(makeHeader());
    column->addWidget(new PelkDivider(PelkDivider::Axis::horizontal, this));
    column->addWidget(makeContent(), 1);
    refresh();
}

HistoryView::~HistoryView() = default;

void HistoryView::install(SheetHost &host)
{
    host.setFactory(QStringLiteral("historyURL"), [](const QVariant &value, QWidget *parent) -> QDialog * {
        return new HistoryView(value.toUrl(), parent);
    });
}

QWidget *HistoryView::makeHeader()
{
    auto *header = new QWidget(this);
    auto *row = new QHBoxLayout(header);
    row->setContentsMargins(16, 12, 16, 12);
    row->setSpacing(10);
    // titleBlock() fills in m_title and m_subtitle, so they can be used only after this call.
    row->addLayout(DiffSheetParts::titleBlock(m_title, m_subtitle, header));
    m_title->setObjectName(QStringLiteral("historyTitle"));
    m_subtitle->setObjectName(QStringLiteral("historySubtitle"));
    row->addStretch(1);

    QWidget *filterBox = ListSheetParts::filterField(QStringLiteral("Filter by sha / subject / author"), m_filter, header);
    filterBox->setMaximumWidth(QWIDGETSIZE_MAX);
    m_filter->setFixedWidth(260);
    m_filter->installEventFilter(this);
    connect(m_filter, &QLineEdit::textChanged, this, &HistoryView::setQuery);
    row->addWidget(filterBox);

    m_stepper = new QSpinBox(header);
    m_stepper->setObjectName(QStringLiteral("historyLimit"));
    // The range goes before the value: a new QSpinBox ends at 99 and would cut 200 down to 99.
    // Steps are clamped to the range as well, so going down from 50 gives 25, and the next step up
    // gives 75.
    m_stepper->setRange(minimumLimit, maximumLimit);
    m_stepper->setSingleStep(limitStep);
    m_stepper->setValue(m_limit);
    m_stepper->setPrefix(QStringLiteral("Last "));
    m_stepper->setFont(PelkFont::caption(font()));
    m_stepper->setAccessibleName(QStringLiteral("Commits listed"));
    // A stepper: the arrows and keys step it; the number itself is not typed.
    m_stepper->findChild<QLineEdit *>()->setReadOnly(true);
    // Connected after the first setValue(), so building the sheet does not start a load.
    connect(m_stepper, &QSpinBox::valueChanged, this, [this](int value) {
        if (value == m_limit)
            return;
        m_limit = value;
        load(); // at once, every press
    });
    row->addWidget(m_stepper);

    m_done = ListSheetParts::headerButton(QStringLiteral("Done"), header);
    connect(m_done, &QPushButton::clicked, this, &QDialog::reject);
    row->addWidget(m_done);
    return header;
}

QWidget *HistoryView::makeContent()
{
    m_content = new QStackedWidget(this);
    // The pages must be added in the order of ContentArea, since refresh() uses the enum's value
    // as the page index: spinner 0, error 1, commits 2, empty 3.
    m_content->addWidget(DiffSheetParts::spinnerPage(m_content));

    m_content->addWidget(DiffSheetParts::errorPage(m_content, font(), m_errorText, PelkToken::danger));
    m_errorText->setObjectName(QStringLiteral("historyError"));

    auto *split = new QSplitter(Qt::Horizontal, m_content);
    split->setChildrenCollapsible(false);
    m_list = new QListView(split);
    m_list->setObjectName(QStringLiteral("historyCommits"));
    m_list->setAccessibleName(QStringLiteral("Commits"));
    m_list->setModel(m_rows);
    // A view does not own its delegate, so the list is made its parent to have it deleted along
    // with the list.
    m_list->setItemDelegate(new HistoryCommitDelegate(m_list));
    // Holds because the delegate's size hint depends on the font and not on the row; a delegate
    // with rows of varying height would need this off.
    m_list->setUniformItemSizes(true);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setMinimumWidth(360);
    // Rows end their subject in "…" at the list's width: nothing lies beside them to scroll to.
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list->setMouseTracking(true);
    // setModel() gives the list a new selection model, so this connection has to come after it.
    connect(m_list->selectionModel(), &QItemSelectionModel::selectionChanged, this, &HistoryView::followListSelection);

    m_detailArea = new QStackedWidget(split);
    m_detailArea->setMinimumWidth(520);
    m_pickCommit = new EmptyStateView(PelkSymbol::Name::handPointLeft, m_detailArea);
    m_pickCommit->setTexts(QStringLiteral("Pick a commit"), QStringLiteral("Select a row to see what changed."));
    m_detailArea->addWidget(m_pickCommit);
    split->addWidget(m_list);
    split->addWidget(m_detailArea);
    split->setStretchFactor(0, 0);
    split->setStretchFactor(1, 1);
    split->setSizes({360, 840});
    m_content->addWidget(split);

    m_noHistory = new EmptyStateView(PelkSymbol::Name::clockBadgeQuestionmark, m_content);
    m_noHistory->setTexts(QStringLiteral("No commit history yet"),
                          QStringLiteral("This path hasn't been committed to the repo yet — once it lands in a commit, "
                                         "history will appear here."));
    m_content->addWidget(m_noHistory);
    return m_content;
}

void HistoryView::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // A sheet that is hidden and shown again keeps its rows and does not load a second time.
    if (!m_started) {
        m_started = true;
        m_filter->setFocus();
        load();
    }
}

// The filter field hands the list its moving keys, so the sheet is read without the mouse.
bool HistoryView::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_filter && event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        // Arrows with a modifier, such as Shift, stay with the text field. Returning true stops
        // the field from handling the key too.
        if (key->modifiers() == Qt::NoModifier && (key->key() == Qt::Key_Down || key->key() == Qt::Key_Up)) {
            ListSheetParts::stepCurrentRow(m_list, key->key() == Qt::Key_Down ? 1 : -1);
            return true;
        }
        // Enter is consumed here, so it moves the focus to the list and does not reach the dialog,
        // where it could press a default button.
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            m_list->setFocus();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

CommitDetailView *HistoryView::detailView() const
{
    return m_detail.data();
}

QList<GitCommit> HistoryView::filtered() const
{
    // Worked out from the loaded commits, not read from the model, by the same filter the model
    // uses.
    return HistoryCommitsModel::filter(m_commits, m_query);
}

HistoryView::ContentArea HistoryView::contentArea() const
{
    // The order matters: a running load hides an old error, and an error hides commits kept from
    // an earlier load. Emptiness is judged before filtering, so a query that matches nothing shows
    // an empty list, not the "No commit history yet" page.
    if (m_loading)
        return ContentArea::spinner;
    if (m_error)
        return ContentArea::error;
    return m_commits.isEmpty() ? ContentArea::empty : ContentArea::commits;
}

QString HistoryView::titleText() const
{
    return QStringLiteral("History · ") + lastComponent(m_target);
}

QString HistoryView::subtitleText() const
{
    if (!m_repo)
        return {};
    // Gives "repo  ·  main" with a branch and just "repo" without one.
    QString text = lastComponent(m_repo->root);
    if (m_repo->branch)
        text += QStringLiteral("  ·  ") + *m_repo->branch;
    return text;
}

void HistoryView::setQuery(const QString &query)
{
    if (query == m_query)
        return;
    // Stored before the field is changed: setText() emits textChanged, which calls this method
    // again, and that inner call must find the query equal and stop.
    m_query = query;
    if (m_filter->text() != query)
        m_filter->setText(query);
    showRows();
}

// Looks among the filtered rows, so a hash the filter hides, or one that is not loaded, clears the
// choice just as no hash does. The commit is copied into m_selected, which lets it outlive later
// resets of the model.
void HistoryView::choose(const std::optional<QString> &sha)
{
    m_selected.reset();
    if (sha) {
        const int row = m_rows->rowOf(*sha);
        if (row >= 0)
            m_selected = m_rows->filtered().at(row);
    }
    const int row = m_selected ? m_rows->rowOf(m_selected->sha) : -1;
    // Without the flag, changing the list's selection would call followListSelection() and from
    // there choose() again.
    m_applyingRows = true;
    if (row >= 0)
        m_list->setCurrentIndex(m_rows->index(row));
    else
        m_list->clearSelection();
    m_applyingRows = false;
    showDetail();
}

void HistoryView::stepLimit(int steps)
{
    // Goes through the spin box, so the clamping and the valueChanged handler that starts the load
    // apply as they do for a press.
    m_stepper->stepBy(steps);
}

void HistoryView::followListSelection()
{
    if (m_applyingRows)
        return;
    const QModelIndexList rows = m_list->selectionModel()->selectedRows();
    if (rows.isEmpty())
        choose(std::nullopt);
    else
        choose(rows.first().data(HistoryCommitsModel::ShaRole).toString());
}

// The list shows the commits that pass the filter; the selection follows the chosen commit
// while it is listed, and nothing changes the chosen commit but the user.
void HistoryView::showRows()
{
    m_applyingRows = true;
    // The reset drops the list's selection, so it is set again afterwards, by hash because the row
    // may have moved: a commit in row 5 can be in row 2 once the filter narrows.
    m_rows->setContents(m_commits, m_query);
    const int row = m_selected ? m_rows->rowOf(m_selected->sha) : -1;
    if (row >= 0)
        m_list->setCurrentIndex(m_rows->index(row));
    else
        m_list->clearSelection();
    m_applyingRows = false;
}

void HistoryView::showDetail()
{
    if (!m_selected || !m_repo) {
        if (m_detail)
            m_detail->deleteLater();
        m_detailArea->setCurrentWidget(m_pickCommit);
        return;
    }
    // A commit gets a detail view of its own: its files, diff and explanation start afresh.
    if (!m_detail || m_detail->commit().sha != m_selected->sha || m_detail->repoRoot() != m_repo->root) {
        if (m_detail)
            m_detail->deleteLater();
        // Reached only when the hash or the repository differs from the view on display, so
        // reloading with the same choice keeps the present view and what the user has open in it.
        m_detail = new CommitDetailView(m_repo->root, *m_selected, m_detailArea);
        m_detailArea->addWidget(m_detail);
        // From the commits Tab goes on to the commit's files, not back up to the header (where
        // Down would change "Last 200").
        QWidget::setTabOrder(m_list, m_detail->fileList());
    }
    m_detailArea->setCurrentWidget(m_detail);
}

// Derives the header, error text and visible page from the members; call it after changing m_repo,
// m_error or m_loading, as nothing here watches them.
void HistoryView::refresh()
{
    m_title->setText(titleText());
    m_subtitle->setText(subtitleText());
    m_subtitle->setVisible(m_repo.has_value());
    m_errorText->setText(m_error.value_or(QString()));
    m_content->setCurrentIndex(int(contentArea()));
}

QCoro::Task<> HistoryView::load()
{
    // The sheet can be closed while the coroutine waits, so members may be touched after a wait
    // only once this pointer is known to be set.
    QPointer<HistoryView> self(this);
    // Each load takes the next number. If load 1 is waiting when a press starts load 2, load 1
    // wakes to find 1 != 2 and returns without publishing.
    const quint64 generation = ++m_loadGeneration;
    ++m_loadsRunning;
    // Runs on each way out, early returns included, so a replaced load is counted down too.
    const auto ended = qScopeGuard([self] {
        if (self)
            --self->m_loadsRunning;
    });
    m_loading = true;
    refresh();
    const QUrl target = m_target;
    const int limit = m_limit;
    // To be asked after each co_await, before any member is used; it tests the pointer first, so
    // the number is not read from a deleted sheet.
    const auto superseded = [&self, generation] { return !self || generation != self->m_loadGeneration; };

    QFuture<TargetPlace> placing = WorkPool::run(WorkPool::io(), [target] { return placeOf(target); });
    const TargetPlace place = co_await WorkPool::joining(placing);
    if (superseded())
        co_return;
    // The exception is kept and handled below the try block, after the check there, so the failure
    // of a replaced load is dropped like its result.
    std::exception_ptr failure;
    std::optional<QList<GitCommit>> commits;
    try {
        std::optional<RepoInfo> repo;
        if (place.gitFolder) {
            // The log starts at once, run where the repository's top is; the repository is
            // named beside it.
            const QUrl in = FileNameCodec::fileUrl(*place.gitFolder);
            const std::optional<QUrl> pathLimit = place.isFolder ? std::nullopt : std::optional<QUrl>(target);
            QFuture<QList<GitCommit>> listing = GitService::shared().log(pathLimit, in, limit);
            // A QCoro task starts running when it is called, so the naming and the log are both
            // under way before the first wait.
            QCoro::Task<std::optional<RepoInfo>> naming = nameRepository(in);
            repo = co_await std::move(naming);
            if (superseded())
                co_return;
            // Published ahead of the log, so the header can name the repository while the spinner
            // still shows.
            m_repo = repo;
            if (repo) {
                refresh();
                commits = co_await WorkPool::joining(listing);
            }
        } else {
            m_repo.reset();
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (superseded())
        co_return;
    if (failure) {
        m_error = gitFailureText(failure); // the commits loaded before stay, hidden
    } else if (!m_repo) {
        m_commits.clear();
        m_error = notInRepo;
    } else {
        // The log has a value here: with no failure and a repository set, the wait for it above
        // was completed.
        m_commits = std::move(*commits);
        m_error.reset();
    }
    // Cleared before refresh(), or contentArea() would still pick the spinner.
    m_loading = false;
    showRows();
    showDetail();
    refresh();
    // Emitted last, so listeners find the members and widgets settled. This load still counts in
    // loadsRunning() at that moment, as the guard runs when the coroutine ends.
    Q_EMIT loaded();
}

} // namespace Pelk
