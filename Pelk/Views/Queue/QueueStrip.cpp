/*
 * Draws the status bar's three parts and keeps them in step with the app's state. Signals from the
 * panes, the active tab, the queue, the selection, the preferences and the summary cache converge
 * on scheduleRefresh, which gathers them into one deferred refresh that rewrites the texts and
 * buttons. When the active pane or tab changes, followActiveTab first moves the tab's connections
 * to the new one. Folder figures come from the rows the tab has listed, while selection figures
 * come from the cache, which may answer later through its own signal. Clicks go the other way,
 * into the queue model, the sheet state or the window's command.
 */
#include "QueueStrip.h"

#include "MiddleElidedLabel.h"
#include "Views/DesignSystem/PaletteFollower.h"
#include "Views/DesignSystem/FocusRing.h"
#include "Views/DesignSystem/PelkSymbol.h"
#include "Models/AppState/AppState.h"
#include "Models/AppState/PaneState.h"
#include "Models/AppState/TabState.h"
#include "Models/Preferences/PreferencesStore.h"
#include "Models/Queue/FolderSummaryCache.h"
#include "Models/Queue/QueueTexts.h"
#include "Models/Queue/QueueViewModel.h"
#include "Models/Shortcuts/ShortcutStore.h"
#include "Platform/ChordText.h"
#include "Views/Commands/ActionRegistry.h"
#include "Views/Commands/WindowCommandBindings.h"
#include "Views/DesignSystem/PelkColor.h"
#include "Views/DesignSystem/PelkFont.h"
#include "Views/DesignSystem/SymbolText.h"
#include "Views/DesignSystem/PelkSymbol.h"
#include "Models/AppState/SheetState.h"
#include "Views/DesignSystem/PelkToken.h"
#include "Views/DesignSystem/PlainLabel.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QTimer>
#include <QToolButton>

#include <algorithm>
#include <climits>

