/*
 * Shows the diff of a file or a repository with its header, banners, hunks panel and two row
 * layouts. The source is held in m_key; load() reads its text, showRaw() hands that to the row
 * model, and refresh() copies the whole state into the widgets. Setters change a member and then
 * call refresh(), so widgets are not a second source of truth. Overlapping loads are told apart by
 * m_loadGeneration: the newest number wins. Blame, summary, hunk actions and filter notes live in
 * helper objects, whose signals lead back to refresh().
 */
#include "DiffView.h"

#include "AISummaryBanner.h"
#include "DiffHunksPanel.h"
#include "DiffRowDelegate.h"
#include "DiffRowsModel.h"
#include "DiffSheetParts.h"
#include "GitFailureText.h"
#include "HunkLinePickerSheet.h"
#include "LatestLoad.h"

#include "Git/DiffSection.h"
#include "Git/GitError.h"
#include "Git/GitService.h"
#include "Models/AI/AIPreferences.h"
#include "Platform/FileNameCodec.h"
#include "Platform/Logging.h"
#include "Platform/PoolAwaiter.h"
#include "Platform/WorkPool.h"
#include "Views/DesignSystem/MotionAwareTransition.h"
#include "Views/DesignSystem/PelkColor.h"
#include "Views/DesignSystem/PelkToken.h"
#include "Views/DesignSystem/PelkDivider.h"
#include "Views/DesignSystem/PelkFont.h"
#include "Views/DesignSystem/PelkSymbol.h"
#include "Views/Git/DiffLinesList.h"
#include "Views/DesignSystem/PaletteFollower.h"

#include <QCoro/QCoroFuture>
#include <QCheckBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace Pelk {

namespace {

using DiffSheetParts::addCentred;
using DiffSheetParts::centredPage;
using DiffSheetParts::lastComponent;

QCheckBox *headerSwitch(const QString &text, const QString &help, QWidget *parent)
{
    auto *toggle = new QCheckBox(text, parent);
    toggle->setFont(PelkFont::caption(parent->font()));
    toggle->setToolTip(help);
    return toggle;
}

// The diff of one file, or of the whole repository with the entries git could not diff in
// its time left out.
QCoro::Task<DiffReads::Whole> readDiff(std::optional<QUrl> url, bool staged, QUrl root)
{
    // The parameters are taken by value because the coroutine outlives the call and needs its own
    // copies across the wait.
    if (url) {
        QFuture<QByteArray> one = GitService::shared().diffBytes(url, staged, root);
        // Named before it goes into the braces: GCC 12 destroys an awaited value that
        // initialises an aggregate's member in place while the member still holds its bits,
        // which let the diff's bytes go while the sheet showed them.
        QByteArray text = co_await WorkPool::joining(one);
        co_return DiffReads::Whole{std::move(text), {}};
    }
    QFuture<DiffReads::Whole> all = GitService::shared().wholeDiffBytes(staged, root);
    co_return co_await WorkPool::joining(all);
}

// What the sheet says of the entries left out: each one's sentence.
std::optional<QString> leftOutText(const QList<GitError> &leftOut)
{
    // No entries give no note at all, which refresh() can tell apart from a note to show.
    if (leftOut.isEmpty())
        return std::nullopt;
    QStringList sentences;
    for (const GitError &error : leftOut)
        sentences << error.message();
    return sentences.join(QLatin1Char(' '));
}

} // namespace

