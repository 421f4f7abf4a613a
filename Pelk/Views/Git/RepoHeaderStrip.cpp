/*
 * Shows the cached repository state as a row of marks and buttons and runs the remote operations.
 * The cache's repoChanged signal leads to followRepo, which drops what belonged to the previous
 * repository and calls showState; that copies the state into the widgets and ends by deciding
 * whether the buttons fit. runRemote and branchChanged are coroutines that ask the cache to read
 * the repository again after their work. m_inFlight is the lock that lets one remote operation run
 * at a time, and showState draws the busy look from it, so the two are always called in that
 * order.
 */
#include "RepoHeaderStrip.h"

#include "BranchPicker.h"
#include "DiffSheetParts.h"
#include "Models/Git/GitStatusCache.h"
#include "RepoStripParts.h"

#include "Git/GitService.h"
#include "Views/DesignSystem/PaletteFollower.h"
#include "Views/DesignSystem/PelkColor.h"
#include "Views/DesignSystem/PelkDivider.h"
#include "Views/DesignSystem/PelkFont.h"
#include "Models/AppState/SheetState.h"
#include "Views/Sheets/SheetWindows.h"
#include "Platform/PoolAwaiter.h"

#include <QApplication>
#include <QCoro/QCoroFuture>
#include <QEvent>
#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QScreen>
#include <QToolButton>
#include <QVBoxLayout>

namespace Pelk {

namespace {

// The least width of the branch popover; its least height is 40 more.
constexpr int popoverSide = 320;

// A dot in the system colour of each theme the strip is shown in.
QLabel *dot(PelkColor::System colour, QWidget *parent)
{
    auto *label = new QLabel(parent);
    label->setFixedSize(7, 7);
    PaletteFollower::follow(label, QStringLiteral("dot"), [colour](QWidget *target, const QPalette &inherited) {
        const qreal ratio = target->devicePixelRatioF();
        // The pixmap is made in device pixels, 14 by 14 at a ratio of 2. Setting the ratio on it
        // lets the drawing below keep to 7 by 7 logical units and stay sharp.
        QPixmap pixmap(QSize(7, 7) * ratio);
        pixmap.setDevicePixelRatio(ratio);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing, true);
        painter.setPen(Qt::NoPen);
        painter.setBrush(PelkColor::system(colour, inherited));
        painter.drawEllipse(QRectF(0, 0, 7, 7));
        // The painter must let go of the pixmap before the label takes a copy of it.
        painter.end();
        static_cast<QLabel *>(target)->setPixmap(pixmap);
    });
    return label;
}

} // namespace

RepoHeaderStrip::RepoHeaderStrip(GitStatusCache *cache, QWidget *parent) : QWidget(parent), m_cache(cache)
{
    setObjectName(QStringLiteral("repoHeaderStrip"));
    setAccessibleName(QStringLiteral("Repository header"));
    buildRow();
    connect(cache, &GitStatusCache::repoChanged, this, &RepoHeaderStrip::followRepo);
    // The cache may already hold a repository, for which no signal will come, so the first state
    // is taken directly.
    followRepo();
}

// Deleting an open popover hides it, and that Hide event would run eventFilter, with its focus
// change and deferred deletion, on a strip that is being destroyed. The filter is therefore
// removed before the popover is deleted.
RepoHeaderStrip::~RepoHeaderStrip()
{
    if (m_popover) {
        m_popover->removeEventFilter(this);
        delete m_popover.data();
    }
}