namespace Pelk {

namespace {
constexpr int stripHeight = 24;
constexpr int trackWidth = 90;

// The queue panel's chord is the strip's own (command-option-Q), shown as every chord is.
QString panelChord()
{
    return ChordText::chord(1 | 4, QStringLiteral("Q"));
}
} // namespace

// --- The queue group's button -------------------------------------------------------------

QueueWidgetButton::QueueWidgetButton(QueueViewModel &vm, QWidget *parent) : QAbstractButton(parent), m_vm(vm)
{
    setCursor(Qt::PointingHandCursor);
    setToolTip(QStringLiteral("Open transfer queue (%1)").arg(panelChord()));
    setAccessibleName(QStringLiteral("Transfer queue"));
    // The size hint depends on the label and on whether the track is shown, so a change in the
    // jobs needs a new layout as well as a repaint.
    connect(&m_vm, &QueueViewModel::jobsChanged, this, [this] { updateGeometry(); update(); });
    connect(&m_vm, &QueueViewModel::justCompletedPulseChanged, this, [this] { updateGeometry(); update(); });
}

QString QueueWidgetButton::label() const
{
    return QueueTexts::queueLabel(m_vm.activeCount(), m_vm.justCompletedPulse(), m_vm.totalProgress());
}

// Adds up the same horizontal steps paintEvent draws, so the two must change together. With a
// label 60 wide, an idle button is 8 + 9 + 8 + 60 + 8 = 93, and one with active jobs adds 8 + 90
// for the track, 191 in all.
QSize QueueWidgetButton::sizeHint() const
{
    QFont captionFont = PelkFont::caption(font());
    // Measured in the weight paintEvent uses for the completed state, as a heavier face can be
    // wider.
    if (m_vm.justCompletedPulse() && m_vm.activeCount() == 0)
        captionFont.setWeight(QFont::Medium);
    int width = 8 + 9 + 8 + SymbolText::width(label(), captionFont) + 8;
    if (m_vm.activeCount() > 0)
        width += 8 + trackWidth;
    return QSize(width, 20);
}

void QueueWidgetButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, true);
    const QPalette &pal = palette();
    const bool pulse = m_vm.justCompletedPulse();
    const int active = m_vm.activeCount();
    const QColor green = PelkColor::system(PelkColor::System::green, pal);
    // The pulse wins over active jobs: if one transfer has just completed while others go on, the
    // dot is green although the label keeps its ordinary colour.
    const QColor dot = pulse ? green : active > 0 ? PelkColor::accent(pal) : PelkColor::withAlpha(QColor(Qt::gray), 0.55);
    // The middle of the 9-wide slot that starts 8 from the left edge, so x is 12.5.
    const QPointF centre(8 + 4.5, height() / 2.0);
    // During the pulse the radius grows from 3.5 to 4.375. The halo's ring then has radius 5.375
    // and a pen 4 wide, so it reaches 7.375 from the centre and stays inside the left edge.
    const qreal radius = pulse ? 3.5 * 1.25 : 3.5;
    if (pulse) {
        painter.setPen(QPen(PelkColor::withAlpha(dot, 0.4), 4));
        painter.setBrush(Qt::NoBrush);
        painter.drawEllipse(centre, radius + 1, radius + 1);
    }
    painter.setPen(Qt::NoPen);
    painter.setBrush(dot);
    painter.drawEllipse(centre, radius, radius);

    QFont font = PelkFont::caption(this->font());
    // The completed look needs both the pulse and an empty queue; sizeHint tests the same pair.
    const bool complete = pulse && active == 0;
    if (complete)
        font.setWeight(QFont::Medium);
    painter.setFont(font);
    painter.setPen(complete ? green : active == 0 ? PelkColor::secondary(pal) : PelkColor::primary(pal));
    const QString text = label();
    const int textLeft = 8 + 9 + 8;
    const int textWidth = SymbolText::width(text, font);
    // "✓ Complete": the tick is drawn, not taken from a font.
    SymbolText::draw(&painter, QRect(textLeft, 0, textWidth + 2, height()), text);
    if (active > 0) {
        // The track starts 8 after the measured text and ends 8 before the hinted width: for a
        // text 60 wide it runs from 93 to 183 of 191.
        const QRectF track(textLeft + textWidth + 8, height() / 2.0 - 1.5, trackWidth, 3);
        painter.setPen(Qt::NoPen);
        painter.setBrush(PelkColor::withAlpha(PelkColor::primary(pal), 0.12));
        painter.drawRoundedRect(track, 1.5, 1.5);
        painter.setBrush(PelkColor::accent(pal));
        // The fill is the progress as a share of the track, so 0.5 covers 45 of its 90. The value
        // is used as it comes, without clamping here.
        painter.drawRoundedRect(QRectF(track.left(), track.top(), track.width() * m_vm.totalProgress(), track.height()), 1.5, 1.5);
    }
    // The focus ring, as the window's other controls draw theirs.
    if (hasFocus())
        FocusRing::paint(&painter, QRectF(rect()), pal);
}

// --- The strip ----------------------------------------------------------------------------

// The hidden-files badge names the key of Toggle Hidden as it is bound now.
void QueueStrip::showHiddenKey()
{
    m_hidden->setToolTip(WindowCommandBindings::withKey(QStringLiteral("Toggle hidden files"),
                                                        WindowCommandBindings::chordText(CommandID::toggleHidden)));
}

