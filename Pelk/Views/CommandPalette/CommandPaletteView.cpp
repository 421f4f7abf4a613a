#include "CommandPaletteView.h"

#include "PaletteCommands.h"
#include "PaletteFolderFacts.h"
#include "PaletteListModel.h"
#include "PaletteRowDelegate.h"

#include "Models/AppState/AppState.h"
#include "Models/Shortcuts/ShortcutStore.h"
#include "Platform/AccessibleActions.h"
#include "Views/Commands/ActionRegistry.h"
#include "Views/DesignSystem/MotionAwareTransition.h"
#include "Views/DesignSystem/PelkAnimation.h"
#include "Views/DesignSystem/PelkColor.h"
#include "Views/DesignSystem/PelkDivider.h"
#include "Views/DesignSystem/PelkFont.h"
#include "Views/DesignSystem/PelkMaterial.h"
#include "Views/DesignSystem/PaletteFollower.h"
#include "Views/DesignSystem/PelkSymbol.h"
#include "Views/DesignSystem/SymbolView.h"
#include "Views/FileList/FileListView.h"
#include "Views/MainWindow.h"
#include "Views/PaneContainerView.h"
#include "Views/Queue/MiddleElidedLabel.h"
#include "Views/Panes/PaneView.h"
#include "Views/Shell/WorkArea.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListView>
#include <QPainter>
#include <QPainterPath>
#include <QPropertyAnimation>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace Pelk {

namespace {
constexpr int cornerRadius = 12;
constexpr int searchRowHeight = 48;
constexpr int searchSymbolSide = 16;
constexpr int horizontalPadding = 14;

QString handleColour(const QPalette &palette)
{
    const QColor colour = PelkColor::secondary(palette);
    return QStringLiteral("rgba(%1, %2, %3, 0.45)").arg(colour.red()).arg(colour.green()).arg(colour.blue());
}
} // namespace

CommandPaletteView::CommandPaletteView(const Window &window, QWidget *parent)
    : QWidget(parent)
    , m_window(window)
    , m_model(new PaletteListModel(this))
    , m_debounce(new QTimer(this))
    , m_facts(new PaletteFolderFacts(window.app, window.panes, this))
    , m_previousFocus(QApplication::focusWidget())
{
    setObjectName(QStringLiteral("commandPalette"));
    // Before anything announces the palette, so assistive technology meets it with its action.
    AccessibleActions::set(this, {QAccessible::Dialog, {{QStringLiteral("Dismiss"), [this] { dismiss(); }}}, {}});
    setAccessibleName(QStringLiteral("Command palette"));
    setAttribute(Qt::WA_TranslucentBackground);
    setFixedWidth(paletteWidth + 2 * shadowMargin);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(shadowMargin, shadowMargin, shadowMargin, shadowMargin + 6);
    column->setSpacing(0);
    column->addWidget(makeSearchRow());
    column->addWidget(new PelkDivider(PelkDivider::Axis::horizontal, this));
    makeList();
    m_body = new QStackedWidget(this);
    m_body->setMaximumHeight(listHeight);
    m_body->addWidget(m_list);
    m_body->addWidget(makeEmptyState());
    column->addWidget(m_body, 1);

    m_debounce->setSingleShot(true);
    m_debounce->setInterval(debounceMs);
    connect(m_debounce, &QTimer::timeout, this, [this] { setDebouncedQuery(m_pendingQuery); });
    connect(m_facts, &PaletteFolderFacts::changed, this, &CommandPaletteView::rebuild);
    connect(&ShortcutStore::shared(), &ShortcutStore::bindingsChanged, this, &CommandPaletteView::rebuild);
    connect(window.app, &AppState::commandPaletteVisibleChanged, this, [this] {
        if (!m_window.app->commandPaletteVisible())
            paletteClosed();
    });
    rebuild();
}

CommandPaletteView::~CommandPaletteView() = default;

void CommandPaletteView::install(MainWindow &window)
{
    MainWindow *host = &window;
    window.workArea()->setPaletteFactory([host] {
        return new CommandPaletteView({host->appState(), host->actions(), host->sheetState(), host->paneContainer()});
    });
}