void RepoHeaderStrip::buildRow()
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(6, 3, 8, 4);
    row->setSpacing(8);
    m_branch = new RepoBranchButton(this);
    connect(m_branch, &QAbstractButton::clicked, this, &RepoHeaderStrip::toggleBranchPicker);
    row->addWidget(m_branch);

    m_aheadBehind = new AheadBehindBadge(this);
    row->addWidget(m_aheadBehind);

    m_dirty = dot(PelkColor::System::orange, this);
    m_dirty->setObjectName(QStringLiteral("dirtyDot"));
    m_dirty->setToolTip(QStringLiteral("Working tree has uncommitted changes"));
    m_dirty->setAccessibleName(QStringLiteral("Dirty working tree"));
    row->addWidget(m_dirty);

    m_stashes = new QWidget(this);
    m_stashes->setObjectName(QStringLiteral("stashCount"));
    auto *stashRow = new QHBoxLayout(m_stashes);
    stashRow->setContentsMargins(0, 0, 0, 0);
    stashRow->setSpacing(3);
    stashRow->addWidget(symbolLabel(PelkSymbol::Name::trayFull, PelkToken::secondary, 12, m_stashes));
    m_stashText = plainLabel(QString(), PelkFont::monoMicro(font()), m_stashes, PelkToken::secondary);
    stashRow->addWidget(m_stashText);
    row->addWidget(m_stashes);

    m_error = symbolLabel(PelkSymbol::Name::exclamationTriangleFill, PelkToken::danger, 13, this);
    m_error->setObjectName(QStringLiteral("remoteErrorMarker"));
    row->addWidget(m_error);
    row->addStretch(1);

    const auto remote = [this](const QString &title, PelkSymbol::Name symbol, ActiveOp op) {
        auto *button = new RepoStripButton(title, symbol, title, this);
        // The returned task is dropped on purpose: the coroutine runs on without it and watches
        // for the strip's deletion itself.
        connect(button, &QPushButton::clicked, this, [this, op] { runRemote(op); });
        return button;
    };
    m_fetch = remote(QStringLiteral("Fetch"), PelkSymbol::Name::arrowsCirclepath, ActiveOp::fetch);
    m_pull = remote(QStringLiteral("Pull"), PelkSymbol::Name::arrowDownToLine, ActiveOp::pull);
    m_push = remote(QStringLiteral("Push"), PelkSymbol::Name::arrowUpToLine, ActiveOp::push);
    m_changes = new RepoStripButton(QStringLiteral("Changes"), PelkSymbol::Name::trayAndArrowDown, QStringLiteral("Stage changes"), this);
    connect(m_changes, &QPushButton::clicked, this, &RepoHeaderStrip::openChanges);
    m_history = new RepoStripButton(QStringLiteral("History"), PelkSymbol::Name::clock, QStringLiteral("Show commit history"), this);
    connect(m_history, &QPushButton::clicked, this, &RepoHeaderStrip::openHistory);
    m_commit = new RepoStripButton(QStringLiteral("Commit"), PelkSymbol::Name::checkmarkSeal, QStringLiteral("Commit staged changes"), this);
    connect(m_commit, &QPushButton::clicked, this, &RepoHeaderStrip::openCommit);
    auto *divider = new PelkDivider(PelkDivider::Axis::vertical, this);
    divider->setFixedHeight(16);
    m_divider = divider;
    for (QWidget *widget : {static_cast<QWidget *>(m_fetch), static_cast<QWidget *>(m_pull), static_cast<QWidget *>(m_push),
                            static_cast<QWidget *>(divider), static_cast<QWidget *>(m_changes), static_cast<QWidget *>(m_history),
                            static_cast<QWidget *>(m_commit)})
        row->addWidget(widget, 0, Qt::AlignVCenter);

    m_more = new QToolButton(this);
    m_more->setObjectName(QStringLiteral("repoStripMore"));
    m_more->setIcon(PelkTokens::symbol(PelkSymbol::Name::ellipsisCircle, PelkToken::primary, 16));
    m_more->setToolTip(QStringLiteral("Fetch, Pull, Push, Changes, History, Commit"));
    m_more->setAccessibleName(QStringLiteral("More repository actions"));
    m_more->setAutoRaise(true);
    m_more->setPopupMode(QToolButton::InstantPopup);
    m_moreMenu = new QMenu(m_more);
    for (RepoStripButton *button : {m_fetch, m_pull, m_push, m_changes, m_history, m_commit}) {
        // An entry clicks its button rather than calling the action, so both take the same path,
        // and a disabled button ignores the click.
        QAction *action = m_moreMenu->addAction(button->text(), button, &QAbstractButton::click);
        if (button == m_push)
            m_moreMenu->addSeparator();
        // This name is how the handler below finds the button that belongs to an entry.
        action->setObjectName(button->text());
    }
    // The menu shows what the buttons would: a remote operation's entries wait while one runs.
    connect(m_moreMenu, &QMenu::aboutToShow, this, [this] {
        const QList<QAction *> actions = m_moreMenu->actions();
        for (QAction *action : actions) {
            for (RepoStripButton *button : {m_fetch, m_pull, m_push, m_changes, m_history, m_commit}) {
                if (action->objectName() == button->text())
                    action->setEnabled(button->isEnabled());
            }
        }
    });
    m_more->setMenu(m_moreMenu);
    m_more->hide();
    row->addWidget(m_more, 0, Qt::AlignVCenter);
}