QueueStrip::QueueStrip(AppState &app, SheetState &sheets, QueueViewModel &vm, PreferencesStore &preferences, QWidget *parent)
    : QWidget(parent)
    , m_app(app)
    , m_sheets(sheets)
    , m_vm(vm)
    , m_preferences(preferences)
    , m_summaries(new FolderSummaryCache(this))
{
    // The children are built before any signal is connected, and the first refresh is deferred to
    // the event loop, so refresh can use the label and button pointers without null checks.
    setObjectName(QStringLiteral("queueStrip"));
    setFixedHeight(stripHeight);
    auto *row = new QHBoxLayout(this);
    // The top margin of 1 keeps the children off the row of pixels where paintEvent draws the
    // divider.
    row->setContentsMargins(10, 1, 10, 0);
    row->setSpacing(0);
    // The three parts get equal stretch, which keeps the queue group around the middle as long as
    // none of them needs more than its share.
    row->addWidget(makePanePiece(), 1);
    row->addWidget(makeQueueGroup(), 1);
    m_hidden = new QToolButton(this);
    m_hidden->setAutoRaise(true);
    m_hidden->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_hidden->setFont(PelkFont::caption2(font()));
    m_hidden->setIconSize(QSize(9, 9));
    m_hidden->setIcon(PelkTokens::symbol(PelkSymbol::Name::eyeSlash, PelkToken::tertiary, 9));
    showHiddenKey();
    // The chord is part of the tooltip's text, so it has to be composed again whenever a binding
    // changes.
    connect(&ShortcutStore::shared(), &ShortcutStore::bindingsChanged, this, &QueueStrip::showHiddenKey);
    connect(m_hidden, &QToolButton::clicked, this, &QueueStrip::toggleHidden);
    auto *badgeBox = new QHBoxLayout;
    badgeBox->addStretch(1);
    badgeBox->addWidget(m_hidden);
    row->addLayout(badgeBox, 1);

    // A change of pane must reconnect the tab's signals, so these two go to followActiveTab; the
    // connections after them need just a redraw.
    connect(&m_app, &AppState::activePaneIDChanged, this, &QueueStrip::followActiveTab);
    connect(&m_app, &AppState::panesChanged, this, &QueueStrip::followActiveTab);
    connect(&m_app, &AppState::selectedURLsChanged, this, &QueueStrip::scheduleRefresh);
    connect(&m_vm, &QueueViewModel::jobsChanged, this, &QueueStrip::scheduleRefresh);
    connect(&m_vm, &QueueViewModel::justCompletedPulseChanged, this, &QueueStrip::scheduleRefresh);
    // A finished transfer may have written into a selected item (a shown folder's list follows
    // its folder by itself).
    connect(&m_vm, &QueueViewModel::jobsFinished, m_summaries, &FolderSummaryCache::invalidateAll);
    connect(&m_preferences, &PreferencesStore::showHiddenFilesChanged, this, &QueueStrip::scheduleRefresh);
    // Closes the loop for selections: refresh asks the cache, and when a summary arrives later
    // this signal runs refresh again to show it.
    connect(m_summaries, &FolderSummaryCache::summaryChanged, this, &QueueStrip::scheduleRefresh);
    m_listingGrace.setSingleShot(true);
    m_listingGrace.setInterval(listingGraceMs);
    // When the grace runs out, the refresh finds the timer inactive and folderText stops holding
    // on to the previous folder's figures.
    connect(&m_listingGrace, &QTimer::timeout, this, &QueueStrip::scheduleRefresh);
    // Makes the first tab connections and queues the first refresh; without it the strip would
    // stay blank until some signal came.
    followActiveTab();
}

QueueStrip::~QueueStrip() = default;

QWidget *QueueStrip::makePanePiece()
{
    auto *piece = new QWidget(this);
    auto *row = new QHBoxLayout(piece);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    m_paneSymbol = new QLabel(piece);
    m_paneSymbol->setFixedSize(11, 11);
    row->addWidget(m_paneSymbol);
    m_paneText = new MiddleElidedLabel(piece);
    QFont font = PelkFont::caption(this->font());
    font.setStyleHint(QFont::Monospace, QFont::PreferDefault);
    m_paneText->setFont(font);
    // With the width hint ignored, a long text cannot push the layout wider; the label takes
    // whatever room is left.
    m_paneText->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    PaletteFollower::setRole(m_paneText, QPalette::WindowText, PelkToken::secondary);
    row->addWidget(m_paneText, 1);
    return piece;
}

