#pragma once

#include "SettingsContext.h"

#include <QDialog>
#include <QPointer>
#include <QWidget>

class QLineEdit;

namespace Pelk {

class GlobalHotkeyRow;
class PreferencesStore;
class SettingsForm;

// The General pane: the everyday preferences (simple sidebar, default mode, density, default
// view and sort, the folder opened at launch, extensions, hidden files, folder sizes, preview
// encoding, the safety switches), the repositories sheet and the two global hot-key rows.
// Each control writes its preference the moment it changes. Controls are named after the
// preference they edit ("simpleSidebar", "launchFolderCustomPath", ...).
class GeneralSettingsView : public QWidget
{
    Q_OBJECT
public:
    explicit GeneralSettingsView(const SettingsContext &context, QWidget *parent = nullptr);

    GlobalHotkeyRow *launcherHotkey() const { return m_launcherHotkey; }
    GlobalHotkeyRow *windowHotkey() const { return m_windowHotkey; }
    // The row of the custom launch folder (shown only for "Custom Path…") and its field.
    QWidget *customPathRow() const { return m_customPathRow; }
    QLineEdit *customPathField() const { return m_customPath; }

    // Asks for a folder and stores its path as the custom launch folder; a cancelled chooser
    // changes nothing.
    void chooseLaunchFolder();
    // The "Repos" sheet (repository discovery settings), made anew each time it opens.
    void showReposSheet();
    QDialog *reposSheet() const { return m_reposSheet; }

private:
    void buildLayoutSection(SettingsForm *form);
    void buildStartupSection(SettingsForm *form);
    void buildFilesSection(SettingsForm *form);

    PreferencesStore &m_prefs;
    SettingsContext m_context;
    QWidget *m_customPathRow = nullptr;
    QLineEdit *m_customPath = nullptr;
    GlobalHotkeyRow *m_launcherHotkey = nullptr;
    GlobalHotkeyRow *m_windowHotkey = nullptr;
    QPointer<QDialog> m_reposSheet;
};

} // namespace Pelk
