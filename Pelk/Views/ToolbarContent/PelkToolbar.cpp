/*
 * Builds the row of buttons around the address bar and keeps it in step with the model. Clicks go
 * through trigger() to the command registry, while a submitted address goes straight to the active
 * tab. Changes come back as signals from the tracker, AppState, PreferencesStore and
 * ShortcutStore, and each runs a sync or refresh method that reads the current state anew. The
 * same methods run once in the constructor, after build() has made the widgets they write to.
 */
#include "PelkToolbar.h"

#include "ActiveTabTracker.h"

#include "Models/AppState/AppState.h"
#include "Models/AppState/PaneState.h"
#include "Models/AppState/TabState.h"
#include "Models/Navigation/LocationScope.h"
#include "Models/Preferences/PreferencesStore.h"
#include "Models/Remotes/RemoteSession.h"
#include "Models/Shortcuts/ShortcutStore.h"
#include "Views/AddressBarView/AddressBarView.h"
#include "Views/Commands/ActionRegistry.h"
#include "Views/Commands/WindowCommandBindings.h"
#include "Views/Toolbar/PaneCountStepper.h"
#include "Views/Toolbar/ShortcutsPopover.h"
#include "Views/Toolbar/ToolbarButton.h"

#include <QAction>
#include <QHBoxLayout>

namespace Pelk {

using WindowCommandBindings::withKey;

PelkToolbar::PelkToolbar(AppState *app, ActionRegistry *commands, QWidget *parent)
    : QWidget(parent)
    , m_app(app)
    , m_commands(commands)
    , m_tracker(new ActiveTabTracker(app, this))
{
    setAccessibleName(QStringLiteral("Toolbar"));
    build();
    connectModel();
    syncPath();
    refreshHistory();
    refreshPanes();
    refreshHidden();
    refreshInspector();
    refreshKeyTexts();
}

PelkToolbar::~PelkToolbar() = default;

void PelkToolbar::build()
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(8, 4, 8, 4);
    row->setSpacing(2);
    using Name = PelkSymbol::Name;
    m_sidebar = new ToolbarButton(Name::sidebarLeft, this);
    m_back = new ToolbarButton(Name::chevronLeft, this);
    // The tooltip stays empty, so the label has to be given for assistive tools.
    m_back->setTexts(QString(), QStringLiteral("Back"), QStringLiteral("Go to the previous folder"));
    m_forward = new ToolbarButton(Name::chevronRight, this);
    m_forward->setTexts(QString(), QStringLiteral("Forward"), QStringLiteral("Go to the next folder"));
    m_addressBar = new AddressBarView(this);
    m_hidden = new ToolbarButton(Name::eyeSlash, this);
    m_palette = new ToolbarButton(Name::command, this);
    m_palette->setText(QStringLiteral("Commands"));
    m_stepper = new PaneCountStepper(this);
    m_addPane = new ToolbarButton(Name::rectangleBadgePlus, this);
    m_addPane->setText(QStringLiteral("Pane"));
    m_shortcuts = new ToolbarButton(Name::questionmarkCircle, this);
    m_shortcuts->setTexts(QStringLiteral("Keyboard shortcuts"), QStringLiteral("Keyboard shortcuts"),
                          QStringLiteral("Lists every keyboard shortcut available in Pelk"));
    m_inspector = new ToolbarButton(Name::sidebarRight, this);

    // The casts give the braced list one element type; with mixed pointer types the loop would not
    // compile.
    for (QWidget *widget : {static_cast<QWidget *>(m_sidebar), static_cast<QWidget *>(m_back), static_cast<QWidget *>(m_forward)})
        row->addWidget(widget);
    row->addSpacing(12);
    row->addStretch(1);
    // Stretch 100 against 1 on either side: of 102 shares of free width the bar is offered 100.
    // Whatever it cannot take falls to the two equal stretches, which keeps it centred between the
    // button groups.
    row->addWidget(m_addressBar, 100);
    row->addStretch(1);
    row->addSpacing(12);
    for (QWidget *widget : {static_cast<QWidget *>(m_hidden), static_cast<QWidget *>(m_palette), static_cast<QWidget *>(m_stepper),
                            static_cast<QWidget *>(m_addPane), static_cast<QWidget *>(m_shortcuts), static_cast<QWidget *>(m_inspector)})
        row->addWidget(widget);

