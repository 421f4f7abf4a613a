#pragma once

#include "Platform/FolderChooser.h"

#include <QDialog>
#include <QPointer>
#include <QStringList>
#include <QWidget>

class QProgressBar;
class QPushButton;
class QSpinBox;
class QVBoxLayout;

namespace Pelk {

class PreferencesStore;
class RepoDiscovery;

// How repository discovery finds repositories: the search roots (one folder per line of
// "repoDiscoveryRoots", shown as stored, "~/" unexpanded), the walk depth (1 to 6), the folder
// names never entered, the rescan interval ("Off" stores 0: no periodic rescan), and three
// actions on the process's one RepoDiscovery: rescan now (disabled while a scan the user asked
// for runs), show the hidden repositories, reset the discovery cache. Everything is written at
// once; discovery reads the preferences at its next scan and reinstalls its timers itself.
class ReposSettingsView : public QWidget
{
    Q_OBJECT
public:
    explicit ReposSettingsView(FolderChooser::Function chooseFolder, QWidget *parent = nullptr);
    ReposSettingsView(RepoDiscovery &discovery, FolderChooser::Function chooseFolder, QWidget *parent = nullptr);

    // Asks for a folder and appends its path, unless exactly that path is listed already.
    void addRoot();
    // Removes the root at that place (nothing for a place outside the list); the list is
    // written back as it is shown, one root per line.
    void removeRoot(qsizetype at);
    void refreshNow();
    void resetCache();
    void showHiddenRepos();

    QPushButton *refreshButton() const { return m_refresh; }
    QProgressBar *scanningIndicator() const { return m_scanning; }
    QSpinBox *depthStepper() const { return m_depth; }
    QDialog *hiddenReposSheet() const { return m_hiddenSheet; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    void hydrateRoots();
    void showRoots();
    void writeRoots();
    void showScanning();

    PreferencesStore &m_prefs;
    RepoDiscovery &m_discovery;
    FolderChooser::Function m_chooseFolder;
    QStringList m_roots;
    QWidget *m_rootRows = nullptr;
    QVBoxLayout *m_rootLayout = nullptr;
    QPushButton *m_add = nullptr;
    QSpinBox *m_depth = nullptr;
    QPushButton *m_refresh = nullptr;
    QProgressBar *m_scanning = nullptr;
    QPointer<QDialog> m_hiddenSheet;
};

} // namespace Pelk
