/*
 * Shows one repository's changed files beside the diff of the selected one, and stages, unstages
 * or discards a whole file at a time. What the sheet shows is kept in members such as m_loading,
 * m_error and m_selection; the methods that change them then call refresh(), which turns them into
 * stack pages, texts and enabled buttons. The first show starts the status read, a new selection
 * starts a diff read, and a successful operation repeats both, status first. Each read takes a
 * generation number, and a result whose number is no longer the newest is dropped.
 */
#include "StagingView.h"

#include "DiffRowDelegate.h"
#include "DiffRowsModel.h"
#include "DiffSheetParts.h"
#include "GitStatusGlyph.h"
#include "StagingFilesModel.h"

#include "Views/DesignSystem/PelkColor.h"
#include "Views/DesignSystem/PelkToken.h"
#include "Views/DesignSystem/PelkDivider.h"
#include "Views/DesignSystem/PelkFont.h"
#include "Views/DesignSystem/PelkSymbol.h"
#include "Views/Sheets/ListSheetParts.h"
#include "Views/Sheets/SheetHost.h"
#include "LatestLoad.h"
#include "GitFailureText.h"
#include "Git/GitService.h"
#include "Platform/Logging.h"
#include "Platform/PoolAwaiter.h"

#include <QHBoxLayout>
#include <QItemSelection>
#include <QLabel>
#include <QListView>
#include <QPushButton>
#include <QSplitter>
#include <QStackedWidget>
#include <QStyledItemDelegate>
#include <QVBoxLayout>
#include <QCoro/QCoroFuture>
#include <QPointer>

namespace Pelk {

namespace {

using DiffSheetParts::lastComponent;

QFont headline(const QFont &base)
{
    QFont font = PelkFont::body(base, 13);
    font.setWeight(QFont::DemiBold);
    return font;
}

// The rows draw as the style draws list items; a title row never shows the focus frame that
// the list gives its current row before a file is chosen.
class StagingRowDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

protected:
    // The flag is cleared after the base call, on the finished option. Only the focus bit goes, so
    // a title row keeps its other state flags and file rows are left as they were.
    void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override
    {
        QStyledItemDelegate::initStyleOption(option, index);
        if (index.data(StagingFilesModel::IsTitleRole).toBool())
            option->state &= ~QStyle::State_HasFocus;
    }
};

// A push button inside a QDialog is auto-default unless told otherwise, so Enter pressed elsewhere
// in the sheet could click it. Turning that off matters most for Discard.
QPushButton *footerButton(const QString &text, PelkSymbol::Name symbol, QWidget *parent)
{
    auto *button = new QPushButton(PelkTokens::symbol(symbol, PelkToken::primary, 14), text, parent);
    button->setAutoDefault(false);
    return button;
}

} // namespace

// The models and the delegate are built in the initialiser list because the make functions hand
// them to the lists. refresh() comes last since it dereferences widgets from the main area and the
// footer; with m_loading initially true it brings up the spinner. No git read starts here, that
// waits for showEvent().
StagingView::StagingView(const QUrl &repoRoot, QWidget *parent)
    : QDialog(parent)
    , m_repoRoot(repoRoot)
    , m_files(new StagingFilesModel(repoRoot, font(), this))
    , m_diffRows(new DiffRowsModel(this))
    , m_diffDelegate(new DiffRowDelegate(this))
{
    setObjectName(QStringLiteral("stagingView"));
    setAccessibleName(QStringLiteral("Staging view"));
    setMinimumSize(880, 520);
    resize(1100, 700);
    m_diffRows->setShowAll(true); // every line of the diff; the list draws only those on screen
    m_diffDelegate->setShowsLineNumbers(false);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(makeHeader());
    column->addWidget(new PelkDivider(PelkDivider::Axis::horizontal, this));
    column->addWidget(makeMainArea(), 1);
    column->addWidget(new PelkDivider(PelkDivider::Axis::horizontal, this));
    column->addWidget(makeFooter());

    // A ticked row acts on its own file, which need not be the selected one, so the URL comes from
    // the signal and not from m_selection.
    connect(m_files, &StagingFilesModel::checkToggled, this, [this](const QUrl &url, bool stage) {
        runOp(stage ? Operation::stage : Operation::unstage, url);
    });
    refresh();
}