void RepoHeaderStrip::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    foldButtons();
}

// Adds up size hints instead of reading the present layout, so the answer is the same whether the
// buttons are folded or not. It has to run again whenever the width, the branch name, a mark or a
// badge changes, which is why resizeEvent and showState both call it.
void RepoHeaderStrip::foldButtons()
{
    const QMargins margins = layout()->contentsMargins();
    // Must equal the spacing set on the row in buildRow, or the sum no longer matches what the
    // layout needs.
    const int spacing = 8;
    int left = margins.left() + margins.right() + m_branch->sizeHint().width();
    for (QWidget *mark : {static_cast<QWidget *>(m_aheadBehind), m_dirty, m_stashes, static_cast<QWidget *>(m_error)}) {
        // isHidden asks about the mark's own state; isVisible would also be false while the whole
        // strip is hidden and would leave out marks that are going to show.
        if (!mark->isHidden())
            left += spacing + mark->sizeHint().width();
    }
    int buttons = 0;
    for (QWidget *widget : {static_cast<QWidget *>(m_fetch), static_cast<QWidget *>(m_pull), static_cast<QWidget *>(m_push), m_divider,
                            static_cast<QWidget *>(m_changes), static_cast<QWidget *>(m_history), static_cast<QWidget *>(m_commit)})
        buttons += spacing + widget->sizeHint().width();
    // With left at 200 and buttons at 400 the strip folds below 608 pixels and stays unfolded at
    // exactly 608.
    const bool fold = width() < left + spacing + buttons;
    // Showing and hiding widgets makes the layout run again, so nothing is touched when both the
    // flag and the menu button already agree with the result.
    if (fold == m_folded && m_more->isHidden() == !fold)
        return;
    m_folded = fold;
    for (QWidget *widget : {static_cast<QWidget *>(m_fetch), static_cast<QWidget *>(m_pull), static_cast<QWidget *>(m_push), m_divider,
                            static_cast<QWidget *>(m_changes), static_cast<QWidget *>(m_history), static_cast<QWidget *>(m_commit)})
        widget->setVisible(!fold);
    m_more->setVisible(fold);
}

void RepoHeaderStrip::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), PelkColor::withAlpha(PelkColor::primary(palette()), 0.04));
    painter.fillRect(QRect(0, height() - 1, width(), 1), PelkColor::separator(palette()));
}

// Gives the line back untrimmed: for an empty line, a line of two spaces and then "fatal: x", the
// split drops the first, the trimmed test passes over the second, and "fatal: x" is returned.
QString RepoHeaderStrip::firstErrorLine(const QString &stderrText)
{
    // A line of blanks says nothing either.
    for (const QString &line : stderrText.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        if (!line.trimmed().isEmpty())
            return line;
    }
    return QStringLiteral("git failed");
}

QString RepoHeaderStrip::stashDescription(int count)
{
    return QString::number(count) + QStringLiteral(" stash entr") + (count == 1 ? QStringLiteral("y") : QStringLiteral("ies"));
}

// Another repository (or none) is the strip's anew: its popover and last error were the old one's.
void RepoHeaderStrip::followRepo()
{
    const OptionalRepoInfo &repo = m_cache->repo();
    // No repository gives an empty URL, so losing the repository counts as a change below just as
    // switching to another does.
    const QUrl root = repo ? repo->root : QUrl();
    // Only a different root clears the error and closes the popover. A new status of the same
    // repository, such as another ahead count, leaves both alone.
    if (root != m_shownRoot) {
        m_shownRoot = root;
        m_lastError.reset();
        closeBranchPicker();
    }
    setVisible(repo.has_value());
    showState();
}

