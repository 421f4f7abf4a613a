/*
 * Shows one commit: its facts and changed files on the left, the picked file's diff on the right,
 * and an optional AI explanation. The state lives in plain fields; the coroutines change them and
 * then call refresh() or refreshAI(), which derive from them what is visible. The first show
 * starts the file list, a picked row goes through selectFile() to loadDiff(), and the button
 * starts the explanation. A generation counter for the files and another for the diff let a newer
 * load overrule an older one that ends later. Both columns must be built before the first
 * refresh(), which uses their widgets unchecked.
 */
#include "CommitDetailView.h"

#include "Platform/PathNames.h"
#include "DiffSheetParts.h"
#include "DiffView.h"

#include "Models/AI/AIPreferences.h"
#include "Platform/FileNameCodec.h"
#include "Views/DesignSystem/PaletteFollower.h"
#include "Views/DesignSystem/PelkColor.h"
#include "Views/DesignSystem/PelkDivider.h"
#include "Views/DesignSystem/PelkFont.h"
#include "Views/DesignSystem/PelkSymbol.h"
#include "Views/Sheets/ListSheetParts.h"
#include "LatestLoad.h"
#include "AI/AISummariser.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QLocale>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSplitter>
#include <QStackedWidget>
#include <QStringListModel>
#include <QVBoxLayout>
#include <QScopeGuard>

namespace Pelk {

namespace {

constexpr int subjectLines = 3;
constexpr int bodyMaximumHeight = 100;

} // namespace

// Without `ai` the shared preferences are used; the view keeps only a pointer, so an object passed
// in must outlive it. Both signals lead to refreshAI(), so configuring or changing the provider
// updates the section while the view is open.
CommitDetailView::CommitDetailView(const QUrl &repoRoot, const GitCommit &commit, QWidget *parent, AIPreferences *ai)
    : QWidget(parent)
    , m_repoRoot(repoRoot)
    , m_commit(commit)
    , m_ai(ai ? ai : &AIPreferences::shared())
    , m_files(new QStringListModel(this))
{
    setObjectName(QStringLiteral("commitDetail"));
    setAccessibleName(QStringLiteral("Commit details"));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    auto *split = new QSplitter(Qt::Horizontal, this);
    split->setChildrenCollapsible(false);
    split->addWidget(makeLeftColumn());
    split->addWidget(makeRightColumn());
    // Only the diff column takes up extra width; the left one keeps its size until the user drags
    // the handle.
    split->setStretchFactor(0, 0);
    split->setStretchFactor(1, 1);
    split->setSizes({340, 500});
    row->addWidget(split);
    connect(m_ai, &AIPreferences::configurationChanged, this, &CommitDetailView::refreshAI);
    connect(m_ai, &AIPreferences::providerKindChanged, this, &CommitDetailView::refreshAI);
    refresh();
}

CommitDetailView::~CommitDetailView() = default;

QWidget *CommitDetailView::makeMetadata(QWidget *parent)
{
    auto *block = new QWidget(parent);
    auto *column = new QVBoxLayout(block);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);

    QFont headline = PelkFont::body(font(), 13);
    headline.setWeight(QFont::DemiBold);
    QLabel *subject = plainLabel(m_commit.subject, headline, block);
    subject->setObjectName(QStringLiteral("commitSubject"));
    subject->setWordWrap(true);
    // The label wraps but shows at most three lines: with a line spacing of 16 the limit is 3 * 16
    // + 2 = 50 pixels. A longer subject is cut off there, so the tooltip carries the whole of it.
    subject->setMaximumHeight(QFontMetrics(headline).lineSpacing() * subjectLines + 2);
    subject->setToolTip(DiffSheetParts::plainToolTip(m_commit.subject));
    column->addWidget(subject);