StagingView::~StagingView() = default;

// The factory expects the field's value to hold the repository's URL; the host supplies the
// parent.
void StagingView::install(SheetHost &host)
{
    host.setFactory(QStringLiteral("stagingRepo"), [](const QVariant &value, QWidget *parent) -> QDialog * {
        return new StagingView(value.toUrl(), parent);
    });
}

QWidget *StagingView::makeHeader()
{
    auto *header = new QWidget(this);
    auto *row = new QHBoxLayout(header);
    row->setContentsMargins(12, 12, 12, 12);
    row->addWidget(plainLabel(QStringLiteral("Changes"), headline(font()), header));
    row->addWidget(plainLabel(lastComponent(m_repoRoot), PelkFont::caption(font()), header, PelkToken::secondary));
    row->addStretch(1);
    m_refresh = new QPushButton(header);
    m_refresh->setIcon(PelkTokens::symbol(PelkSymbol::Name::arrowClockwise, PelkToken::primary, 14));
    m_refresh->setFlat(true);
    m_refresh->setToolTip(QStringLiteral("Refresh"));
    m_refresh->setAccessibleName(QStringLiteral("Refresh"));
    m_refresh->setAutoDefault(false);
    // The returned task is dropped on purpose: a QCoro task starts at once and runs on without its
    // handle. A click during a running read simply starts a newer one, and the older result is
    // then ignored.
    connect(m_refresh, &QPushButton::clicked, this, [this] { load(); });
    row->addWidget(m_refresh);
    m_done = new QPushButton(QStringLiteral("Done"), header);
    m_done->setAutoDefault(false);
    connect(m_done, &QPushButton::clicked, this, &QDialog::reject); // Escape does the same
    row->addWidget(m_done);
    return header;
}

QWidget *StagingView::makeMainArea()
{
    m_main = new QStackedWidget(this);
    QWidget *spinnerPage = DiffSheetParts::spinnerPage(m_main);
    // errorPage() fills in m_errorText, which is null until then, so this call must come before
    // the label is used.
    QWidget *errorPage = DiffSheetParts::errorPage(m_main, font(), m_errorText, PelkToken::danger);
    m_errorText->setObjectName(QStringLiteral("stagingError"));

    auto *split = new QSplitter(Qt::Horizontal, m_main);
    split->setChildrenCollapsible(false);
    split->addWidget(makeFilesPane());
    split->addWidget(makeDiffPane());
    // Only the diff pane has a stretch factor, so widening the sheet gives the extra room to the
    // diff and the file list keeps its width.
    split->setStretchFactor(1, 1);
    // 340 + 760 = 1100, the sheet's initial width. The panes' minimum widths, 280 and 460, also
    // fit within the sheet's minimum of 880.
    split->setSizes({340, 760});

    m_clean = new EmptyStateView(PelkSymbol::Name::checkmarkSeal, m_main);
    m_clean->setTexts(QStringLiteral("Working tree clean"),
                      QStringLiteral("Nothing to stage. Make a change in this repo, then return — or pull from your "
                                     "upstream to fast-forward."));
    // The order must match the MainArea enum, because refresh() uses the enum value as the page
    // number: spinner 0, error 1, split 2, clean 3.
    for (QWidget *page : std::initializer_list<QWidget *>{spinnerPage, errorPage, split, m_clean})
        m_main->addWidget(page);
    return m_main;
}