QWidget *CommandPaletteView::makeSearchRow()
{
    auto *row = new QWidget(this);
    row->setFixedHeight(searchRowHeight);
    auto *layout = new QHBoxLayout(row);
    // The magnifying glass is painted in the margin (it is no element for assistive technology).
    layout->setContentsMargins(horizontalPadding + searchSymbolSide + 8, 0, horizontalPadding, 0);
    m_field = new QLineEdit(row);
    m_field->setObjectName(QStringLiteral("commandPaletteField"));
    m_field->setFrame(false);
    m_field->setPlaceholderText(QStringLiteral("Search commands\u2026"));
    m_field->setFont(PelkFont::title3(m_field->font()));
    m_field->setAccessibleName(QStringLiteral("Search commands"));
    m_field->setAccessibleDescription(QStringLiteral("Type to filter, arrow keys to navigate, return to run the highlighted command"));
    m_field->setAttribute(Qt::WA_MacShowFocusRect, false);
    QPalette colours = m_field->palette();
    colours.setColor(QPalette::Base, Qt::transparent);
    m_field->setPalette(colours);
    m_field->installEventFilter(this);
    connect(m_field, &QLineEdit::textChanged, this, &CommandPaletteView::queryChanged);
    layout->addWidget(m_field);
    return row;
}

void CommandPaletteView::makeList()
{
    m_list = new QListView(this);
    m_list->setObjectName(QStringLiteral("commandPaletteList"));
    m_list->setAccessibleName(QStringLiteral("Command list"));
    m_list->setModel(m_model);
    m_list->setItemDelegate(new PaletteRowDelegate(m_list));
    m_list->setFrameShape(QFrame::NoFrame);
    // The keys stay in the field; the pointer is handled here (a press never moves the highlight).
    m_list->setFocusPolicy(Qt::NoFocus);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // At most 320 pixels high; less only where the window is too short for the whole palette.
    m_list->setMinimumHeight(0);
    m_list->setMaximumHeight(listHeight);
    m_list->viewport()->setAutoFillBackground(false);
    m_list->setAutoFillBackground(false);
    m_list->viewport()->installEventFilter(this);
    // A thin bar that leaves the rows their width, in the secondary colour.
    PaletteFollower::setStyleSheet(m_list->verticalScrollBar(), [](const QPalette &inherited) {
        return QStringLiteral("QScrollBar:vertical { width: 8px; background: transparent; margin: 2px 1px; }"
                              "QScrollBar::handle:vertical { background: %1; border-radius: 3px; min-height: 24px; }"
                              "QScrollBar::add-line, QScrollBar::sub-line, QScrollBar::add-page, QScrollBar::sub-page "
                              "{ height: 0; background: transparent; }")
            .arg(handleColour(inherited));
    });
    m_list->setContentsMargins(0, 4, 0, 0);
    m_scroll = new QPropertyAnimation(m_list->verticalScrollBar(), "value", this);
    m_scroll->setDuration(PelkAnimation::micro.durationMs);
    m_scroll->setEasingCurve(PelkAnimation::micro.easing);
}

// As the launcher says it: the query that matched nothing, shortened in its middle when long.
QWidget *CommandPaletteView::makeEmptyState()
{
    m_empty = new QWidget(this);
    m_empty->setObjectName(QStringLiteral("commandPaletteEmpty"));
    auto *column = new QVBoxLayout(m_empty);
    column->setContentsMargins(horizontalPadding, 36, horizontalPadding, 12);
    column->setSpacing(10);
    column->addWidget(new SymbolView(PelkSymbol::Name::questionmarkCircle, PelkToken::secondary, 30, m_empty), 0,
                      Qt::AlignHCenter);
    auto *text = new MiddleElidedLabel(m_empty);
    text->setTextFormat(Qt::PlainText);
    text->setAlignment(Qt::AlignCenter);
    text->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    PaletteFollower::setRole(text, QPalette::WindowText, PelkToken::secondary);
    m_emptyText = text;
    column->addWidget(m_emptyText);
    column->addStretch(1);
    return m_empty;
}

QWidget *CommandPaletteView::shownBody() const
{
    return m_body->currentWidget();
}

void CommandPaletteView::showBody()
{
    const bool none = m_model->rowCount() == 0;
    if (none)
        m_emptyText->setText(QStringLiteral("No matches for \u201C") + m_debouncedQuery + QStringLiteral("\u201D"));
    m_body->setCurrentWidget(none ? m_empty : static_cast<QWidget *>(m_list));
}

QSize CommandPaletteView::sizeHint() const
{
    const QMargins margins = layout()->contentsMargins();
    return QSize(paletteWidth, searchRowHeight + 1 + listHeight).grownBy(margins);
}

QList<PaletteCommand> CommandPaletteView::commands() const
{
    if (!m_facts)
        return {};
    PaletteCommands::Environment environment;
    environment.app = m_window.app;
    environment.actions = m_window.actions;
    environment.sheets = m_window.sheets;
    environment.projectRoot = m_facts->projectRoot();
    environment.activeURLIsRepo = m_facts->repoRoot().has_value();
    environment.repoRoot = [facts = QPointer<PaletteFolderFacts>(m_facts)]() -> std::optional<QUrl> {
        return facts ? facts->repoRoot() : std::nullopt;
    };
    return PaletteCommands::grouped(PaletteCommands::filtered(PaletteCommands::all(environment), m_debouncedQuery));
}