// The helpers read m_ai and m_key while they are constructed, so those two must be declared before
// them in the class. The rows and the delegate exist before the body runs because makeList() hands
// them to every list.
DiffView::DiffView(const QUrl &repoRoot, const std::optional<QUrl> &url, bool staged,
                   const std::optional<QByteArray> &prefetched, QWidget *parent, AIPreferences *ai)
    : QWidget(parent)
    , m_ai(ai ? ai : &AIPreferences::shared())
    , m_key{repoRoot, url, staged, prefetched}
    , m_hunks(new DiffHunkActions(*this, this))
    , m_summary(new DiffSummary(*m_ai, this))
    , m_filterNotes(new DiffFilterNote(m_key.repoRoot, this))
    , m_blame(new DiffBlame(this))
    , m_rows(new DiffRowsModel(this))
    , m_delegate(new DiffRowDelegate(this))
{
    setObjectName(QStringLiteral("diffView"));
    setAccessibleName(QStringLiteral("Diff viewer"));
    setMinimumSize(700, 500);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(makeHeader());
    column->addWidget(new PelkDivider(PelkDivider::Axis::horizontal, this));

    m_aiBanner = new AISummaryBanner(this);
    connect(m_aiBanner, &AISummaryBanner::summaryDismissed, m_summary, &DiffSummary::dismissText);
    connect(m_aiBanner, &AISummaryBanner::errorDismissed, m_summary, &DiffSummary::dismissError);
    column->addWidget(m_aiBanner);

    m_filterNoteLabel = plainLabel(QString(), PelkFont::caption(font()), this, PelkToken::secondary);
    m_filterNoteLabel->setObjectName(QStringLiteral("filterNote"));
    m_filterNoteLabel->setWordWrap(true);
    m_filterNoteLabel->setContentsMargins(12, 6, 12, 6);
    // Starts hidden and takes no room in the column until refresh() has a note to show.
    m_filterNoteLabel->hide();
    column->addWidget(m_filterNoteLabel);

    m_hunkBannerLabel = plainLabel(QString(), PelkFont::caption(font()), this);
    m_hunkBannerLabel->setObjectName(QStringLiteral("hunkBanner"));
    m_hunkBannerLabel->setWordWrap(true);
    m_hunkBannerLabel->setContentsMargins(12, 6, 12, 6);
    m_hunkBannerLabel->setAutoFillBackground(true);
    m_hunkBannerLabel->hide();
    column->addWidget(m_hunkBannerLabel);

    m_hunksPanel = new DiffHunksPanel(this);
    m_hunksPanel->hide();
    connect(m_hunksPanel, &DiffHunksPanel::editLinesRequested, this, &DiffView::editLines);
    // The side is read at the click, not when connected: on the staged diff the same button runs
    // the action in reverse. The returned task is dropped, and the coroutine carries on by itself.
    connect(m_hunksPanel, &DiffHunksPanel::stageRequested, this, [this](const DiffHunk &hunk) { stageHunk(hunk, m_key.staged); });
    connect(m_hunksPanel, &DiffHunksPanel::discardRequested, this, [this](const DiffHunk &hunk) { discardHunk(hunk); });
    column->addWidget(m_hunksPanel);
    m_hunksDivider = new PelkDivider(PelkDivider::Axis::horizontal, this);
    m_hunksDivider->hide();
    column->addWidget(m_hunksDivider);
    column->addWidget(makeMainArea(), 1);

    // A changed provider or configuration decides whether Summarise shows and which name its
    // tooltip gives.
    connect(m_ai, &AIPreferences::configurationChanged, this, &DiffView::refresh);
    connect(m_ai, &AIPreferences::providerKindChanged, this, &DiffView::refresh);
    followParts();
    // Comes last, since it touches every widget made above. The diff itself is not read here but
    // when the sheet is first shown.
    refresh();
}

void DiffView::followParts()
{
    connect(m_summary, &DiffSummary::changed, this, &DiffView::refresh);
    connect(m_blame, &DiffBlame::loaded, this, [this] {
        // The rows get the entries together with the switch's present state, as blame may have
        // been switched off while it loaded.
        m_rows->setBlame(m_blame->byNewLine(), m_showBlame);
        refresh();
    });
    connect(m_filterNotes, &DiffFilterNote::found, this, [this] {
        refresh();
        Q_EMIT filterNoteFound();
    });
}

DiffView::~DiffView() = default;