    auto *facts = new QHBoxLayout;
    facts->setSpacing(6);
    QLabel *sha = plainLabel(m_commit.sha.left(12), PelkFont::mono(font(), 11), block);
    sha->setObjectName(QStringLiteral("commitSha"));
    sha->setContentsMargins(6, 2, 6, 2);
    PaletteFollower::setStyleSheet(sha, [](const QPalette &inherited) {
        return QStringLiteral("QLabel { background: %1; border-radius: 8px; }")
            .arg(PelkColor::withAlpha(PelkColor::secondary(inherited), 0.15).name(QColor::HexArgb));
    });
    facts->addWidget(sha);
    const PelkToken secondary = PelkToken::secondary;
    facts->addWidget(plainLabel(m_commit.author, PelkFont::caption(font()), block, secondary));
    facts->addWidget(plainLabel(dateText(m_commit.date), PelkFont::caption(font()), block, secondary));
    facts->addStretch(1);
    column->addLayout(facts);

    if (m_commit.body && !m_commit.body->isEmpty()) {
        auto *body = new QPlainTextEdit(block);
        body->setObjectName(QStringLiteral("commitBody"));
        body->setReadOnly(true);
        body->setPlainText(*m_commit.body);
        body->setFont(PelkFont::mono(font(), 12));
        body->setFrameShape(QFrame::NoFrame);
        body->setMaximumHeight(bodyMaximumHeight);
        // Tab moves the focus on instead of being kept by the text field, so keyboard users can
        // get past the message.
        body->setTabChangesFocus(true);
        body->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        m_body = body;
        column->addWidget(body);
    }
    column->addWidget(makeAISection(block));
    return block;
}

// Builds the widgets for the four states (asking, answer, failure, button) together in one column.
// None is chosen here: refreshAI() shows the one that applies, so it must run before the section
// is seen.
QWidget *CommitDetailView::makeAISection(QWidget *parent)
{
    m_aiSection = new QWidget(parent);
    auto *column = new QVBoxLayout(m_aiSection);
    column->setContentsMargins(0, 4, 0, 0);
    column->addWidget(new PelkDivider(PelkDivider::Axis::horizontal, m_aiSection));
    auto *row = new QHBoxLayout;
    row->setSpacing(8);
    QLabel *sparkles = symbolLabel(PelkSymbol::Name::sparkles, PelkToken::accent, 14, m_aiSection);
    row->addWidget(sparkles, 0, Qt::AlignTop);

    auto *stack = new QVBoxLayout;
    stack->setSpacing(4);
    m_aiAskingRow = new QWidget(m_aiSection);
    auto *asking = new QHBoxLayout(m_aiAskingRow);
    asking->setContentsMargins(0, 0, 0, 0);
    asking->setSpacing(6);
    asking->addWidget(DiffSheetParts::spinner(m_aiAskingRow));
    m_aiAsking = plainLabel(QString(), PelkFont::caption(font()), m_aiAskingRow, PelkToken::secondary);
    asking->addWidget(m_aiAsking, 1);
    stack->addWidget(m_aiAskingRow);
    m_aiText = plainLabel(QString(), PelkFont::body(font(), 12), m_aiSection);
    m_aiText->setObjectName(QStringLiteral("commitExplanation"));
    m_aiText->setWordWrap(true);
    m_aiText->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    stack->addWidget(m_aiText);
    m_aiError = plainLabel(QString(), PelkFont::caption(font()), m_aiSection, PelkToken::danger);
    m_aiError->setWordWrap(true);
    stack->addWidget(m_aiError);
    m_explain = DiffSheetParts::smallButton(QStringLiteral("Explain commit"), QString(), m_aiSection);
    // The returned task is dropped on purpose: a QCoro task starts at once and runs on without its
    // handle. The coroutine watches the view through a QPointer, so closing the view meanwhile
    // does no harm to it.
    connect(m_explain, &QPushButton::clicked, this, [this] { runExplainCommit(); });
    stack->addWidget(m_explain, 0, Qt::AlignLeft);
    row->addLayout(stack, 1);
    column->addLayout(row);
    return m_aiSection;
}

