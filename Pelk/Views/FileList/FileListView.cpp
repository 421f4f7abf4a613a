#include "FileListView.h"

#include "ClassicListDelegate.h"
#include "ColumnsView.h"
#include "FileEmptyState.h"
#include "FileListColumnHeader.h"
#include "FileListController.h"
#include "FileListInput.h"
#include "FileListItemView.h"
#include "FileListStates.h"
#include "FileListStyleViews.h"
#include "FileSearchInlineBar.h"
#include "IconsView.h"
#include "IndeterminateBar.h"
#include "ListColumnsView.h"
#include "RemoteLoadingSkeleton.h"
#include "ViewStylePickerBar.h"

#include "Models/AppState/PaneState.h"
#include "Models/AppState/TabState.h"
#include "Views/Commands/ActionRegistry.h"
#include "Views/Commands/FixedCommands.h"
#include "Views/Commands/SelectionCommands.h"
#include "Views/ContextMenu/FileContextMenu.h"
#include "Views/DesignSystem/PelkAnimation.h"
#include "Views/FileViews/FileIconResolver.h"
#include "Views/Git/RepoHeaderStrip.h"

#include <QApplication>
#include <QGraphicsOpacityEffect>
#include <QPointer>
#include <QScrollBar>
#include <QStackedLayout>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <QVariantAnimation>