QWidget *DiffView::makeHeader()
{
    auto *header = new QWidget(this);
    auto *row = new QHBoxLayout(header);
    row->setContentsMargins(12, 12, 12, 12);
    row->setSpacing(8);
    // titleBlock() creates both labels, so their object names can be set only after this call.
    row->addLayout(DiffSheetParts::titleBlock(m_title, m_subtitle, header), 1);
    m_title->setObjectName(QStringLiteral("diffTitle"));
    m_subtitle->setObjectName(QStringLiteral("diffSubtitle"));

    m_hunksSwitch = headerSwitch(QStringLiteral("Hunks"), QStringLiteral("Show per-hunk Stage / Discard controls"), header);
    connect(m_hunksSwitch, &QCheckBox::toggled, this, &DiffView::setShowHunks);
    m_blameSwitch = headerSwitch(QStringLiteral("Blame"), QStringLiteral("Show inline blame for context lines"), header);
    connect(m_blameSwitch, &QCheckBox::toggled, this, &DiffView::setShowBlame);
    m_sideSwitch = headerSwitch(QStringLiteral("Side-by-side"), QString(), header);
    connect(m_sideSwitch, &QCheckBox::toggled, this, &DiffView::setSideBySide);
    m_summarise = new QPushButton(QStringLiteral("Summarise"), header);
    m_summarise->setIcon(PelkTokens::symbol(PelkSymbol::Name::sparkles, PelkToken::accent, 14));
    m_summarise->setFont(PelkFont::caption(font()));
    m_summarise->setAutoDefault(false);
    connect(m_summarise, &QPushButton::clicked, this, [this] { runSummariseDiff(); });
    m_done = new QPushButton(QStringLiteral("Done"), header);
    m_done->setAutoDefault(false);
    connect(m_done, &QPushButton::clicked, this, &DiffView::dismissRequested);
    // The type is spelled out because check boxes and push buttons have no common pointer type to
    // deduce. The order is that on screen, left to right.
    for (QWidget *control : std::initializer_list<QWidget *>{m_hunksSwitch, m_blameSwitch, m_sideSwitch, m_summarise, m_done})
        row->addWidget(control);
    return header;
}

DiffLinesList *DiffView::makeList(int column)
{
    // Made without a parent: the caller has to put the list into a layout or a stack, which then
    // owns it.
    auto *list = new DiffLinesList;
    list->setModel(m_rows);
    list->setModelColumn(column);
    // Views do not take ownership of a delegate, so all three lists can share this one, as they
    // share the model.
    list->setItemDelegate(m_delegate);
    // The list measures one row and uses that size for all, which is right only while the delegate
    // gives every row the same size.
    list->setUniformItemSizes(true);
    list->setSelectionMode(QAbstractItemView::NoSelection);
    list->setFrameShape(QFrame::NoFrame);
    list->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    list->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    return list;
}

QWidget *DiffView::makeSideBySide()
{
    auto *page = new QWidget;
    auto *row = new QHBoxLayout(page);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    const auto sideColumn = [this, page](const QString &title, QListView *list) {
        auto *holder = new QWidget(page);
        auto *column = new QVBoxLayout(holder);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(0);
        QFont font = PelkFont::caption(this->font());
        font.setWeight(QFont::DemiBold);
        auto *label = plainLabel(title, font, holder);
        label->setContentsMargins(6, 6, 6, 6);
        column->addWidget(label);
        column->addWidget(new PelkDivider(PelkDivider::Axis::horizontal, holder));
        list->setParent(holder);
        column->addWidget(list, 1);
        return holder;
    };
    m_before = makeList(0);
    m_before->setObjectName(QStringLiteral("diffBefore"));
    // The model has a single column at this point, so the list does not take column 1 yet;
    // setSideBySide() sets it again once the column exists.
    m_after = makeList(1);
    m_after->setObjectName(QStringLiteral("diffAfter"));
    row->addWidget(sideColumn(QStringLiteral("Before"), m_before), 1);
    row->addWidget(new PelkDivider(PelkDivider::Axis::vertical, page));
    row->addWidget(sideColumn(QStringLiteral("After"), m_after), 1);
    return page;
}