// The pages of m_filesArea are added in a fixed order: spinner 0, list 1, "No file changes" 2.
// refresh() picks them by these numbers, so a page added or moved here needs the same change
// there.
QWidget *CommitDetailView::makeLeftColumn()
{
    auto *left = new QWidget(this);
    left->setMinimumWidth(280);
    auto *column = new QVBoxLayout(left);
    column->setContentsMargins(12, 12, 12, 12);
    column->setSpacing(8);
    column->addWidget(makeMetadata(left));
    column->addWidget(new PelkDivider(PelkDivider::Axis::horizontal, left));
    QFont heading = PelkFont::secondary(font());
    heading.setWeight(QFont::DemiBold);
    column->addWidget(plainLabel(QStringLiteral("Changed files"), heading, left));

    m_filesArea = new QStackedWidget(left);
    QWidget *spinnerPage = new QWidget(m_filesArea);
    auto *spinnerRow = new QVBoxLayout(spinnerPage);
    spinnerRow->setContentsMargins(0, 4, 0, 0);
    spinnerRow->addWidget(DiffSheetParts::spinner(spinnerPage), 0, Qt::AlignLeft | Qt::AlignTop);
    spinnerRow->addStretch(1);
    m_filesArea->addWidget(spinnerPage);
    m_fileList = new QListView(m_filesArea);
    m_fileList->setObjectName(QStringLiteral("commitFiles"));
    m_fileList->setAccessibleName(QStringLiteral("Changed files"));
    m_fileList->setModel(m_files);
    m_fileList->setFont(PelkFont::mono(font(), 11));
    m_fileList->setUniformItemSizes(true);
    m_fileList->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_fileList->setSelectionMode(QAbstractItemView::SingleSelection);
    // Cutting in the middle keeps both the start of the path and the file's name readable.
    m_fileList->setTextElideMode(Qt::ElideMiddle);
    m_fileList->setFrameShape(QFrame::NoFrame);
    // Connected after setModel(), because setting a model gives the view a new selection model and
    // a connection to the former one would hear nothing.
    connect(m_fileList->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
        // Set while the code itself changes the list or its selection; only the user's picks go on
        // to selectFile().
        if (m_applyingFiles)
            return;
        const QModelIndexList rows = m_fileList->selectionModel()->selectedRows();
        // A row number in the list is also the index into m_changedFiles. The path is taken from
        // there and not from the row's text, which went through FileNameCodec::display() and may
        // differ from the name git needs.
        selectFile(rows.isEmpty() ? std::nullopt : std::optional<QString>(m_changedFiles.value(rows.first().row())));
    });
    m_filesArea->addWidget(m_fileList);
    QWidget *noFilesPage = new QWidget(m_filesArea);
    auto *noFilesColumn = new QVBoxLayout(noFilesPage);
    noFilesColumn->setContentsMargins(0, 0, 0, 0);
    m_noFiles = plainLabel(QStringLiteral("No file changes"), PelkFont::caption(font()), noFilesPage, PelkToken::secondary);
    noFilesColumn->addWidget(m_noFiles);
    noFilesColumn->addStretch(1);
    m_filesArea->addWidget(noFilesPage);
    column->addWidget(m_filesArea, 1);

    m_filesErrorRow = DiffSheetParts::failureLine(m_filesError, PelkFont::caption(font()), left);
    m_filesError->setObjectName(QStringLiteral("commitFilesError"));
    column->addWidget(m_filesErrorRow);
    return left;
}

