#include "CommitSheet.h"

#include "CommitFilesModel.h"

#include "Git/GitService.h"
#include "Models/AI/AIPreferences.h"
#include "Views/DesignSystem/PaletteFollower.h"
#include "Views/DesignSystem/PelkColor.h"
#include "Views/DesignSystem/PelkToken.h"
#include "Views/DesignSystem/PelkDivider.h"
#include "Views/DesignSystem/PelkFont.h"
#include "Views/Git/DiffSheetParts.h"
#include "Views/Git/GitFailureText.h"
#include "Views/Git/GitStatusGlyph.h"
#include "Views/Sheets/SheetHost.h"
#include "Platform/PoolAwaiter.h"
#include "CommitDraftInput.h"
#include "AI/AISummariser.h"
#include "Platform/Logging.h"

#include <QCheckBox>
#include <QCoro/QCoroFuture>
#include <QCoro/QCoroTimer>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QSplitter>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace Pelk {

namespace {

using DiffSheetParts::lastComponent;

QCoro::Task<> sleep(std::chrono::milliseconds delay)
{
    co_await QCoro::sleepFor(delay);
}

// What the sheet shows for a failed load or commit: git's error output, or "git failed" when
// git said nothing; any other failure its sentence.
QString commitFailureText(const std::exception_ptr &failure)
{
    const QString text = gitFailureText(failure);
    return text.isEmpty() ? QStringLiteral("git failed") : text;
}

} // namespace

CommitSheet::CommitSheet(const QUrl &repoRoot, QWidget *parent, AIPreferences *ai, Pause pause)
    : QDialog(parent)
    , m_repoRoot(repoRoot)
    , m_ai(ai ? ai : &AIPreferences::shared())
    , m_pause(pause ? std::move(pause) : Pause(&sleep))
    , m_files(new CommitFilesModel(font(), this))
{
    setObjectName(QStringLiteral("commitSheet"));
    setAccessibleName(QStringLiteral("Git commit sheet"));
    setMinimumSize(640, 420);
    resize(780, 520);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(makeHeader());
    column->addWidget(new PelkDivider(PelkDivider::Axis::horizontal, this));
    auto *split = new QSplitter(Qt::Horizontal, this);
    split->setChildrenCollapsible(false);
    split->addWidget(makeFilesPane());
    split->addWidget(makeMessagePane());
    split->setStretchFactor(1, 1);
    split->setSizes({280, 500});
    column->addWidget(split, 1);
    column->addWidget(new PelkDivider(PelkDivider::Axis::horizontal, this));
    column->addWidget(makeFooter());

    connect(m_files, &CommitFilesModel::tickedChanged, this, &CommitSheet::refresh);
    connect(m_subject, &QLineEdit::textChanged, this, &CommitSheet::refresh);
    connect(m_ai, &AIPreferences::configurationChanged, this, &CommitSheet::refresh);
    connect(m_ai, &AIPreferences::providerKindChanged, this, &CommitSheet::refresh);
    refresh();
}

CommitSheet::~CommitSheet() = default;

void CommitSheet::install(SheetHost &host)
{
    host.setFactory(QStringLiteral("commitRepo"), [](const QVariant &value, QWidget *parent) -> QDialog * {
        return new CommitSheet(value.toUrl(), parent);
    });
}

QWidget *CommitSheet::makeHeader()
{
    auto *header = new QWidget(this);
    auto *row = new QHBoxLayout(header);
    row->setContentsMargins(12, 12, 12, 12);
    QFont headline = PelkFont::body(font(), 13);
    headline.setWeight(QFont::DemiBold);
    row->addWidget(plainLabel(QStringLiteral("Commit"), headline, header));
    row->addStretch(1);
    row->addWidget(plainLabel(lastComponent(m_repoRoot), PelkFont::caption(font()), header, PelkToken::secondary));
    return header;
}