QWidget *DiffView::makeMainArea()
{
    m_main = new QStackedWidget(this);

    QWidget *spinnerPage = DiffSheetParts::spinnerPage(m_main);
    QWidget *errorPage = DiffSheetParts::errorPage(m_main, font(), m_errorText);
    m_errorText->setObjectName(QStringLiteral("diffError"));

    m_diffPage = new QWidget(m_main);
    auto *diffColumn = new QVBoxLayout(m_diffPage);
    diffColumn->setContentsMargins(0, 0, 0, 0);
    m_layouts = new QStackedWidget(m_diffPage);
    m_unified = makeList(0);
    m_unified->setObjectName(QStringLiteral("diffUnified"));
    // Unified is index 0 and side by side index 1, the numbers refresh() switches between.
    m_layouts->addWidget(m_unified);
    m_layouts->addWidget(makeSideBySide());
    diffColumn->addWidget(m_layouts);
    m_loadRemaining = new QPushButton(m_diffPage);
    m_loadRemaining->setObjectName(QStringLiteral("loadRemaining"));
    m_loadRemaining->setFlat(true);
    m_loadRemaining->setCursor(Qt::PointingHandCursor);
    m_loadRemaining->setAutoDefault(false);
    // The style sheet fixes its colours as text, so it is given as a function of the palette and
    // not as a finished string.
    PaletteFollower::setStyleSheet(m_loadRemaining, [](const QPalette &colours) {
        return QStringLiteral("QPushButton { color: %1; padding: 8px; background: %2; }")
            .arg(PelkTokens::colour(PelkToken::accent, colours).name(), colours.color(QPalette::Base).name());
    });
    // In the unified layout it follows the last row; side by side it lies over the bottom edge.
    m_unified->setTrailing(m_loadRemaining);
    m_loadRemaining->hide();
    connect(m_loadRemaining, &QPushButton::clicked, this, &DiffView::loadRemaining);
    // The view's own resize event would come too early for the overlaid button; the page's size is
    // the one it is placed by.
    m_diffPage->installEventFilter(this);

    QWidget *emptyPage = centredPage(m_main, 20);
    addCentred(emptyPage, symbolLabel(PelkSymbol::Name::equalCircle, PelkToken::secondary, 40, emptyPage));
    addCentred(emptyPage, plainLabel(QStringLiteral("No changes"), PelkFont::title3(font()), emptyPage));
    addCentred(emptyPage, plainLabel(QStringLiteral("Nothing to diff for this selection."), font(), emptyPage, PelkToken::secondary));

    // The order of these four pages must match the values of MainArea, because refresh() uses the
    // enum value as the page index.
    m_main->addWidget(spinnerPage);
    m_main->addWidget(errorPage);
    m_main->addWidget(m_diffPage);
    m_main->addWidget(emptyPage);
    return m_main;
}

void DiffView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Only the first showing loads; hiding the sheet and showing it again keeps what is there.
    if (!m_started) {
        m_started = true;
        // The diff is what the sheet is read for: the keys scroll it at once.
        m_unified->setFocus();
        startLoad();
    }
}

bool DiffView::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_diffPage && event->type() == QEvent::Resize)
        placeLoadRemaining();
    return QWidget::eventFilter(watched, event);
}

void DiffView::setSource(const QUrl &repoRoot, const std::optional<QUrl> &url, bool staged,
                         const std::optional<QByteArray> &prefetched)
{
    TaskKey key{repoRoot, url, staged, prefetched};
    // The whole key counts, prefetched text included, so setting the same source again does not
    // reload.
    if (key == m_key)
        return;
    m_key = std::move(key);
    refresh();
    // Before the first showing the new key is only stored, and showEvent() then loads it.
    if (m_started)
        startLoad();
}

void DiffView::startLoad()
{
    load();
}

QCoro::Task<> DiffView::load()
{
    QPointer<QObject> self(this);
    // Taking a number makes every earlier load stale, also when this one is served from prefetched
    // text and does not wait.
    const quint64 generation = ++m_loadGeneration;
    // The wait gets the live counter by address along with the number taken here: they differ once
    // another load has begun. The guard pointer tells whether the view holding the counter still
    // exists.
    const quint64 *loads = &m_loadGeneration;
    m_loading = true;
    refresh();
    m_leftOutNote.reset();
    // Text that was handed in needs no git and no wait, so loaded() is emitted before the call to
    // load() returns.
    if (m_key.prefetched) {
        showRaw(*m_key.prefetched);
        m_error.reset();
        m_loading = false;
        refresh();
        Q_EMIT loaded();
        co_return;
    }
    const std::optional<QUrl> url = m_key.url;
    const QUrl root = m_key.repoRoot;
    QCoro::Task<DiffReads::Whole> reading = readDiff(url, m_key.staged, root);
    // A load that a newer one replaced (another key, a reload after an action) says nothing.
    const std::optional<LoadOutcome<DiffReads::Whole>> outcome = co_await latestLoad(self, loads, generation, std::move(reading));
    // Nothing of the view may be touched here, as it may be gone. If it was a newer load that took
    // over, that one clears m_loading.
    if (!outcome)
        co_return;
    if (outcome->failure) {
        m_error = gitFailureText(outcome->failure); // the text of the last success stays for the hunks panel
    } else if (outcome->value.text.isEmpty() && !outcome->value.leftOut.isEmpty()) {
        // The entries left out are told as an error here, because an empty page would claim that
        // there are no changes.
        m_error = leftOutText(outcome->value.leftOut); // nothing but what ran out of time
    } else {
        showRaw(outcome->value.text);
        m_leftOutNote = leftOutText(outcome->value.leftOut);
        m_error.reset();
    }
    m_loading = false;
    refresh();
    Q_EMIT loaded();
}