QWidget *StagingView::makeFilesPane()
{
    // Created without a parent; the splitter takes ownership when makeMainArea() adds it.
    m_fileList = new QListView;
    m_fileList->setObjectName(QStringLiteral("stagingFiles"));
    m_fileList->setMinimumWidth(280);
    m_fileList->setModel(m_files);
    // setItemDelegate() does not take ownership, so the list is made the delegate's parent.
    m_fileList->setItemDelegate(new StagingRowDelegate(m_fileList));
    m_fileList->setUniformItemSizes(true); // 10,000 changed files lay out at once
    m_fileList->setSelectionMode(QAbstractItemView::SingleSelection);
    m_fileList->setTextElideMode(Qt::ElideMiddle);
    m_fileList->setIconSize(QSize(GitStatusGlyph::width, GitStatusGlyph::width));
    m_fileList->setFrameShape(QFrame::NoFrame);
    m_fileList->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_fileList->setAccessibleName(QStringLiteral("Changed files"));
    // The selection, not the current row: the list makes a row current when it takes the
    // focus, which chooses nothing.
    connect(m_fileList->selectionModel(), &QItemSelectionModel::selectionChanged, this, &StagingView::followListSelection);
    return m_fileList;
}

// Builds two pages: 0 asks for a file, 1 holds the title and the diff body. refresh() picks
// between them by whether m_selection is set, so the order of the two addWidget() calls on
// m_diffPane counts.
QWidget *StagingView::makeDiffPane()
{
    m_diffPane = new QStackedWidget;
    m_diffPane->setMinimumWidth(460);
    auto *pick = new EmptyStateView(PelkSymbol::Name::handPointLeft, m_diffPane);
    pick->setTexts(QStringLiteral("Pick a file"), QStringLiteral("Select a file to preview its diff."));
    m_diffPane->addWidget(pick);

    auto *panel = new QWidget(m_diffPane);
    auto *column = new QVBoxLayout(panel);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto *title = new QWidget(panel);
    auto *row = new QHBoxLayout(title);
    row->setContentsMargins(12, 8, 12, 8);
    m_diffName = plainLabel(QString(), headline(font()), title);
    m_diffName->setObjectName(QStringLiteral("stagingDiffName"));
    m_diffSide = plainLabel(QString(), PelkFont::caption(font()), title, PelkToken::secondary);
    m_diffSide->setObjectName(QStringLiteral("stagingDiffSide"));
    row->addWidget(m_diffName);
    row->addStretch(1);
    row->addWidget(m_diffSide);
    column->addWidget(title);
    column->addWidget(new PelkDivider(PelkDivider::Axis::horizontal, panel));

    m_diffBody = new QStackedWidget(panel);
    QWidget *spinnerPage = DiffSheetParts::spinnerPage(m_diffBody);
    m_diffList = new QListView;
    m_diffList->setObjectName(QStringLiteral("stagingDiff"));
    m_diffList->setModel(m_diffRows);
    m_diffList->setItemDelegate(m_diffDelegate);
    m_diffList->setUniformItemSizes(true);
    m_diffList->setSelectionMode(QAbstractItemView::NoSelection);
    m_diffList->setFrameShape(QFrame::NoFrame);
    m_diffList->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_diffList->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_noDiff = new EmptyStateView(PelkSymbol::Name::equalCircle, m_diffBody);
    auto *diffPage = new QWidget(m_diffBody); // the lines sit 4 pixels from the dividers
    auto *diffColumn = new QVBoxLayout(diffPage);
    diffColumn->setContentsMargins(0, 4, 0, 4);
    diffColumn->addWidget(m_diffList);
    // These pages follow DiffArea without its first value, pickAFile, which belongs to the outer
    // stack. So spinner (1) is page 0, diff (2) is page 1 and noDiff (3) is page 2, and refresh()
    // subtracts one.
    for (QWidget *page : std::initializer_list<QWidget *>{spinnerPage, diffPage, m_noDiff})
        m_diffBody->addWidget(page);
    column->addWidget(m_diffBody, 1);
    m_diffPane->addWidget(panel);
    return m_diffPane;
}