QWidget *CommitSheet::makeFilesPane()
{
    auto *pane = new QWidget;
    pane->setMinimumWidth(240);
    auto *column = new QVBoxLayout(pane);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    QFont subheadline = PelkFont::secondary(font());
    subheadline.setWeight(QFont::DemiBold);
    QLabel *title = plainLabel(QStringLiteral("Files"), subheadline, pane);
    title->setContentsMargins(12, 12, 12, 4);
    column->addWidget(title);
    m_fileList = new QListView(pane);
    m_fileList->setObjectName(QStringLiteral("commitFiles"));
    m_fileList->setModel(m_files);
    m_fileList->setUniformItemSizes(true);
    m_fileList->setSelectionMode(QAbstractItemView::SingleSelection);
    m_fileList->setIconSize(QSize(GitStatusGlyph::width, GitStatusGlyph::width));
    m_fileList->setFrameShape(QFrame::NoFrame);
    m_fileList->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_fileList->setAccessibleName(QStringLiteral("Files"));
    // The rows sit on the sheet, 12 pixels in: the list's base is the sheet's window colour
    // of the theme in use.
    PaletteFollower::follow(m_fileList, QStringLiteral("base"), [](QWidget *list, const QPalette &inherited) {
        QPalette plain = list->palette();
        if (plain.isBrushSet(QPalette::Active, QPalette::Base) && plain.color(QPalette::Base) == inherited.color(QPalette::Window))
            return;
        for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
            plain.setColor(group, QPalette::Base, inherited.color(group, QPalette::Window));
        list->setPalette(plain);
    });
    auto *rows = new QHBoxLayout;
    rows->setContentsMargins(12, 0, 12, 0);
    rows->addWidget(m_fileList);
    column->addLayout(rows, 1);
    return pane;
}

QWidget *CommitSheet::makeMessagePane()
{
    auto *pane = new QWidget;
    pane->setMinimumWidth(320);
    auto *column = new QVBoxLayout(pane);
    column->setContentsMargins(12, 12, 12, 12);
    column->setSpacing(8);

    auto *subjectRow = new QHBoxLayout;
    subjectRow->setSpacing(6);
    m_subject = new QLineEdit(pane);
    m_subject->setPlaceholderText(QStringLiteral("Subject"));
    m_subject->setAccessibleName(QStringLiteral("Subject"));
    subjectRow->addWidget(m_subject, 1);
    m_suggestHolder = new QStackedWidget(pane);
    m_suggest = DiffSheetParts::smallButton(QStringLiteral("Suggest"), QString(), m_suggestHolder);
    m_suggest->setIcon(PelkTokens::symbol(PelkSymbol::Name::sparkles, PelkToken::accent, 14));
    connect(m_suggest, &QPushButton::clicked, this, [this] { suggestCommitMessage(); });
    m_suggestHolder->addWidget(m_suggest);
    QWidget *busy = DiffSheetParts::spinner(m_suggestHolder);
    busy->setFixedWidth(40);
    busy->setToolTip(QStringLiteral("Drafting…"));
    m_suggestHolder->addWidget(busy);
    m_suggestHolder->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    subjectRow->addWidget(m_suggestHolder);
    column->addLayout(subjectRow);

    const QFont caption = PelkFont::caption(font());
    const PelkToken red = PelkToken::danger;
    m_suggestErrorLine = DiffSheetParts::symbolLine(PelkSymbol::Name::exclamationTriangle, red, caption, m_suggestErrorText, pane, red);
    m_suggestErrorText->setObjectName(QStringLiteral("suggestError"));
    column->addWidget(m_suggestErrorLine);

    m_body = new QPlainTextEdit(pane);
    m_body->setAccessibleName(QStringLiteral("Message body"));
    m_body->setFont(PelkFont::mono(font(), 13));
    m_body->setMinimumHeight(100);
    m_body->setTabChangesFocus(true); // the keys move on to Sign-off and the buttons
    column->addWidget(m_body, 1);

    m_signOff = new QCheckBox(QStringLiteral("Sign-off"), pane);
    column->addWidget(m_signOff);

    m_errorLine = DiffSheetParts::symbolLine(PelkSymbol::Name::exclamationTriangleFill, red, caption, m_errorText, pane, red);
    m_errorText->setObjectName(QStringLiteral("commitError"));
    column->addWidget(m_errorLine);
    const PelkToken green = PelkToken::success;
    m_successLine = DiffSheetParts::symbolLine(PelkSymbol::Name::checkmarkSealFill, green, caption, m_successText, pane, green);
    m_successText->setObjectName(QStringLiteral("commitResult"));
    column->addWidget(m_successLine);
    return pane;
}