// Stacks the four states of the diff side. The spinner page is not kept in a field, so refresh()
// selects it by its index, 1, and it has to stay the second page added. The DiffView starts
// without content and gets it from loadDiff() through setSource().
QWidget *CommitDetailView::makeRightColumn()
{
    m_diffArea = new QStackedWidget(this);
    m_diffArea->setMinimumWidth(480);
    m_pickFile = new EmptyStateView(PelkSymbol::Name::handPointLeft, m_diffArea);
    m_pickFile->setTexts(QStringLiteral("Pick a file"), QStringLiteral("Select a changed file to see its diff."));
    m_diffArea->addWidget(m_pickFile);
    m_diffArea->addWidget(DiffSheetParts::spinnerPage(m_diffArea));
    m_diffView = new DiffView(m_repoRoot, std::nullopt, false, QByteArray(), m_diffArea, m_ai);
    // The column, not the sheet, sets its size here, and the sheet has a "Done" of its own.
    m_diffView->setMinimumSize(480, 300);
    m_diffView->doneButton()->hide();
    m_diffArea->addWidget(m_diffView);
    m_noDiff = new EmptyStateView(PelkSymbol::Name::equalCircle, m_diffArea);
    m_diffArea->addWidget(m_noDiff);
    return m_diffArea;
}

void CommitDetailView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // A widget can be shown many times, for example after being hidden; the files are fetched only
    // the first time.
    if (!m_started) {
        m_started = true;
        loadFiles();
    }
}

// The order of the tests decides. With no file selected the hint wins even if a diff is still
// being fetched; while one is being fetched the spinner wins over the bytes of the file picked
// before.
CommitDetailView::DiffArea CommitDetailView::diffArea() const
{
    if (!m_selectedFile)
        return DiffArea::pickFile;
    if (m_loadingDiff)
        return DiffArea::spinner;
    return m_diffText.isEmpty() ? DiffArea::noDiff : DiffArea::diff;
}

// Only 1 takes the singular: 0 gives "0 files changed", 1 gives "1 file changed". The text serves
// as input for the AI explanation as well.
QString CommitDetailView::statsText(qsizetype fileCount)
{
    return QString::number(fileCount) + (fileCount == 1 ? QStringLiteral(" file") : QStringLiteral(" files"))
        + QStringLiteral(" changed");
}

// The moment is converted to the viewer's time zone first, so the day can differ from the one the
// author saw. Month names and the form of the time follow the locale, while the order of month,
// day and year is fixed.
QString CommitDetailView::dateText(const QDateTime &date)
{
    const QLocale locale;
    const QDateTime local = date.toLocalTime();
    return locale.toString(local.date(), QStringLiteral("MMM d, yyyy")) + QStringLiteral(" at ")
        + locale.toString(local.time(), QLocale::ShortFormat);
}

QUrl CommitDetailView::fileURL(const QString &path) const
{
    // Slashes at the end are removed so that the join holds exactly one: "/src/app/" and
    // "lib/a.txt" give "/src/app/lib/a.txt".
    const QString root = PathNames::withoutTrailingSlashes(FileNameCodec::localPath(m_repoRoot));
    return FileNameCodec::fileUrl(root + QLatin1Char('/') + path);
}

// Makes `path` the selected file, brings the list in line and starts its diff. Picking the same
// file again does nothing, so it does not fetch the diff anew. A path that is not listed is still
// selected and loaded; the list then just shows no selection.
void CommitDetailView::selectFile(const std::optional<QString> &path)
{
    if (path == m_selectedFile)
        return;
    m_selectedFile = path;
    const qsizetype row = path ? m_changedFiles.indexOf(*path) : -1;
    // The view reports selection changes during these calls. Without the flag, clearing the list
    // for an unlisted path could come back as selectFile() with no file and undo the choice stored
    // above.
    m_applyingFiles = true;
    if (row >= 0)
        m_fileList->setCurrentIndex(m_files->index(int(row)));
    else
        m_fileList->clearSelection();
    m_applyingFiles = false;
    loadDiff(path);
}

