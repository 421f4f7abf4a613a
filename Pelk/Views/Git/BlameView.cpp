/*
 * Shows who last changed each line of a file, with a header above a stack of four pages: spinner,
 * error, empty notice and list. The first show calls load(), which asks the git service for the
 * blame and then for the commit subjects, and publishes both in one step. A load counter lets a
 * newer load overtake an older one across these waits. refresh() turns the state fields into the
 * visible page, so it has to follow a change to them.
 */
#include "BlameView.h"

#include "LatestLoad.h"
#include "BlameRowDelegate.h"
#include "BlameRowsModel.h"
#include "DiffSheetParts.h"
#include "GitFailureText.h"

#include "Git/GitService.h"
#include "Platform/FileNameCodec.h"
#include "Platform/Logging.h"
#include "Platform/PoolAwaiter.h"
#include "Views/DesignSystem/PelkDivider.h"
#include "Views/Sheets/ListSheetParts.h"

#include <QCoro/QCoroFuture>
#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace Pelk {

BlameView::BlameView(const QUrl &url, const QUrl &repoRoot, QWidget *parent)
    : QWidget(parent), m_url(url), m_repoRoot(repoRoot), m_rows(new BlameRowsModel(this))
{
    setObjectName(QStringLiteral("blameView"));
    setAccessibleName(QStringLiteral("Blame view of ") + DiffSheetParts::lastComponent(url));
    setMinimumSize(720, 480);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(makeHeader());
    column->addWidget(new PelkDivider(PelkDivider::Axis::horizontal, this));

    m_body = new QStackedWidget(this);
    m_body->addWidget(DiffSheetParts::spinnerPage(m_body));
    auto *errorPage = new QWidget(m_body);
    auto *errorColumn = new QVBoxLayout(errorPage);
    errorColumn->setContentsMargins(20, 20, 20, 20);
    errorColumn->addWidget(DiffSheetParts::failureLine(m_errorText, font(), errorPage));
    errorColumn->addStretch(1);
    m_errorText->setObjectName(QStringLiteral("blameError"));
    m_body->addWidget(errorPage);
    m_empty = new EmptyStateView(PelkSymbol::Name::personCropRectangleBadgeQuestionmark, m_body);
    m_empty->setTexts(QStringLiteral("No blame data"),
                      QStringLiteral("This path has no blame yet — usually because the file is empty, untracked, or hasn't "
                                     "been committed."));
    m_body->addWidget(m_empty);
    m_list = new QListView(m_body);
    m_list->setObjectName(QStringLiteral("blameLines"));
    m_list->setAccessibleName(QStringLiteral("Lines"));
    m_list->setModel(m_rows);
    m_list->setItemDelegate(new BlameRowDelegate(m_list));
    // Uniform sizes let the list measure one row and use that size for the rest, which keeps long
    // files quick but needs the delegate to give equal sizes.
    m_list->setUniformItemSizes(true);
    m_list->setSelectionMode(QAbstractItemView::NoSelection);
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_list->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_body->addWidget(m_list);
    column->addWidget(m_body, 1);
    refresh();
}

BlameView::~BlameView() = default;

QWidget *BlameView::makeHeader()
{
    auto *header = new QWidget(this);
    auto *row = new QHBoxLayout(header);
    row->setContentsMargins(12, 12, 12, 12);
    QLabel *title = nullptr;
    QLabel *path = nullptr;
    row->addLayout(DiffSheetParts::titleBlock(title, path, header), 1);
    title->setText(QStringLiteral("Blame: ") + DiffSheetParts::lastComponent(m_url));
    title->setObjectName(QStringLiteral("blameTitle"));
    path->setText(FileNameCodec::display(FileNameCodec::localPath(m_url)));
    path->setObjectName(QStringLiteral("blamePath"));
    m_done = ListSheetParts::headerButton(QStringLiteral("Done"), header);
    connect(m_done, &QPushButton::clicked, this, &BlameView::dismissRequested);
    row->addWidget(m_done);
    return header;
}

void BlameView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (!m_started) {
        m_started = true;
        m_list->setFocus(); // the keys scroll the lines at once
        load();
    }
}

BlameView::Body BlameView::body() const
{
    // Loading wins over an error, and an error over the lines, because load() leaves m_error and
    // m_lines from the previous run in place until a new outcome arrives.
    if (m_loading)
        return Body::spinner;
    if (m_error)
        return Body::error;
    return m_lines.isEmpty() ? Body::empty : Body::lines;
}

void BlameView::refresh()
{
    m_errorText->setText(m_error.value_or(QString()));
    m_body->setCurrentIndex(int(body()));
}

QCoro::Task<> BlameView::load()
{
    QPointer<QObject> self(this);
    const quint64 generation = ++m_loadGeneration;
    const quint64 *loads = &m_loadGeneration;
    m_loading = true;
    refresh();
    const QUrl root = m_repoRoot;
    QFuture<QList<BlameLine>> blaming = GitService::shared().blame(m_url, root);
    std::optional<LoadOutcome<QList<BlameLine>>> outcome = co_await latestLoad(self, loads, generation, blaming);
    if (!outcome)
        co_return;
    if (outcome->failure) {
        m_error = gitFailureText(outcome->failure); // the lines of an earlier load stay, hidden
        m_loading = false;
        refresh();
        Q_EMIT loaded();
        co_return;
    }
    // The subjects of every commit in the blame, from one git run (each commit asked once); a
    // failure leaves the tooltips on the full hashes.
    QList<BlameLine> lines = std::move(outcome->value);
    QStringList shas;
    shas.reserve(lines.size());
    // One hash per line, repeats included: three lines from two commits give three entries.
    for (const BlameLine &line : lines)
        shas << line.sha;
    QHash<QString, QString> subjects;
    // This call has its own try so that a failure here costs only the subjects; the blame already
    // fetched is still published.
    try {
        QFuture<QHash<QString, QString>> looking = GitService::shared().commitSubjects(shas, root);
        subjects = co_await WorkPool::joining(looking);
    } catch (...) {
        qCInfo(lcGit) << "blame shown without commit subjects:" << droppedFailure();
    }
    // The second wait needs its own test. If this run holds generation 1 and another load() has
    // raised the counter to 2, this one leaves without emitting loaded, and m_loading stays true
    // for the newer run to clear. self is tested first because the counter is a member of the
    // view.
    if (!self || generation != m_loadGeneration)
        co_return;
    m_lines = std::move(lines);
    m_commitSubjects = std::move(subjects);
    // The model is filled before refresh() brings up the list page, and nothing suspends in
    // between, so the rows and body() agree.
    m_rows->setContents(m_lines, m_commitSubjects);
    m_error.reset();
    m_loading = false;
    refresh();
    Q_EMIT loaded();
}

} // namespace Pelk
