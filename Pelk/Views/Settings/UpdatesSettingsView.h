#pragma once

#include <QDateTime>
#include <QWidget>

#include <functional>

class QCheckBox;
class QLabel;
class QPushButton;

namespace Pelk {

class PreferencesStore;
class SegmentedPicker;
class UpdateManager;
struct UpdateCheckResult;

// The Updates pane: automatic checks (passed on to the UpdateManager only when the user flips
// the switch), the channel (stored only), when updates were last checked, Check Now, and this
// build's version with links to the release notes and the source. A check that fails shows the
// checker's sentence and leaves "Last checked" as it was.
class UpdatesSettingsView : public QWidget
{
    Q_OBJECT
public:
    using Clock = std::function<QDateTime()>;

    UpdatesSettingsView(PreferencesStore &prefs, UpdateManager &updates, QWidget *parent = nullptr, Clock clock = {});

    QLabel *lastChecked() const { return m_lastChecked; }
    QPushButton *checkNow() const { return m_checkNow; }
    QLabel *failure() const { return m_failure; }
    QLabel *versionLabel() const { return m_version; }

    // "Never", or the last check relative to now in full words.
    QString lastCheckedString() const;

protected:
    void showEvent(QShowEvent *event) override;

private:
    void refresh();
    void showResult(const UpdateCheckResult &result);

    PreferencesStore &m_prefs;
    UpdateManager &m_updates;
    Clock m_clock;
    QLabel *m_lastChecked = nullptr;
    QPushButton *m_checkNow = nullptr;
    QLabel *m_failure = nullptr;
    QLabel *m_version = nullptr;
};

} // namespace Pelk