// Puts m_changedFiles into the list in display form, in the same order, so that rows and indexes
// keep matching. Replacing the strings resets the model and drops the selection, hence the lookup
// by path afterwards. If the selected file is no longer listed, m_selectedFile and its diff stay
// as they are.
void CommitDetailView::showFiles()
{
    QStringList shown;
    shown.reserve(m_changedFiles.size());
    for (const QString &path : m_changedFiles)
        shown << FileNameCodec::display(path);
    m_applyingFiles = true;
    m_files->setStringList(shown);
    const qsizetype row = m_selectedFile ? m_changedFiles.indexOf(*m_selectedFile) : -1;
    if (row >= 0)
        m_fileList->setCurrentIndex(m_files->index(int(row)));
    m_applyingFiles = false;
}

// Brings the widgets in line with the fields and starts no load, so it can be called after any
// change of state. It has to follow the change: the fields are read here and not watched.
void CommitDetailView::refresh()
{
    // The spinner goes first, so a list from an earlier load is hidden while a new one runs.
    m_filesArea->setCurrentIndex(m_loadingFiles ? 0 : (m_changedFiles.isEmpty() ? 2 : 1));
    m_filesError->setText(m_error.value_or(QString()));
    m_filesErrorRow->setVisible(m_error.has_value());
    // The panel gives the reason when loadDiff() found one worth telling, and otherwise the name
    // of the selected file.
    m_noDiff->setTexts(QStringLiteral("No diff"), m_diffUnavailable.value_or(FileNameCodec::display(m_selectedFile.value_or(QString()))));
    switch (diffArea()) {
    case DiffArea::pickFile: m_diffArea->setCurrentWidget(m_pickFile); break;
    case DiffArea::spinner: m_diffArea->setCurrentIndex(1); break;
    case DiffArea::diff: m_diffArea->setCurrentWidget(m_diffView); break;
    case DiffArea::noDiff: m_diffArea->setCurrentWidget(m_noDiff); break;
    }
    refreshAI();
}

// Shows one of four states within the section, or hides the section when no provider is
// configured. The provider's name is read each time, because the user can change it while the view
// is open.
void CommitDetailView::refreshAI()
{
    m_aiSection->setVisible(m_ai->isConfigured());
    const QString provider = displayName(m_ai->providerKind());
    m_aiAsking->setText(QStringLiteral("Asking ") + provider + QStringLiteral("…"));
    m_explain->setToolTip(QStringLiteral("Ask ") + provider + QStringLiteral(" for a one-sentence summary of this commit."));
    // The first that applies: asking, the answer, the failure, the button.
    m_aiAskingRow->setVisible(m_aiSummaryLoading);
    // Pieces are put into the label as they arrive, but it becomes visible only when loading ends.
    m_aiText->setVisible(!m_aiSummaryLoading && m_aiSummary.has_value());
    m_aiText->setText(m_aiSummary.value_or(QString()));
    // An answer goes before a failure: if the stream breaks after some text, that text is shown;
    // if it breaks before any, the error is.
    m_aiError->setVisible(!m_aiSummaryLoading && !m_aiSummary && m_aiSummaryError.has_value());
    m_aiError->setText(m_aiSummaryError.value_or(QString()));
    m_explain->setVisible(!m_aiSummaryLoading && !m_aiSummary && !m_aiSummaryError);
}

// What the commit details fetch: the commit's files and one file's diff (git through the small
// process runner) and the AI explanation. Each runs on the main thread; after every suspension
// it checks that the view still exists and that its result is still the one wanted.
namespace {

using Kind = SubprocessUtil::Result::Kind;

// Paths as git printed them with -z: NUL after each, nothing quoted.
QStringList pathsOf(const QByteArray &output)
{
    QStringList paths;
    for (const QByteArray &piece : output.split('\0')) {
        // The NUL after the last path leaves an empty piece: "a.txt", NUL, "b.txt", NUL splits
        // into three, and the third is dropped.
        if (!piece.isEmpty())
            paths << FileNameCodec::decode(piece);
    }
    return paths;
}

// Builds the part of "git show" that both loads share. The hash is put last, so a caller that
// wants a single file can add "--" and the path behind it.
GitCall showCall(const QUrl &root, QStringList arguments, const QString &sha)
{
    // Showing a commit runs nothing the repository names: no signature checker, no filter.
    GitCall call{QStringList{QStringLiteral("show"), QStringLiteral("--no-show-signature")} + arguments, root};
    call.readOnly = true;
    // Taken before the hash is added, so it is the hash's own index: the file listing has five
    // arguments ahead of it and gets 5. Adding an option after this line would place it behind the
    // marker, where git no longer reads it as one.
    call.endOfOptionsAt = int(call.arguments.size()); // the hash is never read as an option
    call.arguments << sha;
    // A file name holding "*" or starting with ":" then matches only itself and is not read as a
    // pattern.
    call.literalPathspecs = true;
    call.outputLimit = GitCall::largeOutputLimit;
    return call;
}

} // namespace