    connect(m_sidebar, &QToolButton::clicked, this, [this] { trigger(CommandID::toggleSidebar); });
    // The bar is given the tab's url again right after the command, without waiting for
    // locationChanged, so this also happens when the tab did not move. Forward does the same.
    connect(m_back, &QToolButton::clicked, this, [this] {
        trigger(CommandID::goBack);
        syncPath();
    });
    connect(m_forward, &QToolButton::clicked, this, [this] {
        trigger(CommandID::goForward);
        syncPath();
    });
    connect(m_addressBar, &AddressBarView::submitted, this, &PelkToolbar::navigateActiveTab);
    connect(m_hidden, &QToolButton::clicked, this, [this] { trigger(CommandID::toggleHidden); });
    connect(m_palette, &QToolButton::clicked, this, [this] { trigger(CommandID::openCommandPalette); });
    connect(m_stepper, &PaneCountStepper::removeClicked, this, [this] { trigger(FixedCommand::removePane); });
    connect(m_stepper, &PaneCountStepper::addClicked, this, [this] { trigger(FixedCommand::addPane); });
    // The same command as the stepper's add side, so both ways of adding a pane behave alike.
    connect(m_addPane, &QToolButton::clicked, this, [this] { trigger(FixedCommand::addPane); });
    connect(m_shortcuts, &QToolButton::clicked, this, &PelkToolbar::toggleShortcuts);
    connect(m_inspector, &QToolButton::clicked, this, [this] { trigger(CommandID::toggleInspector); });
}

void PelkToolbar::connectModel()
{
    // A newly active tab brings its own folder and its own history, so both are read again; the
    // two connections below cover changes within the same tab.
    connect(m_tracker, &ActiveTabTracker::activeTabChanged, this, [this] {
        syncPath();
        refreshHistory();
    });
    connect(m_tracker, &ActiveTabTracker::locationChanged, this, &PelkToolbar::syncPath);
    connect(m_tracker, &ActiveTabTracker::historyChanged, this, &PelkToolbar::refreshHistory);
    connect(m_app, &AppState::paneCountChanged, this, &PelkToolbar::refreshPanes);
    connect(m_app, &AppState::inspectorVisibleChanged, this, &PelkToolbar::refreshInspector);
    connect(&PreferencesStore::shared(), &PreferencesStore::showHiddenFilesChanged, this, &PelkToolbar::refreshHidden);
    connect(&ShortcutStore::shared(), &ShortcutStore::bindingsChanged, this, &PelkToolbar::refreshKeyTexts);
    // The registry may be null; the toolbar then still shows the model's state, but its command
    // buttons do nothing.
    if (m_commands) {
        // The toolbar's own key for the sidebar, beside the rebindable sidebar command.
        FixedCommands::install(*m_commands, FixedCommand::toolbarToggleSidebar);
        // The fixed key ends in the same toggleSidebar command as a click on the sidebar button.
        m_commands->handle(FixedCommands::name(FixedCommand::toolbarToggleSidebar), this,
                           [this] { trigger(CommandID::toggleSidebar); });
        m_addressBar->bindCommand(*m_commands);
    }
}

QString PelkToolbar::pathText() const
{
    return m_addressBar->path();
}

void PelkToolbar::syncPath()
{
    // Read from AppState rather than from the tracker. This, like refreshHistory(), relies on
    // there being an active pane with an active tab.
    const QUrl url = m_app->activePane()->activeTab()->url();
    m_addressBar->setLocation(url);
    m_addressBar->setPath(LocationScope::pathOf(url));
}

// Where the active tab is now decides the route, not the submitted url: a local tab takes the url
// whole, a remote one only its path.
void PelkToolbar::navigateActiveTab(const QUrl &url)
{
    TabState *tab = m_app->activePane()->activeTab();
    if (LocationScope::of(tab->url()).isLocal()) {
        tab->navigate(url);
    } else if (RemoteSession *session = tab->remoteSession()) {
        // Within the tab's own connection, never to a local folder of the same path.
        m_app->navigateActiveToRemote(session->connection(), url.path(QUrl::FullyDecoded));
    } else {
        return; // a remote location with no session to serve it: stay
    }
    // Reached only when one of the two branches has navigated; the early return leaves the stored
    // paths alone.
    m_app->persistPanePaths();
}