// Opens a load whose reading is done by someone else: the spinner shows and a load() still waiting
// becomes stale. It needs a finishLoad() to follow, or the spinner stays until another load ends.
// The returned number lets the caller see whether its load is still the newest.
quint64 DiffView::beginLoad()
{
    const quint64 generation = ++m_loadGeneration;
    m_loading = true;
    refresh();
    return generation;
}

// No number is compared here, so the caller must make sure that its load is still the current one.
// Passing no failure clears an earlier error.
void DiffView::finishLoad(std::optional<QString> failure)
{
    m_error = std::move(failure);
    m_loading = false;
    refresh();
    Q_EMIT loaded();
}

QString DiffView::headerTitle() const
{
    // With prefetched text the staged flag says nothing about the source, so the title falls back
    // to the repository's name when there is no file.
    if (m_key.prefetched)
        return lastComponent(m_key.url.value_or(m_key.repoRoot));
    if (m_key.url)
        return lastComponent(*m_key.url);
    return m_key.staged ? QStringLiteral("Staged changes") : QStringLiteral("Working-tree changes");
}

QString DiffView::headerSubtitle() const
{
    QStringList parts;
    if (m_key.url)
        parts << FileNameCodec::display(FileNameCodec::localPath(*m_key.url));
    // Sides given by the caller replace the wording derived from the staged flag. An unstaged file
    // a.txt in /r reads as its path, "worktree ↔ index" and "r", with dots between.
    if (m_comparedSides)
        parts << *m_comparedSides;
    else
        parts << (m_key.staged ? QStringLiteral("index ↔ HEAD") : QStringLiteral("worktree ↔ index"));
    parts << lastComponent(m_key.repoRoot);
    return parts.join(QStringLiteral(" • "));
}

void DiffView::setComparedSides(const std::optional<QString> &sides)
{
    m_comparedSides = sides;
    refresh();
}

DiffView::MainArea DiffView::mainArea() const
{
    // The order is the priority: loading covers an old error, and an error covers text that is
    // still held from the last success.
    if (m_loading)
        return MainArea::spinner;
    if (m_error)
        return MainArea::error;
    return m_raw.isEmpty() ? MainArea::empty : MainArea::diff;
}

bool DiffView::showAll() const
{
    return m_rows->showAll();
}

void DiffView::setSideBySide(bool on)
{
    if (m_sideBySide == on)
        return;
    m_sideBySide = on;
    // The model must change before the list below asks for its column.
    m_rows->setSideBySide(on); // no reload: the rows are paired from the text already parsed
    // A list ignores a column its model does not have yet: the new side's exists only now.
    m_after->setModelColumn(on ? 1 : 0);
    refresh();
}

void DiffView::loadRemaining()
{
    // A new diff does not reset this flag in the model, so texts loaded afterwards are shown in
    // full as well.
    m_rows->setShowAll(true);
    refresh();
}

void DiffView::setShowHunks(bool on)
{
    if (m_showHunks == on)
        return;
    m_showHunks = on;
    // The panel is filled only while it is on, so switching it on has to fill it from the present
    // text before refresh() shows it.
    refreshHunksPanel();
    refresh();
}

void DiffView::setShowBlame(bool on)
{
    if (m_showBlame == on)
        return;
    m_showBlame = on;
    // Entries that are already loaded show at once; the load after it is for when there are none
    // yet.
    m_rows->setBlame(m_blame->byNewLine(), on);
    refresh();
    if (on)
        loadBlameIfNeeded();
}

