/*
 * Presents the blame of one file as a dialog that starts small, with a spinner, while the git
 * service looks for the repository around the file. The first show starts the lookup. Its result
 * either adds the blame view as a third page and enlarges the dialog, or fills the error page
 * built in the constructor. Both ends emit repositoryFound, unless the dialog was destroyed while
 * the lookup ran.
 */
#include "BlameSheetWrapper.h"

#include "BlameView.h"
#include "DiffSheetParts.h"
#include "GitFailureText.h"

#include "Git/GitService.h"
#include "Views/Sheets/SheetHost.h"
#include "Platform/PoolAwaiter.h"

#include <QCoro/QCoroFuture>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace Pelk {

BlameSheetWrapper::BlameSheetWrapper(const QUrl &url, QWidget *parent)
    : QDialog(parent), m_url(url), m_pages(new QStackedWidget(this))
{
    setObjectName(QStringLiteral("blameSheet"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(m_pages);

    // The spinner must be page 0 and the failure page 1, because lookUpRepository() picks the
    // error page by its index.
    QWidget *looking = DiffSheetParts::spinnerPage(m_pages);
    looking->setMinimumSize(360, 160);
    m_pages->addWidget(looking);

    QWidget *failed = DiffSheetParts::centredPage(m_pages, 40);
    failed->setMinimumSize(360, 160);
    DiffSheetParts::addCentred(failed, DiffSheetParts::failureLine(m_errorText, font(), failed));
    m_errorText->setObjectName(QStringLiteral("blameLookupError"));
    m_done = DiffSheetParts::smallButton(QStringLiteral("Done"), QString(), failed);
    m_done->setFont(font());
    connect(m_done, &QPushButton::clicked, this, &QDialog::reject);
    DiffSheetParts::addCentred(failed, m_done);
    m_pages->addWidget(failed);
}

BlameSheetWrapper::~BlameSheetWrapper() = default;

void BlameSheetWrapper::install(SheetHost &host)
{
    host.setFactory(QStringLiteral("blameURL"), [](const QVariant &value, QWidget *parent) -> QDialog * {
        return new BlameSheetWrapper(value.toUrl(), parent);
    });
}

// The sheet grows from the lookup's small panel to the blame's size, centred where it was
// shown (over its window), never past the screen's top.
void BlameSheetWrapper::growTo(const QSize &size)
{
    setMinimumSize(720, 480);
    const QRect area = parentWidget() ? parentWidget()->window()->frameGeometry()
                                      : (screen() ? screen()->availableGeometry() : geometry());
    resize(size);
    QRect placed(QPoint(), size);
    // With a window frame at (100, 50) of 1000x600 the centre is (599, 349), so an 1100x760 sheet
    // lands at (50, -30); with the screen's top at 0 it then moves down to (50, 0). The other
    // edges are not held to the screen.
    placed.moveCenter(area.center());
    if (screen())
        placed.moveTop(std::max(placed.top(), screen()->availableGeometry().top()));
    move(placed.topLeft());
}

void BlameSheetWrapper::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Show events come again after a hide, and a second lookup would add a second BlameView.
    if (!m_started) {
        m_started = true;
        lookUpRepository();
    }
}

QCoro::Task<> BlameSheetWrapper::lookUpRepository()
{
    QPointer<BlameSheetWrapper> self(this);
    // git runs in folders: the repository of a file is the one around its folder.
    const QUrl folder = m_url.adjusted(QUrl::RemoveFilename | QUrl::StripTrailingSlash);
    std::optional<RepoInfo> repo;
    std::exception_ptr failure;
    try {
        QFuture<std::optional<RepoInfo>> discovering = GitService::shared().discoverRepo(folder);
        repo = co_await WorkPool::joining(discovering);
    } catch (...) {
        failure = std::current_exception();
    }
    // The sheet may have been closed and deleted during the wait, so no member is touched before
    // this test.
    if (!self)
        co_return;
    if (failure) {
        m_error = gitFailureText(failure);
    } else if (!repo) {
        m_error = QStringLiteral("Not in a git repository");
    } else {
        m_repoRoot = repo->root;
        m_view = new BlameView(m_url, repo->root, m_pages);
        connect(m_view, &BlameView::dismissRequested, this, &QDialog::reject);
        m_pages->addWidget(m_view);
        // Making the view current shows it, and its first show starts the blame.
        m_pages->setCurrentWidget(m_view);
        growTo(QSize(1100, 760));
    }
    if (m_error) {
        m_errorText->setText(*m_error);
        m_pages->setCurrentIndex(1);
        m_done->setFocus();
    }
    Q_EMIT repositoryFound();
}

} // namespace Pelk