// Fetches the paths the commit touched. Each call takes a new generation number, and latestLoad()
// gets that number together with the counter, so that it can tell whether this load is still the
// latest.
QCoro::Task<> CommitDetailView::loadFiles()
{
    QPointer<QObject> self(this);
    const quint64 generation = ++m_filesGeneration;
    // Points into the view itself, so it may be read only while `self` is still set.
    const quint64 *loads = &m_filesGeneration;
    m_loadingFiles = true;
    refresh();
    GitCall call = showCall(m_repoRoot, {QStringLiteral("-z"), QStringLiteral("--name-only"), QStringLiteral("--pretty=format:")},
                            m_commit.sha);
    QCoro::Task<SubprocessUtil::Result> running = SubprocessUtil::runGit(std::move(call), m_gitTimeLimit);
    const std::optional<LoadOutcome<SubprocessUtil::Result>> outcome =
        co_await latestLoad(self, loads, generation, std::move(running));
    // Nothing is reset on this way out: the view is gone, or a newer load owns m_loadingFiles and
    // will clear it.
    if (!outcome)
        co_return;
    const SubprocessUtil::Result &result = outcome->value; // runGit reports its failures in the result
    switch (result.kind) {
    case Kind::success:
        if (result.value.exitCode == 0) {
            m_changedFiles = pathsOf(result.value.standardOutputBytes);
            m_error.reset();
        } else {
            const QString text = result.value.standardError();
            m_error = text.isEmpty() ? QStringLiteral("git show failed") : text;
            m_changedFiles.clear();
        }
        break;
    case Kind::timedOut:
        // The time limit is kept in seconds, the error wants whole milliseconds: 1.5 becomes 1500.
        m_error = GitError::timedOut(QStringLiteral("show"), qRound64(m_gitTimeLimit * 1000)).message();
        m_changedFiles.clear();
        break;
    case Kind::spawnFailed:
        m_error = result.error.message; // the files listed before stay
        break;
    }
    m_loadingFiles = false;
    // The list is filled before refresh() turns its page up, so the old rows do not appear in
    // between.
    showFiles();
    refresh();
    Q_EMIT filesLoaded();
}

