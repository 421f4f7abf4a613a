#pragma once

#include "UpdateChecker.h"

#include <QDateTime>
#include <QObject>

#include <memory>
#include <optional>

namespace Pelk {

// The one wrapper of the updater for the menus and the settings window: mirrors whether a
// check can start and when the last one ran, and passes the automatic-checks switch on. Not
// made at launch: the "Check for Updates…" command and the Updates settings pane make it
// (through shared()) the first time they run. Main thread only.
class UpdateManager : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool canCheckForUpdates READ canCheckForUpdates NOTIFY canCheckForUpdatesChanged)
    Q_PROPERTY(QDateTime lastCheckDate READ lastCheckDateOrNull NOTIFY lastCheckDateChanged)
    Q_PROPERTY(bool automaticChecks READ automaticChecks WRITE setAutomaticChecks NOTIFY automaticChecksChanged)
public:
    // For views and the shell; defined with the application's services.
    static UpdateManager &shared();

    // Over the updater (never null): the application's reads its preferences and this build's
    // version.
    explicit UpdateManager(std::unique_ptr<UpdateChecker> updater, QObject *parent = nullptr);
    ~UpdateManager() override;

    UpdateChecker &updaterController() { return *m_updater; }

    bool canCheckForUpdates() const { return m_canCheckForUpdates; }
    const std::optional<QDateTime> &lastCheckDate() const { return m_lastCheckDate; }
    QDateTime lastCheckDateOrNull() const { return m_lastCheckDate.value_or(QDateTime()); }
    bool automaticChecks() const { return m_automaticChecks; }
    // Passed on to the updater only when it holds another value.
    void setAutomaticChecks(bool enabled);

    // The controller's check action: an immediate check whose result checkFinished carries.
    void checkForUpdates();

Q_SIGNALS:
    void canCheckForUpdatesChanged();
    void lastCheckDateChanged();
    void automaticChecksChanged();

private:
    void mirror();

    std::unique_ptr<UpdateChecker> m_updater;
    bool m_canCheckForUpdates = false;
    std::optional<QDateTime> m_lastCheckDate;
    bool m_automaticChecks = false;
};

} // namespace Pelk