QWidget *QueueStrip::makeQueueGroup()
{
    auto *group = new QWidget(this);
    group->setObjectName(QStringLiteral("pelk.queueStrip"));
    group->setAccessibleName(QStringLiteral("pelk.queueStrip"));
    auto *row = new QHBoxLayout(group);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    row->addStretch(1);
    m_queueButton = new QueueWidgetButton(m_vm, group);
    connect(m_queueButton, &QAbstractButton::clicked, this, &QueueStrip::togglePanel);
    row->addWidget(m_queueButton);
    m_pause = new QToolButton(group);
    m_pause->setAutoRaise(true);
    m_pause->setIcon(PelkTokens::symbol(PelkSymbol::Name::pauseCircle, PelkToken::secondary, 13));
    m_pause->setToolTip(QStringLiteral("Pause all transfers"));
    m_pause->setAccessibleName(QStringLiteral("Pause all transfers"));
    // One connection serves both variants. The flag is read at the click, so it matches the icon
    // and tooltip showQueueButtons set last.
    connect(m_pause, &QToolButton::clicked, this, [this] {
        if (m_pauseResumes)
            m_vm.resumeAll();
        else
            m_vm.pauseAll();
    });
    row->addWidget(m_pause);
    m_notice = new QLabel(group);
    m_notice->setTextFormat(Qt::PlainText); // a notice may quote a failure's sentence
    m_notice->setObjectName(QStringLiteral("queueNotice"));
    m_notice->setFont(PelkFont::caption(font()));
    PaletteFollower::setRole(m_notice, QPalette::WindowText, PelkToken::warning);
    m_notice->hide();
    row->addWidget(m_notice);
    m_noticeTimer.setSingleShot(true);
    m_noticeTimer.setInterval(noticeMilliseconds);
    // An empty notice clears the timed text, and the notice about interrupted jobs, if there are
    // such jobs, takes the place again.
    connect(&m_noticeTimer, &QTimer::timeout, this, [this] { showNotice(QString()); });
    row->addStretch(1);
    group->setContextMenuPolicy(Qt::CustomContextMenu);
    // popup returns at once, so the menu has to outlive this handler; it deletes itself on
    // closing, and the group as its parent covers the case where the strip goes first.
    connect(group, &QWidget::customContextMenuRequested, this, [this, group](const QPoint &at) {
        QMenu *menu = makeContextMenu(group);
        menu->setAttribute(Qt::WA_DeleteOnClose);
        menu->popup(group->mapToGlobal(at));
    });
    return group;
}

// The enabled states are taken once, from the queue as it is now, which is why each showing needs
// a new menu. Resume All stays enabled even when no job is active.
QMenu *QueueStrip::makeContextMenu(QWidget *parent)
{
    auto *menu = new QMenu(parent);
    const bool idle = m_vm.activeCount() == 0;
    menu->addAction(QStringLiteral("Pause All"), this, [this] { m_vm.pauseAll(); })->setEnabled(!idle);
    menu->addAction(QStringLiteral("Resume All"), this, [this] { m_vm.resumeAll(); });
    menu->addAction(QStringLiteral("Cancel All"), this, [this] { m_vm.cancelAll(); })->setEnabled(!idle);
    menu->addSeparator();
    menu->addAction(QStringLiteral("Clear Completed"), this, [this] { m_vm.clearCompleted(); })
        ->setEnabled(m_vm.hasFinishedJobs());
    return menu;
}

// Drops the connections to the former pane and tab before making new ones. Otherwise a tab in the
// background would go on causing refreshes, and each call would add duplicates. With no active
// pane or tab the list stays shorter and the refresh shows the empty summary.
void QueueStrip::followActiveTab()
{
    for (const QMetaObject::Connection &connection : std::as_const(m_tabConnections))
        disconnect(connection);
    m_tabConnections.clear();
    if (PaneState *pane = m_app.activePane()) {
        m_tabConnections.append(connect(pane, &PaneState::activeTabIDChanged, this, &QueueStrip::followActiveTab));
        m_tabConnections.append(connect(pane, &PaneState::tabsChanged, this, &QueueStrip::followActiveTab));
        if (TabState *tab = pane->activeTab()) {
            m_tabConnections.append(connect(tab, &TabState::urlChanged, this, &QueueStrip::scheduleRefresh));
            // A folder, local or remote, is counted from what its list lists.
            m_tabConnections.append(connect(tab, &TabState::listedRowsChanged, this, &QueueStrip::scheduleRefresh));
        }
    }
    scheduleRefresh();
}

