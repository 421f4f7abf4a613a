#pragma once

#include "UpdateFeed.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include <chrono>
#include <functional>
#include <optional>

class QNetworkAccessManager;

namespace Pelk {

class PreferencesStore;

// How an UpdateChecker is made (tests give their own session, clock and version).
struct UpdateCheckerOptions
{
    QString currentVersion;                   // this build's (the application's services give BundleInfo's)
    QNetworkAccessManager *session = nullptr; // one of its own when null
    std::function<QDateTime()> clock;         // the system clock when empty
    std::chrono::seconds interval = std::chrono::hours(24);
};

// What one check found.
struct UpdateCheckResult
{
    enum class Outcome { upToDate, updateAvailable, notConfigured, failed };
    Outcome outcome = Outcome::failed;
    UpdateRelease release;  // with updateAvailable
    QString failureMessage; // with failed: a fixed sentence that names no address
};

// The updater: reads the update feed (the "updateFeedURL" preference, an https address;
// empty until the user sets one) and tells whether a newer release than this build exists.
// Notify-only: it never downloads or runs anything. Automatic checks (the "autoCheckUpdates"
// preference) run once per interval, counted from the last check the feed answered
// ("lastUpdateCheck", seconds since 1970-01-01 UTC; a failed check leaves it). Main thread only.
class UpdateChecker : public QObject
{
    Q_OBJECT
public:
    using Clock = std::function<QDateTime()>;
    using Options = UpdateCheckerOptions;

    explicit UpdateChecker(PreferencesStore &preferences, Options options = Options(), QObject *parent = nullptr);

    const QString &currentVersion() const { return m_currentVersion; }

    // False while a check runs, and when no usable feed address is set.
    bool canCheckForUpdates() const;
    std::optional<QDateTime> lastCheckDate() const;
    bool automaticallyChecksForUpdates() const;
    void setAutomaticallyChecksForUpdates(bool enabled);

    // Whether an automatic check is due at now.
    bool isAutomaticCheckDue(const QDateTime &now) const;

    // Reads the feed once. The result is also announced with checkFinished.
    QCoro::Task<UpdateCheckResult> checkForUpdates(bool userInitiated = true);

Q_SIGNALS:
    void canCheckForUpdatesChanged();
    void lastCheckDateChanged();
    void checkFinished(const Pelk::UpdateCheckResult &result, bool userInitiated);

private:
    QCoro::Task<UpdateCheckResult> fetch(QUrl feed);
    void automaticCheck();
    void setChecking(bool checking);
    QUrl feedURL() const;

    PreferencesStore &m_preferences;
    QString m_currentVersion;
    QPointer<QNetworkAccessManager> m_session;
    Clock m_clock;
    std::chrono::seconds m_interval;
    QTimer m_timer;
    bool m_checking = false;
};

} // namespace Pelk

Q_DECLARE_METATYPE(Pelk::UpdateCheckResult)
