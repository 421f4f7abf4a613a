/*
 * Lists a repository's branches and lets the user filter them, switch, create or delete. The first
 * show calls load(), which reads the current branch and the names; showRows() rebuilds the model
 * from them and the filter, while refresh() sets the visible page, the error texts and the Create
 * button from the fields. Switching and creating end in finishChange(), which runs the completion
 * on success; deleting reloads the list instead. The list and the actions share m_error, and
 * m_listFailed decides where its text shows. m_inFlight is set before git starts a change and
 * cleared by finishOperation().
 */
#include "BranchPicker.h"

#include "BranchRowDelegate.h"
#include "DiffSheetParts.h"
#include "SubprocessUtil.h"

#include "Git/GitService.h"
#include "Views/DesignSystem/PelkColor.h"
#include "Views/DesignSystem/PelkDivider.h"
#include "Views/DesignSystem/PelkFont.h"
#include "Views/DesignSystem/PelkSymbol.h"
#include "Views/Sheets/SheetHost.h"
#include "Views/Sheets/ListSheetParts.h"
#include "GitFailureText.h"
#include "Platform/PoolAwaiter.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QStackedWidget>
#include <QStandardItemModel>
#include <QVBoxLayout>
#include <QCoro/QCoroFuture>

namespace Pelk {

namespace {

// Small buttons as wide as their titles, so the name field keeps the room.
void fitToText(QPushButton *button)
{
    button->setFixedWidth(button->fontMetrics().horizontalAdvance(button->text()) + 24);
}

} // namespace

BranchPicker::BranchPicker(const QUrl &repoRoot, std::function<void()> onComplete, QWidget *parent, GitService *git)
    : QWidget(parent)
    , m_repoRoot(repoRoot)
    , m_onComplete(std::move(onComplete))
    , m_git(git ? *git : GitService::shared())
    , m_gitTimeLimit(SubprocessUtil::gitTimeLimit)
{
    setObjectName(QStringLiteral("branchPicker"));
    setAccessibleName(QStringLiteral("Branch picker"));
    setMinimumSize(320, 320);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(makeFilterRow());
    column->addWidget(new PelkDivider(PelkDivider::Axis::horizontal, this));
    column->addWidget(makeActionFailure());
    column->addWidget(makeContent(), 1);
    m_createArea = new QWidget(this);
    auto *createColumn = new QVBoxLayout(m_createArea);
    createColumn->setContentsMargins(0, 0, 0, 0);
    createColumn->setSpacing(0);
    createColumn->addWidget(new PelkDivider(PelkDivider::Axis::horizontal, m_createArea));
    createColumn->addWidget(makeCreateBar());
    column->addWidget(m_createArea);
    refresh();
}

BranchPicker::~BranchPicker() = default;

void BranchPicker::install(SheetHost &host)
{
    host.setFactory(QStringLiteral("branchPickerRepo"), [](const QVariant &value, QWidget *parent) -> QDialog * {
        auto *sheet = new QDialog(parent);
        sheet->setObjectName(QStringLiteral("branchPickerSheet"));
        auto *column = new QVBoxLayout(sheet);
        column->setContentsMargins(0, 0, 0, 0);
        // The guarded pointer turns null if the sheet is deleted first, so the callback does not
        // call accept() on a dead dialog.
        QPointer<QDialog> closing(sheet);
        // A switch or a new branch closes the sheet; the window reads the statuses again.
        column->addWidget(new BranchPicker(value.toUrl(), [closing] {
            if (closing)
                closing->accept();
        }, sheet));
        sheet->resize(380, 440);
        return sheet;
    });
}

QWidget *BranchPicker::makeFilterRow()
{
    auto *row = new QWidget(this);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(8, 8, 8, 8);
    layout->setSpacing(6);
    layout->addWidget(symbolLabel(PelkSymbol::Name::magnifyingGlass, PelkToken::secondary, 14, row));
    m_filter = new QLineEdit(row);
    m_filter->setObjectName(QStringLiteral("branchFilter"));
    m_filter->setFrame(false);
    m_filter->setPlaceholderText(QStringLiteral("Filter branches\u2026"));
    m_filter->setAccessibleName(QStringLiteral("Filter branches"));
    m_filter->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; }"));
    // Keys reach eventFilter() before the field handles them, which lets Up and Down move the
    // list's current row while typing goes on here.
    m_filter->installEventFilter(this);
    connect(m_filter, &QLineEdit::textChanged, this, &BranchPicker::setQuery);
    layout->addWidget(m_filter, 1);
    return row;
}