// Changes in one turn of the event loop are drawn once.
void QueueStrip::scheduleRefresh()
{
    // Further requests before the queued refresh runs are absorbed by it, as it reads the state at
    // that later moment.
    if (m_refreshScheduled)
        return;
    m_refreshScheduled = true;
    // The strip is the timer's context object, so a refresh still queued when the strip is
    // destroyed is not run.
    QTimer::singleShot(0, this, [this] {
        // Cleared before refresh, so that a change signalled during the refresh queues another one
        // instead of being lost.
        m_refreshScheduled = false;
        refresh();
    });
}

// The folder's figures are the rows its tab's list lists (local or remote alike). While they
// are still of the folder before (a listing under way) what was shown stands a moment, so
// that moving between folders does not blink, then "—" until the rows are in.
QString QueueStrip::folderText(const TabState *tab, bool folderShown)
{
    // A default ItemsSummary stands for figures that are not known.
    if (!tab)
        return QueueTexts::paneSummary(ItemsSummary{});
    const TabState::ListedRows &rows = tab->listedRows();
    // The rows carry the folder they belong to; figures count as current when that equals the
    // tab's address. The awaited folder is then forgotten, so a later listing gets a grace of its
    // own.
    if (rows.folder == tab->url()) {
        m_listingGrace.stop();
        m_awaitedFolder = QUrl();
        // The count is capped while still 64 bits wide and narrowed afterwards: 3,000,000,000
        // items become 2,147,483,647 rather than a wrapped number.
        return QueueTexts::paneSummary(ItemsSummary{rows.readable, int(std::min<qint64>(rows.items, INT_MAX)), rows.bytes});
    }
    // The timer starts once for each awaited folder. Refreshes at 100 and 200 ms for the same
    // folder leave it alone, so the old figures still end at 250 ms.
    if (m_awaitedFolder != tab->url()) {
        m_awaitedFolder = tab->url();
        m_listingGrace.start();
    }
    // The old text may stay just when it described a folder. After a selection is cleared,
    // m_paneFullText still holds the selection's text, which must not pass for the folder's.
    if (folderShown && m_listingGrace.isActive())
        return m_paneFullText;
    return QueueTexts::paneSummary(ItemsSummary{});
}

void QueueStrip::refresh()
{
    const QSet<QUrl> &selected = m_app.selectedURLs();
    // Has to be worked out before the next line overwrites m_showsSelection, since it asks what
    // the previous refresh showed.
    const bool shownFolder = !m_showsSelection && !m_paneFullText.isEmpty();
    m_showsSelection = !selected.isEmpty();
    if (m_showsSelection) {
        QList<QUrl> urls(selected.begin(), selected.end());
        // A QSet has no fixed order; sorting gives the cache the same list for the same selection.
        std::sort(urls.begin(), urls.end());
        // No value means the summary is not ready: the text shown before stays until
        // summaryChanged brings another refresh.
        if (const std::optional<ItemsSummary> summary = m_summaries->selection(urls))
            m_paneFullText = QueueTexts::selectionSummary(*summary);
        // Drawn again as the theme changes: a pixmap of this theme's colour would stay.
        PaletteFollower::setSymbol(m_paneSymbol, QStringLiteral("checkmark.circle.fill"), PelkToken::accent, 11);
    } else {
        m_paneFullText = folderText(m_app.activePane() ? m_app.activePane()->activeTab() : nullptr, shownFolder);
        PaletteFollower::setSymbol(m_paneSymbol, QStringLiteral("folder"), PelkToken::tertiary, 11);
    }
    m_paneText->setText(m_paneFullText);
    m_paneText->setToolTip(plainRichText(m_paneFullText));
    showQueueButtons();
    showCurrentNotice();
    m_queueButton->updateGeometry();
    m_queueButton->update();
    const bool showHidden = m_preferences.showHiddenFiles();
    m_hidden->setText(QueueTexts::hiddenBadge(showHidden));
    // Fainter while hidden items are hidden, never below legibility; it follows the theme.
    PaletteFollower::setRole(m_hidden, QPalette::ButtonText, showHidden ? PelkToken::secondary : PelkToken::tertiary);
    Q_EMIT refreshed();
}

