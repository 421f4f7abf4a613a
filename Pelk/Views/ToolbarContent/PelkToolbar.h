#pragma once

#include "Models/Shortcuts/CommandID.h"
#include "Views/Commands/FixedCommands.h"

#include <QPointer>
#include <QWidget>

namespace Pelk {

class ActionRegistry;
class ActiveTabTracker;
class AddressBarView;
class AppState;
class PaneCountStepper;
class ShortcutsPopover;
class ToolbarButton;

// The main window's toolbar: sidebar toggle, back and forward; the address bar in the centre;
// the hidden-files toggle, command palette, pane-count stepper, add-pane button, shortcuts
// popover and inspector toggle on the trailing side. It keeps no model of its own: every entry
// runs one of the window's commands, and the address bar's text follows the active tab's
// folder (on a pane or tab switch, after every move of the tab).
class PelkToolbar : public QWidget
{
    Q_OBJECT
public:
    PelkToolbar(AppState *app, ActionRegistry *commands, QWidget *parent = nullptr);
    ~PelkToolbar() override;

    AddressBarView *addressBar() const { return m_addressBar; }
    QString pathText() const;
    bool isShortcutsPopoverShown() const;
    ShortcutsPopover *shortcutsPopover() const { return m_popover; }

    ToolbarButton *sidebarButton() const { return m_sidebar; }
    ToolbarButton *backButton() const { return m_back; }
    ToolbarButton *forwardButton() const { return m_forward; }
    ToolbarButton *hiddenFilesButton() const { return m_hidden; }
    ToolbarButton *commandPaletteButton() const { return m_palette; }
    PaneCountStepper *paneStepper() const { return m_stepper; }
    ToolbarButton *addPaneButton() const { return m_addPane; }
    ToolbarButton *shortcutsButton() const { return m_shortcuts; }
    ToolbarButton *inspectorButton() const { return m_inspector; }

    // The address bar's submit: the active tab goes there (on a remote tab, within its
    // connection) and the pane folders are stored.
    void navigateActiveTab(const QUrl &url);

private:
    void build();
    void connectModel();
    void syncPath();
    void refreshHistory();
    void refreshPanes();
    void refreshHidden();
    void refreshInspector();
    void refreshKeyTexts();
    void trigger(CommandID command);
    void trigger(FixedCommand command);
    void toggleShortcuts();

    AppState *m_app;
    QPointer<ActionRegistry> m_commands;
    ActiveTabTracker *m_tracker;
    ToolbarButton *m_sidebar = nullptr;
    ToolbarButton *m_back = nullptr;
    ToolbarButton *m_forward = nullptr;
    AddressBarView *m_addressBar = nullptr;
    ToolbarButton *m_hidden = nullptr;
    ToolbarButton *m_palette = nullptr;
    PaneCountStepper *m_stepper = nullptr;
    ToolbarButton *m_addPane = nullptr;
    ToolbarButton *m_shortcuts = nullptr;
    ToolbarButton *m_inspector = nullptr;
    ShortcutsPopover *m_popover = nullptr;
};

} // namespace Pelk