QWidget *BranchPicker::makeActionFailure()
{
    m_actionFailure = new QWidget(this);
    auto *line = new QVBoxLayout(m_actionFailure);
    line->setContentsMargins(12, 8, 12, 8);
    line->addWidget(DiffSheetParts::failureLine(m_actionFailureText, PelkFont::caption(font()), m_actionFailure));
    m_actionFailureText->setObjectName(QStringLiteral("branchPickerActionError"));
    m_actionFailure->hide();
    return m_actionFailure;
}

QWidget *BranchPicker::makeContent()
{
    // refresh() casts contentArea() to a page index, so the pages go in as spinner, error,
    // branches and no branches, in step with the enum's values.
    m_content = new QStackedWidget(this);
    QWidget *spinning = DiffSheetParts::centredPage(m_content, 20);
    DiffSheetParts::addCentred(spinning, DiffSheetParts::spinner(spinning));
    m_content->addWidget(spinning);

    auto *failure = new QWidget(m_content);
    auto *failureColumn = new QVBoxLayout(failure);
    failureColumn->setContentsMargins(12, 12, 12, 12);
    failureColumn->addWidget(DiffSheetParts::failureLine(m_errorText, PelkFont::caption(font()), failure));
    failureColumn->addStretch(1);
    m_errorText->setObjectName(QStringLiteral("branchPickerError"));
    m_content->addWidget(failure);

    m_list = new QListView(m_content);
    m_list->setObjectName(QStringLiteral("branchList"));
    m_list->setAccessibleName(QStringLiteral("Branches"));
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setUniformItemSizes(true);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_rows = new QStandardItemModel(this);
    m_list->setModel(m_rows);
    m_delegate = new BranchRowDelegate(m_list);
    m_list->setItemDelegate(m_delegate);
    m_list->installEventFilter(this);
    connect(m_delegate, &RowButtonsDelegate::pressed, this, &BranchPicker::onRowButton);
    m_content->addWidget(m_list);

    m_noBranches = plainLabel(QStringLiteral("No branches"), font(), m_content, PelkToken::secondary);
    m_noBranches->setMargin(12);
    m_noBranches->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_content->addWidget(m_noBranches);
    return m_content;
}

QWidget *BranchPicker::makeCreateBar()
{
    m_createBar = new QWidget(this);
    auto *row = new QHBoxLayout(m_createBar);
    row->setContentsMargins(8, 8, 8, 8);
    row->setSpacing(6);
    row->addWidget(symbolLabel(PelkSymbol::Name::plusSquareDashed, PelkToken::primary, 14, m_createBar));
    m_newName = new QLineEdit(m_createBar);
    m_newName->setObjectName(QStringLiteral("newBranchName"));
    connect(m_newName, &QLineEdit::textChanged, this, &BranchPicker::setNewBranchName);
    row->addWidget(m_newName, 1);
    m_cancel = DiffSheetParts::smallButton(QStringLiteral("Cancel"), QString(), m_createBar);
    fitToText(m_cancel);
    connect(m_cancel, &QPushButton::clicked, this, &BranchPicker::cancelCreate);
    row->addWidget(m_cancel);
    m_create = DiffSheetParts::smallButton(QStringLiteral("Create"), QString(), m_createBar);
    fitToText(m_create);
    m_create->setDefault(true);
    // Return in the field does not look at the button's state, so isEnabled() is tested here. In a
    // dialog the same Return can also go on to click the default button; by then create() has set
    // m_inFlight and refresh() has disabled m_create, which blocks a second create.
    const auto startCreate = [this] {
        if (m_creatingFrom && m_create->isEnabled())
            create(*m_creatingFrom);
    };
    connect(m_create, &QPushButton::clicked, this, startCreate);
    // Return in the field is the default button's key.
    connect(m_newName, &QLineEdit::returnPressed, this, startCreate);
    row->addWidget(m_create);
    return m_createBar;
}

// Strips only spaces and tabs, and only at the ends: two spaces, "fix a" and a tab give "fix a".
// In a name made of blanks alone begin meets end and the result is empty, which keeps Create
// disabled.
QString BranchPicker::trimmedOfBlanks(const QString &name)
{
    qsizetype begin = 0;
    qsizetype end = name.size();
    const auto blank = [](QChar c) { return c == QLatin1Char(' ') || c == QLatin1Char('\t'); };
    while (begin < end && blank(name.at(begin)))
        ++begin;
    while (end > begin && blank(name.at(end - 1)))
        --end;
    return name.mid(begin, end - begin);
}