void DiffView::showRaw(const QByteArray &raw)
{
    // The same text again keeps the rows and where they are scrolled.
    const bool changed = raw != m_raw || m_rows->raw().isNull() != raw.isNull() || m_rows->rowCount() == 0;
    // Assigned first, because refreshHunksPanel() derives the hunks from m_raw.
    m_raw = raw;
    if (changed) {
        m_rows->setDiff(m_raw);
        refreshHunksPanel();
        noteFilteredFilesIn(m_raw);
    }
}

void DiffView::noteFilteredFilesIn(const QByteArray &raw)
{
    // The diff of the index compares blobs git made: nothing of it is shown unfiltered.
    if (m_key.staged || m_key.prefetched)
        return;
    m_filterNotes->find(raw);
}

// Takes a text whose lines and hunks were worked out beforehand, so nothing is parsed here. All
// three must come from the same bytes, as the lines are places within them. It does not call
// refresh(); the caller has to, for instance through finishLoad().
void DiffView::showTold(ToldDiff told)
{
    m_raw = told.text;
    m_rows->setDiff(m_raw, std::move(told.lines));
    if (m_showHunks && !m_key.prefetched)
        m_hunksPanel->setHunks(told.hunks, m_key.staged);
}

void DiffView::workTreeChanged()
{
    if (!m_showBlame)
        return;
    // The blame is of the work tree, which just changed.
    m_blame->drop();
    // The rows hold their own copy of the entries, so dropping them in m_blame reaches the cells
    // only through this call.
    m_rows->setBlame(m_blame->byNewLine(), m_showBlame);
    loadBlameIfNeeded();
}

void DiffView::refreshHunksPanel()
{
    // The hunks are derived again from the text on screen, with new ids.
    if (m_showHunks && !m_key.prefetched)
        m_hunksPanel->setHunks(extractHunks(m_raw), m_key.staged);
}

void DiffView::placeLoadRemaining()
{
    // As part of the unified list the button scrolls with the rows, and the list places it.
    if (m_loadRemaining->parentWidget() == m_unified->viewport()) {
        m_unified->placeTrailing();
        return;
    }
    if (!m_loadRemaining->isVisibleTo(m_diffPage))
        return;
    m_loadRemaining->adjustSize();
    const QSize size = m_loadRemaining->sizeHint();
    // Centred, 4 pixels above the bottom edge: on a page of 1000 by 600 a button of 200 by 30 goes
    // to x 400 and y 566.
    m_loadRemaining->setGeometry((m_diffPage->width() - size.width()) / 2, m_diffPage->height() - size.height() - 4,
                                 size.width(), size.height());
    // The button is a sibling of the lists' stack here and has to lie on top of it.
    m_loadRemaining->raise();
}