QWidget *CommitSheet::makeFooter()
{
    auto *footer = new QWidget(this);
    auto *row = new QHBoxLayout(footer);
    row->setContentsMargins(12, 12, 12, 12);
    row->addStretch(1);
    m_cancel = new QPushButton(QStringLiteral("Cancel"), footer);
    m_cancel->setAutoDefault(false);
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject); // Escape does the same
    row->addWidget(m_cancel);
    m_commit = new QPushButton(footer);
    m_commit->setDefault(true); // Return, also from the subject field
    connect(m_commit, &QPushButton::clicked, this, [this] { commit(); });
    row->addWidget(m_commit);
    return footer;
}

void CommitSheet::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (!m_started) {
        m_started = true;
        m_fileList->setFocus(); // Space ticks a file, Tab moves on to the subject
        load();
    }
}

QString CommitSheet::subject() const
{
    return m_subject->text();
}

QString CommitSheet::messageBody() const
{
    return m_body->toPlainText();
}

bool CommitSheet::signOff() const
{
    return m_signOff->isChecked();
}

QCoro::Task<> CommitSheet::load()
{
    QPointer<CommitSheet> self(this);
    const QUrl root = m_repoRoot;
    // Each path on its own, so that both halves of a staged rename can be seen and left out.
    QFuture<QList<GitFileEntry>> status = GitService::shared().statusByPath(root);
    std::exception_ptr failure;
    QList<GitFileEntry> entries;
    try {
        entries = co_await WorkPool::joining(status);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    if (failure) {
        m_error = commitFailureText(failure);
    } else {
        m_files->setEntries(std::move(entries), root); // ticked as the index has them; an earlier error stays
        // Space ticks the first file at once.
        if (m_files->rowCount() > 0 && !m_fileList->currentIndex().isValid())
            m_fileList->selectionModel()->setCurrentIndex(m_files->index(0), QItemSelectionModel::NoUpdate);
    }
    refresh();
    Q_EMIT loaded();
}

QCoro::Task<> CommitSheet::commit()
{
    QPointer<CommitSheet> self(this);
    m_isCommitting = true;
    m_error.reset();
    refresh();
    const QUrl root = m_repoRoot;
    const QList<QUrl> adding = m_files->toStage();
    const QList<QUrl> leaving = m_files->toUnstage();
    const QList<QUrl> shown = m_files->ticked();
    const QString subjectText = m_subject->text(); // as typed: git judges a subject of spaces
    const QString bodyText = m_body->toPlainText();
    const std::optional<QString> body = bodyText.isEmpty() ? std::nullopt : std::optional<QString>(bodyText);
    const bool withSignOff = m_signOff->isChecked();
    GitService &git = GitService::shared();
    std::exception_ptr failure;
    QString sha;
    bool indexChanged = false;
    try {
        // The index is made what the list shows, then committed only if it still holds
        // nothing else (a file staged meanwhile elsewhere).
        QFuture<void> staging = git.stage(adding, root);
        co_await WorkPool::joining(staging);
        QFuture<void> unstaging = git.unstage(leaving, root);
        co_await WorkPool::joining(unstaging);
        const std::optional<QList<QUrl>> only = shown;
        QFuture<QString> committing = git.commit(subjectText, body, withSignOff, root, only);
        sha = co_await WorkPool::joining(committing);
    } catch (const GitError &error) {
        indexChanged = error.kind() == GitError::Kind::indexChanged;
        failure = std::current_exception();
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return; // closed meanwhile: the commit is made, nothing is left to show
    if (failure) {
        m_error = commitFailureText(failure); // the ticks and texts stay for another try
        m_isCommitting = false;
        refresh();
        if (indexChanged) {
            // The list shows the index as it is now; the sentence stays above it.
            QCoro::Task<> reading = load();
            co_await reading;
        }
        co_return;
    }
    m_resultSHA = sha;
    refresh();
    const Pause pause = m_pause;
    QCoro::Task<> waiting = pause(closeDelay);
    co_await waiting;
    if (!self)
        co_return;
    if (isVisible())
        accept(); // a sheet closed meanwhile stays closed as it was
    m_isCommitting = false;
    refresh();
}

void CommitSheet::refresh()
{
    const bool hasTicks = !m_files->tickedSet().isEmpty();
    m_suggestHolder->setVisible(m_ai->isConfigured());
    m_suggestHolder->setCurrentIndex(m_aiSuggesting ? 1 : 0);
    m_suggest->setEnabled(!m_aiSuggesting && hasTicks);
    m_suggest->setToolTip(QStringLiteral("Ask ") + displayName(m_ai->providerKind())
                          + QStringLiteral(" to draft a commit message from the staged diff."));
    m_suggestErrorText->setText(m_aiSuggestError.value_or(QString()));
    m_suggestErrorLine->setVisible(m_aiSuggestError.has_value());
    m_errorText->setText(m_error.value_or(QString()));
    m_errorLine->setVisible(m_error.has_value());
    m_successText->setText(m_resultSHA ? QStringLiteral("Committed ") + m_resultSHA->left(8) : QString());
    m_successLine->setVisible(m_resultSHA.has_value());
    // "&&": a lone ampersand would mark a mnemonic.
    m_commit->setText(m_isCommitting ? QStringLiteral("Committing…") : QStringLiteral("Stage && Commit"));
    // The subject is not trimmed here: a subject of spaces goes to git, which answers for it.
    m_commit->setEnabled(!m_isCommitting && !m_subject->text().isEmpty() && hasTicks);
}

// The commit sheet's "Suggest": the diffs of what the ticked files commit (a staged file's
// staged changes, another's work-tree changes), cut to size, go to the AI provider, whose
// streamed drafts replace the subject and body as they arrive.
QCoro::Task<> CommitSheet::suggestCommitMessage()
{
    QPointer<CommitSheet> self(this);
    const std::shared_ptr<AISummariser> summariser = m_ai->summariser();
    if (!summariser) {
        m_aiSuggestError = QStringLiteral("AI provider not configured.");
        refresh();
        co_return;
    }
    m_aiSuggestError.reset();
    m_aiSuggesting = true;
    refresh();

    // The list's order, not the set's, so that the same ticks always send the same text.
    QList<std::pair<QUrl, bool>> files; // and whether its staged changes are what it commits
    for (const GitFileEntry &entry : m_files->entries()) {
        if (m_files->tickedSet().contains(entry.url))
            files.append({entry.url, CommitFilesModel::isStaged(entry)});
    }
    const QUrl root = m_repoRoot;
    CommitDraftInput input;
    for (const auto &[file, staged] : std::as_const(files)) {
        const std::optional<QUrl> one = file;
        QFuture<QByteArray> diff = GitService::shared().diffBytes(one, staged, root);
        QByteArray text;
        try {
            text = co_await WorkPool::joining(diff);
        } catch (...) {
            qCInfo(lcGit) << "a file's diff left out of the commit draft:" << droppedFailure();
            text.clear(); // a file whose diff fails adds nothing
        }
        if (!self)
            co_return;
        if (!input.add(text))
            break;
    }
    if (input.isEmpty()) {
        m_aiSuggestError = QStringLiteral("Couldn't read a diff for the staged files.");
        m_aiSuggesting = false;
        refresh();
        co_return;
    }

    AIDraftStream stream = summariser->streamDraftCommitMessage(input.text());
    for (;;) {
        QCoro::Task<std::optional<AIDraftEvent>> next = stream.next();
        std::optional<AIDraftEvent> event = co_await next;
        if (!self)
            co_return; // dropping the stream tells the provider to stop
        if (!event)
            break;
        if (event->isFailure()) {
            m_aiSuggestError = event->errorMessage(); // the last draft received stays
            break;
        }
        // Each draft is whole: it replaces what the fields hold, typed text included.
        const AICommitDraft draft = event->value.value_or(AICommitDraft());
        m_subject->setText(draft.subject);
        m_body->setPlainText(draft.body);
    }
    m_aiSuggesting = false;
    refresh();
}

} // namespace Pelk