void CommandPaletteView::rebuild()
{
    if (!m_open)
        return;
    // The list is built again whenever what it shows may have changed (the repository's
    // status, say); the place the user scrolled to stays.
    const int scrolled = m_list->verticalScrollBar()->value();
    m_model->setRows(commands());
    m_list->verticalScrollBar()->setValue(scrolled);
    m_model->setHighlight(m_selectedIndex);
    const int count = m_model->rowCount();
    if (m_selectedIndex >= 0 && m_selectedIndex < count)
        m_list->selectionModel()->select(m_model->index(m_selectedIndex), QItemSelectionModel::ClearAndSelect);
    showBody();
}

void CommandPaletteView::queryChanged(const QString &query)
{
    if (!m_open)
        return;
    setSelectedIndex(0);
    m_debounce->stop();
    if (query.isEmpty()) {
        setDebouncedQuery(query);
        return;
    }
    m_pendingQuery = query;
    m_debounce->start();
}

void CommandPaletteView::setDebouncedQuery(const QString &query)
{
    m_debouncedQuery = query;
    rebuild();
}

void CommandPaletteView::setSelectedIndex(int index)
{
    const bool moved = index != m_selectedIndex;
    m_selectedIndex = index;
    m_model->setHighlight(index);
    if (index >= 0 && index < m_model->rowCount())
        m_list->selectionModel()->select(m_model->index(index), QItemSelectionModel::ClearAndSelect);
    else
        m_list->selectionModel()->clearSelection();
    if (moved)
        followHighlight();
}

// The highlighted row comes to the middle of the list.
void CommandPaletteView::followHighlight()
{
    if (m_selectedIndex < 0 || m_selectedIndex >= m_model->rowCount())
        return;
    QScrollBar *bar = m_list->verticalScrollBar();
    const QRect item = m_list->visualRect(m_model->index(m_selectedIndex));
    const int target = std::clamp(bar->value() + item.center().y() - m_list->viewport()->height() / 2, bar->minimum(), bar->maximum());
    MotionAwareTransition::scrollTo(bar, m_scroll, target);
}

void CommandPaletteView::runSelected()
{
    if (!m_open)
        return;
    const QList<PaletteCommand> rows = commands();
    if (rows.isEmpty())
        return;
    const int row = std::max<qsizetype>(std::min<qsizetype>(m_selectedIndex, rows.size() - 1), 0);
    // A copy: the action may change what the list shows while it runs.
    const std::function<void()> action = rows.at(row).action;
    m_rowRan = true;
    action();
}

void CommandPaletteView::dismiss()
{
    m_window.app->setCommandPaletteVisible(false);
}

// The palette does nothing more once closed: a new one stands for the next opening. The keys
// go back to where they were typed before (or to the active list).
void CommandPaletteView::paletteClosed()
{
    if (!m_open)
        return;
    m_open = false;
    m_debounce->stop();
    m_scroll->stop();
    delete m_facts;
    m_facts = nullptr;
    // Hiding the field hands the focus to the next control of the window; only a control the
    // row that ran gave it to keeps it.
    QWidget *focus = QApplication::focusWidget();
    if (m_rowRan && focus && focus != m_field && !isAncestorOf(focus))
        return; // something the closing row opened has it now
    if (m_previousFocus && m_previousFocus->isVisible() && !isAncestorOf(m_previousFocus)) {
        m_previousFocus->setFocus(Qt::OtherFocusReason);
    } else if (PaneView *active = m_window.panes ? m_window.panes->activePaneView() : nullptr) {
        active->fileList()->setFocus(Qt::OtherFocusReason);
    }
}

CommandPaletteView::Key CommandPaletteView::paletteKey(const QKeyEvent *event) const
{
    const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
    if (ActionRegistry::isBound(this, CommandID::openCommandPalette, event))
        return Key::close;
    switch (event->key()) {
    case Qt::Key_Escape: return Key::close;
    case Qt::Key_Tab:
    case Qt::Key_Backtab: return Key::focusMove;
    case Qt::Key_Up: return modifiers == Qt::NoModifier ? Key::up : Key::none;
    case Qt::Key_Down: return modifiers == Qt::NoModifier ? Key::down : Key::none;
    case Qt::Key_PageUp: return modifiers == Qt::NoModifier ? Key::pageUp : Key::none;
    case Qt::Key_PageDown: return modifiers == Qt::NoModifier ? Key::pageDown : Key::none;
    case Qt::Key_Return:
    case Qt::Key_Enter: return modifiers == Qt::NoModifier ? Key::run : Key::none;
    default: return Key::none;
    }
}