// Brings every widget in line with the present state. It may be called at any time after
// construction and any number of times, so code that changes state calls it without working out
// which widgets are affected.
void DiffView::refresh()
{
    m_title->setText(headerTitle());
    m_subtitle->setText(headerSubtitle());
    const bool fromGit = !m_key.prefetched;
    m_hunksSwitch->setVisible(fromGit);
    // Blame is read for one file, so a diff of the whole repository does not offer it.
    m_blameSwitch->setVisible(fromGit && m_key.url.has_value());
    const std::pair<QCheckBox *, bool> toggles[] = {{m_hunksSwitch, m_showHunks}, {m_blameSwitch, m_showBlame}, {m_sideSwitch, m_sideBySide}};
    for (const auto &[toggle, on] : toggles) {
        // setChecked() would emit toggled and run the setters, and with them refresh() again, from
        // inside this loop.
        const QSignalBlocker quiet(toggle);
        toggle->setChecked(on);
    }
    m_summarise->setVisible(m_ai->isConfigured() && !m_raw.isEmpty());
    m_summarise->setEnabled(!m_summary->isLoading());
    m_summarise->setToolTip(QStringLiteral("Ask ") + displayName(m_ai->providerKind())
                            + QStringLiteral(" for a one-paragraph summary of this diff."));
    m_aiBanner->present(m_summary->isLoading(), m_summary->text(), m_summary->error(), displayName(m_ai->providerKind()));

    const std::optional<QString> &hunkBanner = m_hunks->banner();
    // The text is replaced only while there is a banner, so a banner on its way out keeps its last
    // words.
    if (hunkBanner) {
        m_hunkBannerLabel->setText(*hunkBanner);
        const bool failed = m_hunks->bannerFailed();
        // The outcome is captured by value, because the callback can run again later, when the
        // palette changes.
        PaletteFollower::follow(m_hunkBannerLabel, QStringLiteral("banner"), [failed](QWidget *label, const QPalette &inherited) {
            const QColor tint = PelkColor::system(failed ? PelkColor::System::red : PelkColor::System::green, inherited);
            QPalette banner = label->palette();
            banner.setColor(QPalette::Window, PelkColor::withAlpha(tint, 0.08));
            banner.setColor(QPalette::WindowText, PelkTokens::colour(failed ? PelkToken::danger : PelkToken::secondary, inherited));
            label->setPalette(banner);
        });
    }
    QStringList notes;
    for (const std::optional<QString> &note : {m_leftOutNote, m_filterNotes->text()}) {
        if (note)
            notes << *note;
    }
    m_filterNoteLabel->setText(notes.join(QLatin1Char('\n')));
    // Notes speak about the text on screen, so they are held back while there is none.
    m_filterNoteLabel->setVisible(!notes.isEmpty() && !m_raw.isEmpty());
    // The transition is started only on a real change, not at every refresh. Visibility is asked
    // relative to this view, because isVisible() is false for everything until the sheet itself is
    // shown.
    if (m_hunkBannerLabel->isVisibleTo(this) != hunkBanner.has_value())
        MotionAwareTransition::setVisible(m_hunkBannerLabel, hunkBanner.has_value());
    const bool panel = m_showHunks && fromGit && !m_raw.isEmpty();
    m_hunksPanel->setVisible(panel);
    m_hunksDivider->setVisible(panel);
    m_hunksPanel->setBusy(m_hunks->inFlight());

    m_errorText->setText(m_error.value_or(QString()));
    m_main->setCurrentIndex(int(mainArea()));
    m_layouts->setCurrentIndex(m_sideBySide ? 1 : 0);
    const int remaining = m_rows->remainingLineCount();
    QWidget *host = m_sideBySide ? m_diffPage : m_unified->viewport();
    // Changing the parent hides a widget, so it is done only when the layout has changed, and
    // setVisible() must come after it.
    if (m_loadRemaining->parentWidget() != host)
        m_loadRemaining->setParent(host);
    m_loadRemaining->setVisible(remaining > 0);
    // With 7200 parsed lines and the cap of 5000 this reads "Load remaining 2200 lines".
    m_loadRemaining->setText(QStringLiteral("Load remaining ") + QString::number(remaining) + QStringLiteral(" lines"));
    // Comes last, because the button's place depends on its text, its visibility and its parent.
    placeLoadRemaining();
}

QCoro::Task<> DiffView::runSummariseDiff()
{
    // The text is passed by value, so the summary keeps to the diff shown at the click even if
    // another one is loaded meanwhile.
    return m_summary->run(m_raw);
}

QCoro::Task<> DiffView::stageHunk(DiffHunk hunk, bool reverse)
{
    return m_hunks->stageHunk(std::move(hunk), reverse);
}

QCoro::Task<> DiffView::discardHunk(DiffHunk hunk)
{
    return m_hunks->discardHunk(std::move(hunk));
}

QCoro::Task<> DiffView::stagePartialHunk(DiffHunk hunk, QSet<int> lines)
{
    return m_hunks->stagePartialHunk(std::move(hunk), std::move(lines));
}

void DiffView::editLines(const DiffHunk &hunk)
{
    // The top-level window is handed along with the hunk, not this view, which is only a child
    // inside the dialog.
    m_hunks->editLines(hunk, window());
}

QCoro::Task<> DiffView::loadBlameIfNeeded()
{
    // Without a file there is nothing to blame, and prefetched text need not match the file in the
    // work tree.
    if (!m_key.url || m_key.prefetched)
        co_return;
    QCoro::Task<> loading = m_blame->loadIfNeeded(*m_key.url, m_key.repoRoot);
    co_await loading;
}

} // namespace Pelk