QWidget *StagingView::makeFooter()
{
    auto *footer = new QWidget(this);
    auto *row = new QHBoxLayout(footer);
    row->setContentsMargins(12, 12, 12, 12);
    row->setSpacing(8);
    row->addStretch(1);
    m_discard = footerButton(QStringLiteral("Discard"), PelkSymbol::Name::trash, footer);
    m_discard->setToolTip(QStringLiteral("Reverts the selected file's working-tree changes"));
    m_unstage = footerButton(QStringLiteral("Unstage"), PelkSymbol::Name::minusSquare, footer);
    m_stage = footerButton(QStringLiteral("Stage"), PelkSymbol::Name::plusSquare, footer);
    // The shortcut belongs to the button, so it does nothing while refresh() has the button
    // disabled.
    m_stage->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_S));
    const std::pair<QPushButton *, Operation> buttons[] = {
        {m_discard, Operation::discard}, {m_unstage, Operation::unstage}, {m_stage, Operation::stage}};
    for (const auto &[button, operation] : buttons) {
        // The init-capture copies the operation into the lambda: C++17 does not allow a structured
        // binding to be captured by its plain name, and a reference would outlive the array.
        connect(button, &QPushButton::clicked, this, [this, operation = operation] { startOperation(operation); });
        row->addWidget(button);
    }
    return footer;
}

// The first read waits until the sheet is shown. Show events can come again, for instance after
// the window was minimised, and m_started keeps them from reading the status anew.
void StagingView::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (!m_started) {
        m_started = true;
        load();
    }
}

const QList<GitFileEntry> &StagingView::entries() const
{
    return m_files->entries();
}

// The model gives positions in entries(), not list rows. The entries are copied out, so the result
// stays valid when a later read replaces the model's contents.
QList<GitFileEntry> StagingView::staged() const
{
    QList<GitFileEntry> list;
    for (const int i : m_files->staged())
        list << entries().at(i);
    return list;
}

QList<GitFileEntry> StagingView::unstaged() const
{
    QList<GitFileEntry> list;
    for (const int i : m_files->unstaged())
        list << entries().at(i);
    return list;
}

// The order of the tests matters. Loading comes before the error, so a retry after a failure shows
// the spinner; the error comes before the entries, because a failed read leaves the old ones in
// the model.
StagingView::MainArea StagingView::mainArea() const
{
    if (m_loading)
        return MainArea::spinner;
    if (m_error)
        return MainArea::error;
    return entries().isEmpty() ? MainArea::clean : MainArea::split;
}

// Loading is tested before the text, since m_diffText still holds the previous file's diff until
// the new read ends. A failed read leaves the text empty and so ends in noDiff.
StagingView::DiffArea StagingView::diffArea() const
{
    if (!m_selection)
        return DiffArea::pickAFile;
    if (m_loadingDiff)
        return DiffArea::spinner;
    return m_diffText.isEmpty() ? DiffArea::noDiff : DiffArea::diff;
}

// A conflict is tested first, so it wins over the staged test. The staged test is the same one
// loadDiff() uses to choose the side, which keeps the label in step with the diff: a file with
// both staged and unstaged changes reads as "Index ↔ HEAD".
QString StagingView::diffSideText() const
{
    if (m_selection && m_files->isConflicted(*m_selection))
        return QStringLiteral("Conflict • combined diff");
    return m_selection && m_files->isStaged(*m_selection) ? QStringLiteral("Index ↔ HEAD") : QStringLiteral("Worktree ↔ Index");
}

// Choosing the same file again does nothing, so its diff is not read twice. loadDiff() runs up to
// its first wait before it returns, so the spinner is set before the old diff could be painted
// under the new file's name.
void StagingView::setSelection(const std::optional<QUrl> &url)
{
    if (url == m_selection)
        return;
    m_selection = url;
    showSelectionInList();
    refresh();
    loadDiff(url);
}

// Turns a choice made in the list into setSelection(). Changes that showSelectionInList() makes
// itself are ignored through m_showingSelection, otherwise marking rows would feed back into the
// selection.
void StagingView::followListSelection()
{
    if (m_showingSelection)
        return;
    const QModelIndexList rows = m_fileList->selectionModel()->selectedRows();
    if (rows.isEmpty())
        return; // the view never clears the selection
    const QModelIndex current = m_fileList->currentIndex();
    // Several rows can be marked when a file stands in both sections. The current row is the one
    // the user moved to, so it is preferred over the first marked one.
    const QModelIndex chosen = rows.contains(current) ? current : rows.first();
    // Rows without an entry, such as a section title, choose nothing.
    if (const GitFileEntry *entry = m_files->entryAt(chosen.row()))
        setSelection(entry->url);
}

