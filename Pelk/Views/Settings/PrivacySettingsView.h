#pragma once

#include "SettingsContext.h"

#include <QWidget>

class QLabel;
class QMessageBox;
class QSlider;

namespace Pelk {

class BookmarkStore;
class FolderAccessSection;
class PreferencesStore;

// The Privacy pane: folder access, a reset of the first-run sheets, the no-telemetry promise,
// the crash-report switch (stored only: Pelk has no crash reporter), the recent-paths limit
// with four clear actions, a reset of every preference and what Pelk keeps on this machine,
// with a button that reveals its data folder. Every clear and the reset ask first, in a
// window-modal alert.
class PrivacySettingsView : public QWidget
{
    Q_OBJECT
public:
    enum class WipeKind { recents, palette, search, fsCache };

    PrivacySettingsView(PreferencesStore &prefs, BookmarkStore &bookmarks,
                        const SettingsContext &context, QWidget *parent = nullptr);

    FolderAccessSection *folderAccess() const { return m_folderAccess; }
    QSlider *recentsLimitSlider() const { return m_limit; }
    QLabel *recentsLimitReadout() const { return m_limitReadout; }
    // The alert shown now, if any.
    QMessageBox *alert() const;

    // The limit's read-out: "Off" for 0, else the number.
    static QString limitText(qint64 limit);
    // The places Pelk keeps data here, one line each, in the order shown.
    static QStringList savedLocally();

    void askToClear(WipeKind kind);
    void clear(WipeKind kind);
    void askToResetAll();
    void revealDataFolder();

private:
    void buildOnboarding(class SettingsForm *form);
    void buildHistory(SettingsForm *form);
    void buildDataLocation(SettingsForm *form);

    PreferencesStore &m_prefs;
    SettingsContext m_context;
    FolderAccessSection *m_folderAccess = nullptr;
    QSlider *m_limit = nullptr;
    QLabel *m_limitReadout = nullptr;
};

} // namespace Pelk