void RepoHeaderStrip::showState()
{
    const OptionalRepoInfo &repo = m_cache->repo();
    // The widgets keep their old values here; followRepo has already hidden the strip.
    if (!repo)
        return;
    m_branch->setBranch(repo->branch);
    m_aheadBehind->setCounts(repo->aheadCount, repo->behindCount);
    m_aheadBehind->setVisible(repo->aheadCount > 0 || repo->behindCount > 0);
    m_dirty->setVisible(repo->isDirty);
    m_stashes->setVisible(repo->stashCount >= 1);
    m_stashText->setText(QString::number(repo->stashCount));
    m_stashes->setToolTip(stashDescription(repo->stashCount));
    m_stashes->setAccessibleName(stashDescription(repo->stashCount));
    m_error->setVisible(m_lastError.has_value());
    m_error->setToolTip(DiffSheetParts::plainToolTip(m_lastError.value_or(QString())));
    m_error->setAccessibleName(m_lastError.value_or(QString()));

    const bool running = m_inFlight.has_value();
    for (RepoStripButton *button : {m_fetch, m_pull, m_push})
        button->setEnabled(!running);
    // An empty optional equals no operation, so all three buttons stop being busy once m_inFlight
    // is reset.
    m_fetch->setBusy(m_inFlight == ActiveOp::fetch);
    m_pull->setBusy(m_inFlight == ActiveOp::pull);
    m_push->setBusy(m_inFlight == ActiveOp::push);
    m_pull->setBadge(repo->behindCount > 0 ? QString::number(repo->behindCount) : QString());
    m_push->setBadge(repo->aheadCount > 0 ? QString::number(repo->aheadCount) : QString());
    // Comes last because the branch name, marks and badges set above all change the widths it adds
    // up.
    foldButtons();
}

// Works in a fixed order: take the lock, run the git operation, read the status again after a
// success, release the lock, give the focus back and send remoteFinished. Each wait may see the
// strip deleted or moved to another repository, so what is needed afterwards is held in locals.
QCoro::Task<> RepoHeaderStrip::runRemote(ActiveOp op)
{
    // A copy, not a reference, since the cache can replace its repository while the operation
    // runs.
    const OptionalRepoInfo repo = m_cache->repo();
    // A call made while another operation runs, or without a repository, ends here and sends no
    // remoteFinished.
    if (m_inFlight || !repo)
        co_return;
    QPointer<RepoHeaderStrip> self(this);
    const QUrl root = repo->root;
    // Disabling the pressed button moves the keyboard focus on; it comes back afterwards.
    RepoStripButton *pressed = op == ActiveOp::fetch ? m_fetch : op == ActiveOp::pull ? m_pull : m_push;
    const bool hadFocus = pressed->hasFocus();
    m_inFlight = op;
    showState();
    GitService &git = m_cache->service();
    // A co_await is not allowed inside a catch handler, so the handlers only note the text and the
    // outcome is dealt with after them.
    std::optional<QString> failure;
    try {
        QFuture<void> running = op == ActiveOp::fetch ? git.fetch(root) : op == ActiveOp::pull ? git.pull(root) : git.push(root);
        co_await WorkPool::joining(running);
    } catch (const GitError &error) {
        // A failed command is reported by the first useful line of git's own error text, other git
        // errors by their message.
        failure = error.kind() == GitError::Kind::commandFailed ? firstErrorLine(error.stderrText()) : error.message();
    } catch (const PelkError &error) {
        failure = error.message();
    } catch (const std::exception &error) {
        failure = QString::fromLocal8Bit(error.what());
    }
    // The strip may have been deleted during the wait; no member may be touched before this test,
    // and the same holds after the refresh below.
    if (!self)
        co_return;
    if (!failure) {
        m_lastError.reset();
        // Takes the error marker away at once; m_inFlight is still set, so the buttons stay as
        // they are.
        showState();
        // The buttons stay disabled, the spinner turning, until the new status is in.
        QCoro::Task<> reading = m_cache->refresh();
        co_await std::move(reading);
        if (!self)
            co_return;
    } else if (m_shownRoot == root) {
        // The error belongs to the repository the operation ran on. If a push in one repository
        // fails after the strip has moved to another, the new one gets no marker for it.
        m_lastError = failure;
    }
    // The lock is released before showState, which enables the buttons from it, and the focus
    // comes after that, because a disabled button cannot take it.
    m_inFlight.reset();
    showState();
    // The focus returns only when no widget has it or it is still within the strip, so a user who
    // has moved on to another part of the window is not pulled back.
    if (hadFocus && (!QApplication::focusWidget() || isAncestorOf(QApplication::focusWidget())))
        pressed->setFocus(Qt::OtherFocusReason);
    // Sent after a failure as well as a success; listeners can read lastError to tell which.
    Q_EMIT remoteFinished();
}