// Marks every row of the selected file (one in each section for a file in both).
void StagingView::showSelectionInList()
{
    m_showingSelection = true;
    QItemSelectionModel *selection = m_fileList->selectionModel();
    const QList<int> rows = m_selection ? m_files->rowsOf(*m_selection) : QList<int>();
    const QModelIndex current = selection->currentIndex();
    if (rows.isEmpty()) {
        selection->clearSelection();
        // The keys start above the first file, so that Down chooses it.
        if (!current.isValid())
            selection->setCurrentIndex(m_files->index(0), QItemSelectionModel::NoUpdate);
    } else {
        QItemSelection marked;
        for (const int row : rows)
            marked.select(m_files->index(row), m_files->index(row));
        // The current row moves only when it is not already one of the file's rows, so keyboard
        // movement goes on from the section the user is in. NoUpdate moves it without touching the
        // selection.
        if (!current.isValid() || !rows.contains(current.row()))
            selection->setCurrentIndex(m_files->index(rows.first()), QItemSelectionModel::NoUpdate);
        // Single selection limits what the user can do in the view, not what the selection model
        // accepts, so both rows of a file can be marked here in one step.
        selection->select(marked, QItemSelectionModel::ClearAndSelect);
    }
    m_showingSelection = false;
}

// runOp() takes the URL by value, so choosing another file while git runs does not redirect the
// operation.
void StagingView::startOperation(Operation operation)
{
    if (m_selection)
        runOp(operation, *m_selection);
}

// Derives the widgets' state from the members and changes none of the git state, so it may be
// called at any time after construction and as often as needed.
void StagingView::refresh()
{
    m_main->setCurrentIndex(int(mainArea()));
    // Focus is given once, at the first visible split page. Later refreshes leave it alone, so a
    // reload does not pull it away from where the user put it.
    if (mainArea() == MainArea::split && !m_listFocused && isVisible()) {
        m_listFocused = true;
        m_fileList->setFocus(); // once the list shows: the arrows choose a file, Space ticks it
    }
    m_errorText->setText(m_error.value_or(QString()));
    m_diffPane->setCurrentIndex(m_selection ? 1 : 0);
    if (m_selection) {
        m_diffName->setText(lastComponent(*m_selection));
        m_diffSide->setText(diffSideText());
        m_noDiff->setTexts(QStringLiteral("No diff"),
                           m_diffUnavailable.value_or(QStringLiteral("Nothing to show — the file may be untracked, or its changes are "
                                                                     "already staged. Right-click in the list to add new files.")));
        m_diffBody->setCurrentIndex(int(diffArea()) - 1);
    }
    // m_inFlight is a count: with two operations running, the end of the first brings it to 1 and
    // the buttons stay disabled until it is 0. Only the buttons wait for it; checkToggled reaches
    // runOp() without this test.
    const bool usable = m_selection && !isInFlight();
    for (QPushButton *button : {m_discard, m_unstage, m_stage})
        button->setEnabled(usable);
}

// The staging view's actions: reading the status and a file's diff, and the whole-file
// operations. Each runs on the main thread and awaits the git service; after every suspension
// it checks that the view still exists and that its result is still wanted.
QCoro::Task<> StagingView::load()
{
    QPointer<QObject> self(this);
    const quint64 generation = ++m_loadGeneration;
    // Lets latestLoad() compare this read's number with the newest one after the wait. It points
    // into the view, so it may be read only while self is set.
    const quint64 *loads = &m_loadGeneration;
    m_loading = true;
    refresh();
    const QUrl root = m_repoRoot;
    QFuture<QList<GitFileEntry>> status = GitService::shared().status(root);
    // A read that a newer one replaced (a reload after an operation, Refresh) says nothing.
    std::optional<LoadOutcome<QList<GitFileEntry>>> outcome = co_await latestLoad(self, loads, generation, status);
    // The view is gone or a newer read has taken over. m_loading is left as it is, because the
    // newer read clears it when it ends.
    if (!outcome)
        co_return;
    if (outcome->failure) {
        m_error = gitFailureText(outcome->failure); // the lists keep what they had, behind the error
    } else {
        m_files->setEntries(std::move(outcome->value));
        m_error.reset();
        // New entries can move a file to other rows or sections, so its marks are set again.
        // m_selection itself stays, even when the file has no row any more.
        showSelectionInList();
    }
    m_loading = false;
    refresh();
    Q_EMIT loaded();
}