namespace Pelk {

FileListView::FileListView(PaneState *pane, AppState *app, QWidget *parent)
    : QWidget(parent)
    , m_pane(pane)
    , m_controller(new FileListController(pane, app, this))
    , m_input(new FileListInput(m_controller, this))
{
    buildLayout();
    connectState();
    showLoadState();
    showFilter();
    showStyle();
}

FileListView::~FileListView()
{
    // The views go before the controller and the model they draw.
    delete m_main;
    delete m_errorView;
}

void FileListView::buildLayout()
{
    m_pages = new QStackedLayout(this);
    m_errorView = new FileListErrorView(this);
    m_main = new QWidget(this);
    m_main->setAccessibleName(tr("File list"));
    m_pages->addWidget(m_main);
    m_pages->addWidget(m_errorView);

    auto *stack = new QVBoxLayout(m_main);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(0);
    m_repoStrip = new RepoHeaderStrip(m_controller->gitCache(), m_main);
    stack->addWidget(m_repoStrip);
    // The bar keeps its one pixel whether shown or not, so the rows never move.
    m_loadingGap = new QWidget(m_main);
    m_loadingGap->setFixedHeight(1);
    auto *gapLayout = new QVBoxLayout(m_loadingGap);
    gapLayout->setContentsMargins(0, 0, 0, 0);
    m_loadingBar = new IndeterminateBar(m_loadingGap);
    m_loadingBar->setAccessibleName(QString());
    gapLayout->addWidget(m_loadingBar);
    stack->addWidget(m_loadingGap);
    m_message = new ActionMessageBar(m_main);
    stack->addWidget(m_message);
    m_loadErrorBar = new ActionMessageBar(m_main);
    stack->addWidget(m_loadErrorBar);
    m_filterBar = new FileSearchInlineBar(m_main);
    stack->addWidget(m_filterBar);
    m_styleBar = new ViewStylePickerBar(m_pane, m_main);
    stack->addWidget(m_styleBar);
    m_header = new FileListColumnHeader(m_main);
    stack->addWidget(m_header);

    m_body = new QStackedWidget(m_main);
    m_skeleton = new RemoteLoadingSkeleton(m_body);
    m_emptyState = new FileEmptyState(FileEmptyState::Reason::folderEmpty(), m_body);
    m_list = new FileListItemView(m_controller, m_body);
    m_delegate = new ClassicListDelegate(m_controller, m_list);
    m_list->setItemDelegate(m_delegate);
    m_delegate->setIconResolver(new FileIconResolver(m_list, m_list));
    connect(m_delegate, &FileRowDelegate::metricsChanged, m_list, &QListView::doItemsLayout);
    FileListInput::Rules rules;
    rules.renames = true;
    rules.open = [c = m_controller](const FileEntry &entry) { c->activate(entry); };
    m_input->attach(m_list, rules);
    m_styleViews[size_t(FileViewStyle::list)] = m_list;
    m_body->addWidget(m_skeleton);
    m_body->addWidget(m_emptyState);
    m_body->addWidget(m_list);
    stack->addWidget(m_body, 1);

    m_staleFade = new QVariantAnimation(this);
    m_staleFade->setDuration(PelkAnimation::micro.durationMs);
    m_staleFade->setEasingCurve(PelkAnimation::micro.easing);
    connect(m_staleFade, &QVariantAnimation::valueChanged, this,
            [this](const QVariant &value) { setBodyOpacity(value.toReal()); });
}

void FileListView::bindCommands(ActionRegistry &actions)
{
    FileListController *controller = m_controller;
    actions.handle(CommandID::search, controller, [controller] { controller->toggleFilter(); });
    actions.handle(CommandID::quickLook, controller, [controller] { controller->handleSpace(); });
    const auto handle = [&actions, controller](FixedCommand command, std::function<void()> work) {
        FixedCommands::install(actions, command);
        actions.handle(FixedCommands::name(command), controller, std::move(work));
    };
    handle(FixedCommand::selectAll, [controller] { controller->selectAll(); });
    // The context menu's own Cut, Copy and Paste, on this list's selection and folder.
    handle(FixedCommand::cut,
           [controller] { FileContextMenu::cut(controller->orderedSelection(), controller->activeTab()->remoteSession()); });
    handle(FixedCommand::copy,
           [controller] { FileContextMenu::copy(controller->orderedSelection(), controller->activeTab()->remoteSession()); });
    handle(FixedCommand::paste, [controller] {
        QList<QUrl> made;
        // What the queue cannot take is said in the list, never dropped without a word.
        if (const std::optional<QString> why = FileContextMenu::paste(controller->folderURL(), &made))
            controller->showActionFailure(*why);
        controller->selectWhenListed(made);
    });
    handle(FixedCommand::repositoryCommit, [strip = m_repoStrip] { strip->openCommit(); });
    SelectionCommands::bind(actions, controller);
}

void FileListView::connectState()
{
    FileListController *c = m_controller;
    FileListModel *model = c->model();
    connect(c, &FileListController::loadStateChanged, this, &FileListView::showLoadState);
    connect(c, &FileListController::actionMessageChanged, this, &FileListView::showLoadState);
    connect(model, &QAbstractItemModel::modelReset, this, &FileListView::showBody);
    connect(model, &QAbstractItemModel::layoutChanged, this, &FileListView::showBody);
    connect(model, &QAbstractItemModel::rowsInserted, this, &FileListView::showBody);
    connect(model, &QAbstractItemModel::rowsRemoved, this, &FileListView::showBody);
    connect(model, &FileListModel::settled, this, &FileListView::showBody);
    connect(m_pane, &PaneState::viewStyleChanged, this, &FileListView::showStyle);
    connect(c, &FileListController::filterChanged, this, &FileListView::showFilter);
    connect(m_filterBar, &FileSearchInlineBar::expandedChanged, c, &FileListController::setFilterExpanded);
    connect(m_filterBar, &FileSearchInlineBar::queryChanged, c, &FileListController::setFilterQuery);
    connect(m_message, &ActionMessageBar::dismissed, c, &FileListController::dismissActionMessage);
    connect(m_message, &ActionMessageBar::actionTriggered, c, &FileListController::chooseApplicationForOffer);
    connect(m_loadErrorBar, &ActionMessageBar::dismissed, c, &FileListController::dismissLoadError);
    connect(m_header, &FileListColumnHeader::orderChanged, c, &FileListController::setSortOrder);
    connect(c, &FileListController::leavingTab, this, &FileListView::noteScroll);
    connect(c, &FileListController::leavingEntry, this, &FileListView::noteScroll);
    connect(c, &FileListController::tabRowsRestored, this, &FileListView::restoreScroll);
    connect(c, &FileListController::entryShown, this, &FileListView::restoreScroll);
    connect(m_input, &FileListInput::rowsFocusRequested, this, &FileListView::focusRows);
}

void FileListView::showLoadState()
{
    const FileListController *c = m_controller;
    const auto &error = c->loadError();
    if (error && !c->isPartialListing()) {
        m_errorView->setMessage(*error);
        m_pages->setCurrentWidget(m_errorView);
    } else {
        m_pages->setCurrentWidget(m_main);
    }
    // A listing that failed part-way keeps the rows it read and says so above them.
    m_loadErrorBar->setVisible(error && c->isPartialListing());
    if (error && c->isPartialListing())
        m_loadErrorBar->setMessage(tr("Cannot read folder: ") + *error);
    m_loadingBar->setVisible(c->isLoadingVisible());
    const bool messageShown = m_message->isVisibleTo(m_main);
    if (c->actionMessage())
        m_message->setMessage(*c->actionMessage());
    m_message->setAction(c->openWithOffer().isEmpty() ? QString() : tr("Open With…"));
    m_message->setVisible(c->actionMessage().has_value());
    // The bar that comes (a rename refused, say) takes room from the rows: the row the keys
    // are on stays in sight once they have moved down.
    if (c->actionMessage() && !messageShown && m_main->layout() && isVisible()) {
        m_main->layout()->activate();
        Q_EMIT m_controller->revealRequested();
    }
    showStale();
    showBody();
}

// The rows of the previous folder fade to staleOpacity while the next one loads, and back.
void FileListView::showStale()
{
    const bool stale = m_controller->isStale();
    if (stale == m_shownStale)
        return;
    m_shownStale = stale;
    const qreal target = stale ? staleOpacity : 1.0;
    m_staleFade->stop();
    if (PelkAnimation::reduceMotion()) {
        setBodyOpacity(target);
        return;
    }
    m_staleFade->setStartValue(bodyOpacity());
    m_staleFade->setEndValue(target);
    m_staleFade->start();
}

// Fully opaque rows are drawn without the effect, which would paint every frame through a
// pixmap.
void FileListView::setBodyOpacity(qreal opacity)
{
    if (opacity >= 1.0) {
        if (m_dim)
            m_body->setGraphicsEffect(nullptr); // deletes it
        m_dim = nullptr;
        return;
    }
    if (!m_dim) {
        m_dim = new QGraphicsOpacityEffect(m_body);
        m_body->setGraphicsEffect(m_dim);
    }
    m_dim->setOpacity(opacity);
}

qreal FileListView::bodyOpacity() const
{
    return m_dim ? m_dim->opacity() : 1.0;
}

// Placeholder rows while a blank list loads, the empty folder's state once it has loaded, the
// filter's own state when it hides every row, and otherwise the view of the pane's style.
void FileListView::showBody()
{
    const FileListController *c = m_controller;
    const FileListModel *model = c->model();
    const bool noEntries = model->entryCount() == 0;
    QWidget *body = styleView(m_pane->viewStyle());
    if (noEntries && c->isLoadingVisible()) {
        body = m_skeleton;
    } else if (noEntries && !c->isStale()) {
        m_emptyState->setReason(FileEmptyState::Reason::folderEmpty());
        body = m_emptyState;
    } else if (!noEntries && model->rowCount() == 0 && model->isSettled()) {
        m_emptyState->setReason(FileEmptyState::Reason::filterHidEverything(c->filterQuery()));
        body = m_emptyState;
    }
    if (m_body->currentWidget() == body)
        return;
    // Only keys that were the body's follow it: the filter field keeps what is typed into it
    // whatever its text leaves shown ("No matches" and back), so no typed key reaches the rows.
    const bool focusWasOnBody = focusIsOnBodyOrNowhere();
    m_body->setCurrentWidget(body);
    // The keyboard given to the list's body (by a closing palette, say) reaches the rows.
    m_body->setFocusProxy(body == styleBody() ? body : nullptr);
    if (body == styleBody() && focusWasOnBody)
        focusRows();
}

void FileListView::showStyle()
{
    const FileViewStyle style = m_pane->viewStyle();
    // The picker's own keys (a style chosen there) and the rows' go to the new view; a field
    // of the list (the filter) keeps its keys.
    const QWidget *focused = QApplication::focusWidget();
    const bool focusWasHere = focusIsOnBodyOrNowhere() || (focused && m_styleBar->isAncestorOf(focused));
    m_header->setVisible(style == FileViewStyle::list || style == FileViewStyle::listColumns);
    // Leaving a style throws away its view's own state (a browser's columns, the lower browser).
    for (size_t i = 0; i < m_styleViews.size(); ++i) {
        if (FileViewStyle(i) != style && FileViewStyle(i) != FileViewStyle::list && m_styleViews[i])
            std::exchange(m_styleViews[i], nullptr)->deleteLater();
    }
    followHeader();
    showBody();
    // The style picker gave the rows a new view: the keys go to it, and it shows the selection.
    if (focusWasHere)
        focusRows();
    m_controller->requestReveal();
}

// The column titles stand over the row cells of the list below them, whose viewport narrows
// when its scroll bar shows.
void FileListView::followHeader()
{
    QAbstractScrollArea *rows = nullptr;
    const FileViewStyle style = m_pane->viewStyle();
    if (style == FileViewStyle::list)
        rows = m_list;
    else if (style == FileViewStyle::listColumns)
        rows = static_cast<ListColumnsView *>(styleView(style))->upperList();
    m_header->followViewport(rows);
}

QWidget *FileListView::styleBody() const
{
    return m_styleViews[size_t(m_pane->viewStyle())];
}

// Whether the keyboard focus is in this list (or nowhere in the application), so that moving
// it to the rows takes it from nothing the user chose elsewhere.
bool FileListView::focusIsHereOrNowhere() const
{
    QWidget *focused = QApplication::focusWidget();
    return !focused || focused == this || isAncestorOf(focused);
}

// The same, but on the body (rows, an empty state, placeholders) only: not on the bars above
// it, whose fields and buttons keep the keys the user gave them.
bool FileListView::focusIsOnBodyOrNowhere() const
{
    QWidget *focused = QApplication::focusWidget();
    return !focused || focused == this || focused == m_body || m_body->isAncestorOf(focused);
}

void FileListView::focusRows()
{
    if (QWidget *rows = styleBody(); rows && m_body->currentWidget() == rows)
        rows->setFocus(Qt::OtherFocusReason);
    else
        m_body->setFocus(Qt::OtherFocusReason); // an empty state: the list keeps the keys
}

void FileListView::showFilter()
{
    const FileListController *c = m_controller;
    const bool focusWasHere = focusIsHereOrNowhere();
    if (m_filterBar->query() != c->filterQuery())
        m_filterBar->setQuery(c->filterQuery());
    if (m_filterBar->isExpanded() != c->isFilterExpanded())
        m_filterBar->setExpanded(c->isFilterExpanded());
    // A closed bar gives the keys back to the rows it filtered.
    if (std::exchange(m_filterShown, c->isFilterExpanded()) && !c->isFilterExpanded() && focusWasHere)
        focusRows();
}

QWidget *FileListView::styleView(FileViewStyle style)
{
    QWidget *&view = m_styleViews[size_t(style)];
    if (!view) {
        view = createStyleView(style);
        m_body->addWidget(view);
    }
    return view;
}

QWidget *FileListView::createStyleView(FileViewStyle style)
{
    return FileListStyleViews::make(style, m_input, m_body);
}

QAbstractScrollArea *FileListView::rowsArea() const
{
    QWidget *view = m_styleViews[size_t(m_pane->viewStyle())];
    switch (m_pane->viewStyle()) {
    case FileViewStyle::list:
        return m_list;
    case FileViewStyle::icons:
        return qobject_cast<IconsView *>(view);
    case FileViewStyle::listColumns:
        if (auto *both = qobject_cast<ListColumnsView *>(view))
            return both->upperList();
        return nullptr;
    case FileViewStyle::columns:
        if (auto *browser = qobject_cast<ColumnsView *>(view))
            return browser->columnList(0);
        return nullptr;
    }
    return nullptr;
}

void FileListView::cancelPendingScroll()
{
    disconnect(m_pendingScroll);
    disconnect(m_pendingScrollLoad);
    disconnect(m_pendingScrollAbort);
}

// The position of the entry being left, unless its rows never reached the position it wanted
// (it is still waiting for them): then what it wanted stays.
void FileListView::noteScroll(TabState *tab)
{
    const bool waiting = bool(m_pendingScroll);
    cancelPendingScroll();
    if (QAbstractScrollArea *area = rowsArea(); area && !waiting)
        tab->setCachedScrollOffset(area->verticalScrollBar()->value());
}

// Each entry of a tab's history shows where it was left (a folder entered anew, the top).
// The rows may still be the previous folder's, or not laid out yet: the position is set
// again as the range changes and when the listing ends, until this entry's rows reach it (a
// folder that has shrunk meanwhile keeps what it can); scrolling by hand ends the wait.
void FileListView::restoreScroll(TabState *tab)
{
    cancelPendingScroll();
    QAbstractScrollArea *area = rowsArea();
    if (!area)
        return;
    // The rows' view may go meanwhile (another style): then there is nothing to scroll.
    const QPointer<QScrollBar> bar = area->verticalScrollBar();
    const int wanted = int(tab->cachedScrollOffset());
    const auto apply = [this, bar, wanted] {
        if (!bar) {
            cancelPendingScroll();
            return;
        }
        bar->setValue(wanted);
        const bool rowsOfThisEntry = !m_controller->isLoading() && !m_controller->isStale();
        if (rowsOfThisEntry && bar->maximum() >= wanted)
            cancelPendingScroll();
    };
    m_pendingScroll = connect(bar.data(), &QScrollBar::rangeChanged, this, apply);
    m_pendingScrollLoad = connect(m_controller, &FileListController::loadFinished, this, apply);
    m_pendingScrollAbort = connect(bar.data(), &QScrollBar::actionTriggered, this, &FileListView::cancelPendingScroll);
    apply();
}

QWidget *FileListView::currentBody() const
{
    return m_body->currentWidget();
}

bool FileListView::showsError() const
{
    return m_pages->currentWidget() == m_errorView;
}

} // namespace Pelk