void RepoHeaderStrip::openChanges()
{
    if (const OptionalRepoInfo &repo = m_cache->repo())
        SheetWindows::of(this).setStagingRepo(repo->root);
}

void RepoHeaderStrip::openHistory()
{
    if (const OptionalRepoInfo &repo = m_cache->repo())
        SheetWindows::of(this).setHistoryURL(repo->root);
}

void RepoHeaderStrip::openCommit()
{
    // The window's command can get here without the strip's button, so the repository is tested
    // even though the strip hides when there is none.
    if (const OptionalRepoInfo &repo = m_cache->repo())
        SheetWindows::of(this).setCommitRepo(repo->root);
}

BranchPicker *RepoHeaderStrip::branchPicker() const
{
    // Looked up on each call instead of stored, so no pointer to the picker can outlast the
    // popover.
    return m_popover ? m_popover->findChild<BranchPicker *>() : nullptr;
}

void RepoHeaderStrip::toggleBranchPicker()
{
    if (m_popover) {
        closeBranchPicker();
        return;
    }
    const OptionalRepoInfo &repo = m_cache->repo();
    if (!repo)
        return;
    // As a Qt::Popup the frame is a window of its own that closes on a click outside it, while the
    // strip is still its parent.
    auto *popover = new QFrame(this, Qt::Popup);
    popover->setObjectName(QStringLiteral("branchPopover"));
    popover->setFrameShape(QFrame::StyledPanel);
    auto *column = new QVBoxLayout(popover);
    column->setContentsMargins(1, 1, 1, 1);
    QPointer<RepoHeaderStrip> self(this);
    column->addWidget(new BranchPicker(repo->root, [self] {
        if (self)
            self->branchChanged();
    }, popover, &m_cache->service()));
    // Installed before the popover is shown, so that no way of closing it can go unnoticed.
    popover->installEventFilter(this);
    m_popover = popover;
    // Under the button, inside the screen.
    popover->resize(popover->sizeHint().expandedTo(QSize(popoverSide, popoverSide + 40)));
    QPoint at = m_branch->mapToGlobal(QPoint(0, m_branch->height() + 2));
    if (const QScreen *screen = m_branch->screen()) {
        const QRect room = screen->availableGeometry();
        // Keeps the popover on the screen: with room from 0 to 1919 and a width of 320, a button
        // at 1800 gives 1599. The inner max covers a popover wider than the screen, where the
        // upper bound would fall below the lower one and std::clamp would be undefined.
        at.setX(std::clamp(at.x(), room.left(), std::max(room.left(), room.right() - popover->width())));
        at.setY(std::clamp(at.y(), room.top(), std::max(room.top(), room.bottom() - popover->height())));
    }
    popover->move(at);
    popover->show();
}

// Closing the popover by any means (a click elsewhere, Escape, a switch) lets it go.
bool RepoHeaderStrip::eventFilter(QObject *watched, QEvent *event)
{
    // Clears m_popover first, so the strip counts as closed straight away. The frame is still
    // handling its own event here, so it is deleted later, not on the spot.
    if (watched == m_popover && event->type() == QEvent::Hide) {
        QFrame *closing = m_popover;
        m_popover = nullptr;
        closing->deleteLater();
        // Gives the keyboard back to the button that opened the popover, unless that button is not
        // on show.
        if (m_branch->isVisible())
            m_branch->setFocus(Qt::PopupFocusReason);
    }
    return QWidget::eventFilter(watched, event);
}

void RepoHeaderStrip::closeBranchPicker()
{
    // Hiding is enough: the Hide event reaches eventFilter before hide() returns, and the pointer
    // is cleared and the frame released there.
    if (m_popover)
        m_popover->hide();
}

// Unlike runRemote this needs no guard on the strip, since it touches no member after the wait;
// the new state arrives through repoChanged.
QCoro::Task<> RepoHeaderStrip::branchChanged()
{
    closeBranchPicker();
    QCoro::Task<> reading = m_cache->refresh();
    co_await std::move(reading);
}

} // namespace Pelk