// The URL is taken by value because it must outlive the wait, during which m_selection can change.
QCoro::Task<> StagingView::loadDiff(std::optional<QUrl> url)
{
    QPointer<StagingView> self(this);
    // Counted before the test for a URL, so clearing the selection also outdates a diff read that
    // is still running.
    const quint64 generation = ++m_diffGeneration;
    if (!url) {
        m_diffText.clear();
        m_diffUnavailable.reset();
        m_diffRows->setDiff(m_diffText);
        m_loadingDiff = false;
        refresh();
        Q_EMIT diffLoadFinished();
        co_return;
    }
    m_loadingDiff = true;
    refresh();
    // The side is fixed here from the entries as they now stand, which is why runOp() reads the
    // status before the diff.
    const bool staged = m_files->isStaged(*url);
    const QUrl root = m_repoRoot;
    const std::optional<QUrl> file = url;
    QFuture<QByteArray> diff = GitService::shared().diffBytes(file, staged, root);
    QByteArray text;
    std::optional<QString> unavailable;
    try {
        text = co_await WorkPool::joining(diff);
    } catch (const GitError &error) {
        // No diff to show; the panel says so, and why when git would have had to fetch.
        if (error.kind() == GitError::Kind::objectNotInClone)
            unavailable = error.message();
    } catch (...) {
        qCInfo(lcGit) << "the staging view's diff unread:" << droppedFailure();
        text.clear(); // no diff to show; the panel says so
    }
    if (!self)
        co_return;
    // Only the newest read shows: a slow diff of an earlier selection never replaces the
    // selected file's, whose spinner stays until its own text arrives.
    if (generation == m_diffGeneration) {
        // The same text again (the selected file after another file's operation) keeps the
        // rows where they are scrolled.
        if (text != m_diffRows->raw())
            m_diffRows->setDiff(text);
        // Moved only after the comparison and setDiff() above, which still need the text.
        m_diffText = std::move(text);
        m_diffUnavailable = std::move(unavailable);
        m_loadingDiff = false;
        refresh();
    }
    Q_EMIT diffLoadFinished();
}

// Holds m_inFlight up until the operation and both reads after it have ended, so the footer's
// buttons come back only with the new state on show.
QCoro::Task<> StagingView::runOp(Operation operation, QUrl url)
{
    QPointer<StagingView> self(this);
    ++m_inFlight;
    refresh();
    const QList<QUrl> files{url};
    const QUrl root = m_repoRoot;
    GitService &git = GitService::shared();
    QFuture<void> running = operation == Operation::stage     ? git.stage(files, root)
                          : operation == Operation::unstage ? git.unstage(files, root)
                                                            : git.discard(files, root);
    // The failure is kept rather than handled in the catch block, so that the one test of self
    // below covers success and failure alike before a member is touched.
    std::exception_ptr failure;
    try {
        co_await WorkPool::joining(running);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return; // the sheet closed: the operation is done, nothing is left to show
    if (failure) {
        // Nothing is read again, so the error stands in place of the lists until a read succeeds.
        m_error = gitFailureText(failure);
    } else {
        QCoro::Task<> reading = load();
        co_await reading;
        if (!self)
            co_return;
        // Read after the status wait, so a file chosen meanwhile gets its diff, not the file the
        // operation ran on.
        const std::optional<QUrl> selected = m_selection;
        QCoro::Task<> diffing = loadDiff(selected);
        co_await diffing;
        if (!self)
            co_return;
    }
    // Reached after success and after failure. The early returns above skip it only when the view,
    // and the counter with it, is gone.
    --m_inFlight;
    refresh();
}

} // namespace Pelk