// The bar material, with a divider along the top edge.
void QueueStrip::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), PelkColor::barMaterial(palette()));
    painter.setPen(PelkColor::divider(palette()));
    painter.drawLine(0, 0, width(), 0);
}

QString QueueStrip::paneText() const
{
    // The whole text as composed, not as the label may shorten it.
    return m_paneFullText;
}

bool QueueStrip::showsSelection() const
{
    return m_showsSelection;
}

QString QueueStrip::queueLabel() const
{
    return m_queueButton->label();
}

// Jobs brought back from the queue's file wait for a start: with nothing running, the pause
// button's place offers it.
void QueueStrip::showQueueButtons()
{
    // Restored jobs alone are not enough: while anything runs, the button keeps its pause meaning.
    const bool resumes = m_vm.restoredCount() > 0 && m_vm.runningCount() == 0;
    // Icon and texts are replaced just when the variant flips. This relies on the flag's initial
    // false matching the pause look makeQueueGroup gives the button.
    if (resumes != m_pauseResumes) {
        m_pauseResumes = resumes;
        const QString text = resumes ? QStringLiteral("Resume all transfers") : QStringLiteral("Pause all transfers");
        m_pause->setIcon(resumes ? PelkTokens::symbol(PelkSymbol::Name::playCircle, PelkToken::accent, 13)
                                 : PelkTokens::symbol(PelkSymbol::Name::pauseCircle, PelkToken::secondary, 13));
        m_pause->setToolTip(text);
        m_pause->setAccessibleName(text);
    }
    m_pause->setVisible(m_vm.activeCount() > 0);
}

// A timed message takes precedence over the count of interrupted jobs; with neither, the label is
// hidden and leaves no gap in the row.
void QueueStrip::showCurrentNotice()
{
    const int interrupted = m_vm.interruptedCount();
    const QString text = !m_timedNotice.isEmpty() ? m_timedNotice
                         : interrupted > 0        ? QueueTexts::interruptedNotice(interrupted)
                                                  : QString();
    m_notice->setText(text);
    m_notice->setToolTip(plainRichText(text));
    m_notice->setVisible(!text.isEmpty());
}

// Each new message restarts the full time: one shown 5 seconds after another stays its own 8
// seconds, not the remaining 3.
void QueueStrip::showNotice(const QString &text)
{
    m_timedNotice = text;
    if (text.isEmpty())
        m_noticeTimer.stop();
    else
        m_noticeTimer.start();
    showCurrentNotice();
}

QString QueueStrip::notice() const
{
    // isHidden tells whether the label itself was hidden, so the answer holds even while the
    // window is not on screen, where isVisible would be false.
    return m_notice->isHidden() ? QString() : m_notice->text();
}

QString QueueStrip::hiddenBadgeText() const
{
    return m_hidden->text();
}

bool QueueStrip::isPauseButtonShown() const
{
    return !m_pause->isHidden();
}

void QueueStrip::togglePanel()
{
    // Just flips the shared sheet state; the strip neither creates nor holds the panel.
    m_sheets.setQueuePanelPresented(!m_sheets.isQueuePanelPresented());
}

// Through the window's command when there is one, so the badge and the key do one thing.
void QueueStrip::toggleHidden()
{
    if (ActionRegistry *registry = ActionRegistry::of(this)) {
        QAction *action = registry->action(CommandID::toggleHidden);
        if (action && action->isEnabled()) {
            // Returning after the trigger matters: falling through would also flip the preference
            // below. That direct flip serves when there is no registry, no such action, or the
            // action is disabled.
            action->trigger();
            return;
        }
    }
    m_preferences.setShowHiddenFiles(!m_preferences.showHiddenFiles());
}

} // namespace Pelk