void PelkToolbar::refreshHistory()
{
    const TabState *tab = m_app->activePane()->activeTab();
    // Index 0 has no entry before it, so Back is off there and comes on from index 1.
    m_back->setEnabled(tab->historyIndex() >= 1);
    m_forward->setEnabled(tab->canGoForward());
}

void PelkToolbar::refreshPanes()
{
    const int count = m_app->paneCount();
    m_stepper->setCount(count);
    // With three panes a fourth can still be added; at four the button goes off.
    m_addPane->setEnabled(count <= 3);
}

void PelkToolbar::refreshHidden()
{
    const bool shown = PreferencesStore::shared().showHiddenFiles();
    // The symbol shows the present state, while the texts name what a click will do: with hidden
    // files shown, an open eye stands beside "Hide hidden".
    m_hidden->setSymbol(shown ? PelkSymbol::Name::eye : PelkSymbol::Name::eyeSlash);
    m_hidden->setText(shown ? QStringLiteral("Hide hidden") : QStringLiteral("Show hidden"));
    const QString help = shown ? QStringLiteral("Hide hidden files") : QStringLiteral("Show hidden files");
    m_hidden->setTexts(help, help, QStringLiteral("Toggles whether dotfiles are visible in the file list"));
}

void PelkToolbar::refreshInspector()
{
    const bool visible = m_app->inspectorVisible();
    m_inspector->setSymbol(visible ? PelkSymbol::Name::sidebarRightFill : PelkSymbol::Name::sidebarRight);
    const QString label = visible ? QStringLiteral("Hide inspector") : QStringLiteral("Show inspector");
    // Only the tooltip carries the key; the label stays bare, so that assistive tools announce
    // just the action. The text depends on both the visibility and the key binding, which is why
    // refreshKeyTexts() ends by calling this method.
    m_inspector->setTexts(withKey(label, WindowCommandBindings::chordText(CommandID::toggleInspector)), label,
                          QStringLiteral("Toggles the inspector column on the right"));
}

void PelkToolbar::refreshKeyTexts()
{
    m_sidebar->setTexts(withKey(QStringLiteral("Toggle sidebar"), FixedCommands::chordText(FixedCommand::toolbarToggleSidebar)),
                        QStringLiteral("Toggle sidebar"));
    m_palette->setTexts(withKey(QStringLiteral("Command Palette"), WindowCommandBindings::chordText(CommandID::openCommandPalette)),
                        QStringLiteral("Command palette"), QStringLiteral("Open the command palette to run actions"));
    // One text serves both the stepper's add side and the separate button, so their tooltips
    // cannot drift apart.
    const QString addHelp = withKey(QStringLiteral("Add pane"), FixedCommands::chordText(FixedCommand::addPane));
    m_stepper->setHelpTexts(withKey(QStringLiteral("Remove pane"), FixedCommands::chordText(FixedCommand::removePane)), addHelp);
    m_addPane->setTexts(addHelp, QStringLiteral("Add pane"), QStringLiteral("Adds a new file pane to the workspace"));
    refreshInspector();
}

void PelkToolbar::trigger(CommandID command)
{
    // A QPointer, so it also reads null once the registry has been destroyed, and a late click
    // does nothing.
    if (m_commands)
        m_commands->action(command)->trigger();
}

void PelkToolbar::trigger(FixedCommand command)
{
    if (!m_commands)
        return;
    // The lookup by name may give null, and the click is then ignored.
    if (QAction *action = m_commands->fixed(FixedCommands::name(command)))
        action->trigger();
}

bool PelkToolbar::isShortcutsPopoverShown() const
{
    // No popover exists before the first use, which counts as not shown.
    return m_popover && m_popover->isVisible();
}

void PelkToolbar::toggleShortcuts()
{
    if (isShortcutsPopoverShown()) {
        m_popover->hide();
        return;
    }
    // Made on the first request, then hidden and shown again rather than rebuilt. As a child it
    // goes with the toolbar; until then shortcutsPopover() returns null.
    if (!m_popover)
        m_popover = new ShortcutsPopover(this);
    m_popover->popup(m_shortcuts);
}

} // namespace Pelk