QString BranchPicker::createItemText()
{
    return QStringLiteral("Create new branch from this\u2026");
}

QString BranchPicker::deleteItemText()
{
    return QStringLiteral("Delete (if merged)");
}

void BranchPicker::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (!m_started) {
        m_started = true;
        m_filter->setFocus();
        load();
    }
}

// The filter field hands the list its moving keys; Return there switches to the branch the
// keys chose (the list's current row, or the one branch the filter leaves), and otherwise
// takes the keys to the rows. The menu key opens the row's menu, so everything is reached
// without the mouse.
bool BranchPicker::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::KeyPress)
        return QWidget::eventFilter(watched, event);
    const auto *key = static_cast<QKeyEvent *>(event);
    if (watched == m_filter && key->modifiers() == Qt::NoModifier) {
        if (key->key() == Qt::Key_Down || key->key() == Qt::Key_Up) {
            ListSheetParts::stepCurrentRow(m_list, key->key() == Qt::Key_Down ? 1 : -1);
            return true;
        }
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            QModelIndex chosen = m_list->currentIndex();
            // A single match counts as chosen even with no current row: if typing "fea" leaves
            // only feature/a, Return switches to it.
            if (!chosen.isValid() && m_rows->rowCount() == 1)
                chosen = m_rows->index(0, 0);
            // The branch already checked out needs no switch, and m_inFlight keeps a second git
            // change from starting; in both cases the key only moves the focus to the rows.
            if (chosen.isValid() && !chosen.data(BranchRowDelegate::IsCurrentRole).toBool() && !m_inFlight)
                switchTo(chosen.data(Qt::DisplayRole).toString());
            else
                m_list->setFocus();
            // The key is consumed in either case; passed on, Return could reach the dialog and
            // click a default button there.
            return true;
        }
    }
    if (watched == m_list && (key->key() == Qt::Key_Menu || (key->key() == Qt::Key_F10 && key->modifiers() == Qt::ShiftModifier))) {
        const QModelIndex current = m_list->currentIndex();
        // The current branch gets no menu, which also keeps it from being deleted this way; the
        // key is consumed even so.
        if (current.isValid() && !current.data(BranchRowDelegate::IsCurrentRole).toBool())
            m_delegate->press(current, BranchRowDelegate::menuButton);
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

QStringList BranchPicker::filtered() const
{
    if (m_query.isEmpty())
        return m_branches;
    // Both sides are lowered, so "FIX" keeps hotfix/2. The match is a plain substring that may
    // start anywhere, spaces in the query count, and the order of m_branches is kept.
    const QString wanted = m_query.toLower();
    QStringList kept;
    for (const QString &name : m_branches) {
        if (name.toLower().contains(wanted))
            kept << name;
    }
    return kept;
}

BranchPicker::ContentArea BranchPicker::contentArea() const
{
    if (m_loading)
        return ContentArea::spinner;
    // Only a failed list read takes over the page. When a switch, create or delete fails, the rows
    // stay and refresh() shows the text in the strip above them.
    if (m_error && m_listFailed)
        return ContentArea::error;
    // A filter that matches nothing leaves an empty list, not "No branches".
    return m_branches.isEmpty() ? ContentArea::noBranches : ContentArea::branches;
}

void BranchPicker::setQuery(const QString &query)
{
    if (query == m_query)
        return;
    m_query = query;
    // The query is stored before the field is set: setText() emits textChanged, which calls this
    // method again with an equal query and returns at once, so the rows are built one time.
    if (m_filter->text() != query)
        m_filter->setText(query);
    showRows();
}

void BranchPicker::beginCreate(const QString &from)
{
    m_creatingFrom = from;
    setNewBranchName(QString());
    // The field is made wide enough for its placeholder (the sheet widens with it); a branch name
    // too long for even the widest field is shortened in its middle, whole in the accessible name.
    const QString whole = QStringLiteral("New branch name (from ") + from + QLatin1Char(')');
    const QFontMetrics metrics = m_newName->fontMetrics();
    constexpr int widest = 520, frame = 20;
    QString shown = whole;
    if (metrics.horizontalAdvance(whole) + frame > widest) {
        // Of the 520 pixels 20 are kept for the frame. If the fixed words take 160, the name gets
        // 340. A whole text of 300 needs no cut and gives a field at least 320 wide.
        const int room = widest - frame - metrics.horizontalAdvance(QStringLiteral("New branch name (from )"));
        shown = QStringLiteral("New branch name (from ") + metrics.elidedText(from, Qt::ElideMiddle, room) + QLatin1Char(')');
    }
    m_newName->setPlaceholderText(shown);
    m_newName->setMinimumWidth(std::min(widest, metrics.horizontalAdvance(shown) + frame));
    m_newName->setAccessibleName(whole);
    refresh();
    // The focus is set after refresh(), which makes the hidden create bar visible.
    m_newName->setFocus();
}

void BranchPicker::cancelCreate()
{
    m_creatingFrom.reset();
    setNewBranchName(QString());
    refresh();
    m_list->setFocus();
}

void BranchPicker::setNewBranchName(const QString &name)
{
    // The name is kept as typed, blanks included; refresh() and create() trim it when they use it.
    m_newBranchName = name;
    if (m_newName->text() != name)
        m_newName->setText(name);
    refresh();
}

QMenu *BranchPicker::rowMenu() const
{
    return m_menu && m_menu->isVisible() ? m_menu : nullptr;
}

void BranchPicker::onRowButton(const QModelIndex &index, int button, const QRect &rect)
{
    // The menu's actions capture this copy of the name, because showRows() may rebuild the model
    // while the menu is open and leave the index stale.
    const QString name = index.data(Qt::DisplayRole).toString();
    if (button == BranchRowDelegate::switchButton) {
        switchTo(name);
        return;
    }
    // Deletion is deferred, as the old menu may still be handling the event that led here.
    if (m_menu)
        m_menu->deleteLater();
    m_menu = new QMenu(this);
    m_menu->setObjectName(QStringLiteral("branchRowMenu"));
    connect(m_menu->addAction(createItemText()), &QAction::triggered, this, [this, name] { beginCreate(name); });
    connect(m_menu->addAction(deleteItemText()), &QAction::triggered, this, [this, name] { deleteBranch(name, false); });
    m_menu->popup(m_list->viewport()->mapToGlobal(rect.bottomLeft()));
    // Opened from the keyboard too: Return takes the first item, Down the next.
    m_menu->setActiveAction(m_menu->actions().constFirst());
}

void BranchPicker::showRows()
{
    // clear() drops the current row, so its name is read first and matched again below. A name
    // that the filter hides leaves the list without a current row.
    const QString kept = m_list->currentIndex().data(Qt::DisplayRole).toString();
    m_rows->clear();
    for (const QString &name : filtered()) {
        auto *item = new QStandardItem(name);
        const bool isCurrent = m_current && *m_current == name;
        item->setData(isCurrent, BranchRowDelegate::IsCurrentRole);
        const QString label = (isCurrent ? QStringLiteral("Current branch ") : QStringLiteral("Branch ")) + name;
        item->setData(label, Qt::AccessibleTextRole);
        item->setEditable(false);
        m_rows->appendRow(item);
        if (name == kept)
            m_list->setCurrentIndex(item->index());
    }
}

void BranchPicker::refresh()
{
    m_content->setCurrentIndex(int(contentArea()));
    m_errorText->setText(m_error.value_or(QString()));
    m_actionFailureText->setText(m_error.value_or(QString()));
    // Both labels get the same text; this line and the page choice decide which one is seen. An
    // action's error shows in this strip, a list error on its own page, and neither while loading.
    m_actionFailure->setVisible(m_error && !m_listFailed && !m_loading);
    m_createArea->setVisible(m_creatingFrom.has_value());
    m_create->setEnabled(!trimmedOfBlanks(m_newBranchName).isEmpty() && !m_inFlight);
}

void BranchPicker::finishOperation()
{
    m_inFlight = false;
    refresh();
    Q_EMIT settled();
}

// What the branch picker runs: the list, a switch, a new branch and a delete. Each runs on the
// main thread and checks after every suspension that the picker still exists (a popover
// closes under it).
QCoro::Task<> BranchPicker::load()
{
    QPointer<BranchPicker> self(this);
    m_loading = true;
    refresh();
    const QUrl root = m_repoRoot;
    try {
        QFuture<std::optional<QString>> reading = m_git.currentBranch(root);
        std::optional<QString> current = co_await WorkPool::joining(reading);
        if (!self)
            co_return;
        // Stored before the names are read: if branches() then fails, the new current branch
        // stands beside the names of the earlier load, hidden by the error page.
        m_current = std::move(current);
        QFuture<QStringList> listing = m_git.branches(root);
        QStringList branches = co_await WorkPool::joining(listing);
        if (!self)
            co_return;
        m_branches = std::move(branches);
        // A good list also clears the error that an earlier action left.
        m_error.reset();
        m_listFailed = false;
    } catch (...) {
        if (!self)
            co_return;
        m_error = failureSentence(std::current_exception());
        m_listFailed = true;
    }
    m_loading = false;
    showRows();
    refresh();
    Q_EMIT settled();
}

// The name is taken by value, since the coroutine can outlive the caller's string once it
// suspends.
QCoro::Task<> BranchPicker::switchTo(QString name)
{
    QPointer<BranchPicker> self(this);
    m_inFlight = true;
    refresh();
    // The exception is carried out of the handler because C++ allows no co_await inside a catch
    // block, and finishChange() has to be awaited.
    std::exception_ptr failure;
    try {
        QFuture<void> switching = m_git.switchBranch(name, m_repoRoot);
        co_await WorkPool::joining(switching);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    QCoro::Task<> finishing = finishChange(failure);
    co_await std::move(finishing);
}

QCoro::Task<> BranchPicker::create(QString from)
{
    QPointer<BranchPicker> self(this);
    // Read before the first wait, so later typing does not change the name in use. A blank name
    // returns before m_inFlight is set and emits nothing.
    const QString name = trimmedOfBlanks(m_newBranchName);
    if (name.isEmpty())
        co_return;
    m_inFlight = true;
    refresh();
    std::exception_ptr failure;
    try {
        const std::optional<QString> start = from;
        QFuture<void> creating = m_git.createBranch(name, start, m_repoRoot);
        co_await WorkPool::joining(creating);
        // The switch runs only if the create succeeded. If the switch fails, the new branch
        // remains and the failure is reported like that of the create.
        QFuture<void> switching = m_git.switchBranch(name, m_repoRoot);
        co_await WorkPool::joining(switching);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    QCoro::Task<> finishing = finishChange(failure);
    co_await std::move(finishing);
}

// The end of a switch or create: git's words on failure; on success the list left behind an
// earlier failure comes back, then the completion (which may close the picker).
QCoro::Task<> BranchPicker::finishChange(std::exception_ptr failure)
{
    QPointer<BranchPicker> self(this);
    // m_creatingFrom and the typed name are left alone, so a failed create keeps the bar filled in
    // for another try.
    if (failure) {
        m_error = gitFailureText(failure);
        finishOperation();
        co_return;
    }
    if (m_error) {
        QCoro::Task<> reloading = load();
        co_await std::move(reloading);
        if (!self)
            co_return;
    }
    // The call may delete the picker and m_onComplete with it; the local copy keeps the function
    // alive while it runs, and self is tested afterwards.
    const std::function<void()> complete = m_onComplete;
    if (complete)
        complete();
    if (self)
        finishOperation();
}

QCoro::Task<> BranchPicker::deleteBranch(QString name, bool force)
{
    QPointer<BranchPicker> self(this);
    m_inFlight = true;
    refresh();
    // With -d git refuses to delete a branch that is not merged, while -D deletes it regardless.
    GitCall call{{QStringLiteral("branch"), force ? QStringLiteral("-D") : QStringLiteral("-d"), name}, m_repoRoot};
    // 2 is the position of name in the argument list, after "branch" and the flag.
    call.endOfOptionsAt = 2;
    QCoro::Task<SubprocessUtil::Result> running = SubprocessUtil::runGit(std::move(call), m_gitTimeLimit);
    const SubprocessUtil::Result result = co_await running;
    if (!self)
        co_return;
    using Kind = SubprocessUtil::Result::Kind;
    switch (result.kind) {
    case Kind::success:
        if (result.value.exitCode == 0) {
            // The reload emits settled while m_inFlight is still set, and finishOperation() emits
            // it again at the end. If the reload fails, its own error is the one left in m_error.
            QCoro::Task<> reloading = load();
            co_await std::move(reloading);
            if (!self)
                co_return;
        } else {
            // A refused delete does not reload the list, so the rows stay; git's own words are
            // shown, or a fixed text when it printed none.
            const QString text = result.value.standardError();
            m_error = text.isEmpty() ? QStringLiteral("delete failed") : text;
        }
        break;
    case Kind::timedOut:
        // The limit is multiplied by 1000 and rounded to a whole number: 2.5 gives 2500.
        m_error = GitError::timedOut(QStringLiteral("branch"), qRound64(m_gitTimeLimit * 1000)).message();
        break;
    case Kind::spawnFailed:
        m_error = result.error.message;
        break;
    }
    finishOperation();
}

} // namespace Pelk