// The field's keys: claimed at ShortcutOverride (so no window shortcut takes them), acted on
// at the key press. Up and Down with no row are left alone and pass on.
bool CommandPaletteView::handleFieldKey(QKeyEvent *event)
{
    const Key key = paletteKey(event);
    if (key == Key::none || !m_open)
        return false;
    const bool moves = key == Key::up || key == Key::down || key == Key::pageUp || key == Key::pageDown;
    if (moves && m_model->rowCount() == 0)
        return false;
    event->accept();
    if (event->type() == QEvent::ShortcutOverride)
        return true;
    const int count = m_model->rowCount();
    switch (key) {
    case Key::up: setSelectedIndex(std::max(m_selectedIndex - 1, 0)); break;
    case Key::down: setSelectedIndex(std::min(m_selectedIndex + 1, count - 1)); break;
    case Key::pageUp: setSelectedIndex(std::max(m_selectedIndex - pageStep(), 0)); break;
    case Key::pageDown: setSelectedIndex(std::min(m_selectedIndex + pageStep(), count - 1)); break;
    case Key::run: runSelected(); break;
    case Key::close: dismiss(); break;
    case Key::focusMove: // the palette keeps the keys while it is open
    case Key::none: break;
    }
    return true;
}

// A page: as many rows as the list shows at once, less one kept in sight from the page before.
// Rows that open a section stand taller than the others, so the rows are counted, not measured.
int CommandPaletteView::pageStep() const
{
    const QRect area = m_list->viewport()->rect();
    const QModelIndex top = m_list->indexAt(area.topLeft() + QPoint(1, 1));
    if (!top.isValid())
        return 1;
    const QModelIndex bottom = m_list->indexAt(QPoint(area.left() + 1, area.bottom() - 1));
    const int last = bottom.isValid() ? bottom.row() : m_model->rowCount() - 1;
    return std::max(1, last - top.row());
}

// A click runs the row under the pointer, whatever row is highlighted; presses never move the
// highlight, and a click on a header runs nothing.
bool CommandPaletteView::handleListMouse(QEvent *event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick: return static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton;
    case QEvent::MouseButtonRelease: {
        const auto *release = static_cast<QMouseEvent *>(event);
        if (release->button() != Qt::LeftButton || !m_open)
            return false;
        const QPoint position = release->position().toPoint();
        const QModelIndex index = m_list->indexAt(position);
        if (!index.isValid())
            return true;
        const bool header = index.data(PaletteListModel::HeaderRole).toBool();
        if (!PaletteRowDelegate::rowRect(m_list->visualRect(index), header).contains(position))
            return true;
        const std::function<void()> action = m_model->rows().at(index.row()).action;
        m_rowRan = true;
        action();
        return true;
    }
    default: return false;
    }
}

bool CommandPaletteView::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_field && (event->type() == QEvent::ShortcutOverride || event->type() == QEvent::KeyPress))
        return handleFieldKey(static_cast<QKeyEvent *>(event));
    if (watched == m_list->viewport())
        return handleListMouse(event);
    return QWidget::eventFilter(watched, event);
}

void CommandPaletteView::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        dismiss();
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

// The margin around the panel is the backdrop's: a press there closes the palette.
void CommandPaletteView::mousePressEvent(QMouseEvent *event)
{
    if (!panelRect().contains(event->position().toPoint()))
        dismiss();
    event->accept();
}

QRect CommandPaletteView::panelRect() const
{
    return rect().adjusted(shadowMargin, shadowMargin, -shadowMargin, -shadowMargin);
}

void CommandPaletteView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, true);
    const QRectF panel = panelRect();
    // A soft shadow: rings of falling opacity, a little lower than the panel.
    for (int ring = shadowMargin; ring > 0; --ring) {
        QPainterPath shade;
        shade.addRoundedRect(panel.adjusted(-ring, -ring + 4, ring, ring + 2), cornerRadius + ring, cornerRadius + ring);
        const qreal strength = 1.0 - qreal(ring) / shadowMargin;
        painter.fillPath(shade, QColor(0, 0, 0, int(6 * strength * strength)));
    }
    QPainterPath shape;
    shape.addRoundedRect(panel, cornerRadius, cornerRadius);
    painter.fillPath(shape, PelkMaterial::commandPalette(palette()));
    painter.setPen(QPen(PelkColor::separator(palette()), 1));
    painter.drawPath(shape);
    const QRectF glass(panel.left() + horizontalPadding, panel.top() + (searchRowHeight - searchSymbolSide) / 2.0,
                       searchSymbolSide, searchSymbolSide);
    PelkSymbol::paint(&painter, glass, PelkSymbol::Name::magnifyingGlass, PelkColor::secondary(palette()));
}

void CommandPaletteView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (m_open)
        m_field->setFocus(Qt::PopupFocusReason);
}

} // namespace Pelk