// Fetches the diff of one file, or clears it when there is no path. `path` is taken by value
// because it is used again after the suspension. The generation goes up even without a path, so an
// answer still on its way for the former file is discarded.
QCoro::Task<> CommitDetailView::loadDiff(std::optional<QString> path)
{
    QPointer<CommitDetailView> self(this);
    const quint64 generation = ++m_diffGeneration;
    ++m_diffLoadsRunning;
    // Lowers the count on each way out, including the early returns, so it covers overruled loads
    // that are still running. It holds its own QPointer and leaves the counter alone once the view
    // is gone.
    const auto ended = qScopeGuard([self] {
        if (self)
            --self->m_diffLoadsRunning;
    });
    m_diffUnavailable.reset();
    if (!path) {
        m_diffText.clear();
        refresh();
        co_return;
    }
    m_loadingDiff = true;
    refresh();
    GitCall call = showCall(m_repoRoot, {QStringLiteral("--no-color"), QStringLiteral("--no-ext-diff"), QStringLiteral("--no-textconv")},
                            m_commit.sha);
    // The "--" ends the revisions, so a file named like a branch is still taken as a path.
    call.arguments << QStringLiteral("--") << *path;
    QCoro::Task<SubprocessUtil::Result> running = SubprocessUtil::runGit(std::move(call), m_gitTimeLimit);
    const SubprocessUtil::Result result = co_await running;
    // A late answer for a file picked before never replaces the one picked now.
    if (!self || generation != m_diffGeneration)
        co_return;
    // Failures are silent: the "No diff" panel says enough; but an object this clone lacks is
    // told, since a plain git would have fetched it, and so is a diff git could not make in
    // its time.
    m_diffText = result.kind == Kind::success && result.value.exitCode == 0 ? result.value.standardOutputBytes : QByteArray();
    if (result.kind == Kind::timedOut)
        m_diffUnavailable =
            GitError::timedOut(QStringLiteral("show"), qRound64(m_gitTimeLimit * 1000)).aboutPath(FileNameCodec::display(*path)).message();
    if (result.kind == Kind::success && result.value.exitCode != 0) {
        const QString said = result.value.standardError();
        // Other failures leave m_diffUnavailable empty, and the panel then names just the file.
        if (const std::optional<QString> object = GitRunner::missingObject(said))
            m_diffUnavailable = GitError::objectNotInClone(QStringLiteral("show"), result.value.exitCode, said, *object)
                                    .aboutPath(FileNameCodec::display(*path))
                                    .message();
    }
    m_loadingDiff = false;
    // With no bytes the DiffView keeps its earlier content, which stays out of sight because
    // diffArea() then yields noDiff.
    if (!m_diffText.isEmpty()) {
        m_diffView->setComparedSides(m_commit.sha.left(8) + QStringLiteral(" ↔ parent"));
        m_diffView->setSource(m_repoRoot, fileURL(*path), false, m_diffText);
    }
    refresh();
    Q_EMIT diffLoaded();
}

// Streams an explanation of the commit into m_aiSummary, piece by piece. The summariser is held by
// a shared pointer in the coroutine's frame, so it lives on until the stream ends even if the
// preferences let go of theirs.
QCoro::Task<> CommitDetailView::runExplainCommit()
{
    QPointer<CommitDetailView> self(this);
    const std::shared_ptr<AISummariser> summariser = m_ai->summariser();
    if (!summariser) {
        m_aiSummaryError = QStringLiteral("AI provider not configured.");
        refreshAI();
        Q_EMIT explanationEnded();
        co_return;
    }
    m_aiSummaryError.reset();
    m_aiSummary.reset();
    m_aiSummaryLoading = true;
    // This also hides the button, so it cannot start a second stream while this one runs.
    refreshAI();
    AITextStream stream = summariser->streamSummariseCommit(m_commit.subject, m_commit.body.value_or(QString()),
                                                            statsText(m_changedFiles.size()));
    for (;;) {
        QCoro::Task<std::optional<AITextEvent>> next = stream.next();
        std::optional<AITextEvent> event = co_await next;
        if (!self)
            co_return; // dropping the stream tells the provider to stop
        if (!event)
            break;
        if (event->isFailure()) {
            m_aiSummaryError = event->errorMessage(); // the text received so far stays
            break;
        }
        // The first piece starts from an empty string and the later ones are appended: "Adds" and
        // then " a test" give "Adds a test".
        m_aiSummary = m_aiSummary.value_or(QString()) + event->value.value_or(QString());
        refreshAI();
    }
    // Even an event without a value sets m_aiSummary, to an empty string. refreshAI() asks only
    // whether it is set, so an empty one would show a blank answer and hide an error.
    if (m_aiSummary && m_aiSummary->isEmpty())
        m_aiSummary.reset(); // nothing arrived: back to the button
    m_aiSummaryLoading = false;
    refreshAI();
    Q_EMIT explanationEnded();
}

} // namespace Pelk
