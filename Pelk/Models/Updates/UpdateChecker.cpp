/*
 * Fetches a release feed and compares its version with the current one, on request or from a
 * timer. Both ways lead through checkForUpdates(), which holds m_checking for as long as fetch()
 * waits, so two fetches never overlap. fetch() does the network and parsing work and hands back a
 * result, which is then announced and returned. The address, the automatic switch and the last
 * check time stay in the preferences and are read anew whenever they are needed.
 */
#include "UpdateChecker.h"

#include "Models/Preferences/PreferencesStore.h"
#include "Platform/Logging.h"
#include "Remotes/HttpExchange.h"

#include <QNetworkAccessManager>


#include <algorithm>
#include <cmath>

namespace Pelk {

namespace {

UpdateCheckResult failure(const QString &message)
{
    UpdateCheckResult result;
    result.outcome = UpdateCheckResult::Outcome::failed;
    result.failureMessage = message;
    return result;
}

} // namespace

// A session made here has the checker as its parent and ends with it; one handed in keeps its own
// owner.
UpdateChecker::UpdateChecker(PreferencesStore &preferences, Options options, QObject *parent)
    : QObject(parent)
    , m_preferences(preferences)
    , m_currentVersion(options.currentVersion)
    , m_session(options.session ? options.session : new QNetworkAccessManager(this))
    , m_clock(options.clock ? std::move(options.clock) : Clock([] { return QDateTime::currentDateTimeUtc(); }))
    , m_interval(options.interval)
{
    // Lets the result travel through queued connections, which copy signal arguments by their
    // registered type.
    qRegisterMetaType<UpdateCheckResult>();
    connect(&preferences, &PreferencesStore::updateFeedURLChanged, this, &UpdateChecker::canCheckForUpdatesChanged);
    connect(&preferences, &PreferencesStore::lastUpdateCheckChanged, this, &UpdateChecker::lastCheckDateChanged);
    // Looks at least hourly whether a check is due, so a sleep or a changed interval is
    // caught up without a timer of a day.
    m_timer.setInterval(std::min<std::chrono::milliseconds>(m_interval, std::chrono::hours(1)));
    // Construction itself checks nothing: the first look comes one timer interval after the start,
    // an hour with the default of 24 hours.
    connect(&m_timer, &QTimer::timeout, this, &UpdateChecker::automaticCheck);
    m_timer.start();
}

QUrl UpdateChecker::feedURL() const
{
    const QUrl url(m_preferences.updateFeedURL().trimmed(), QUrl::StrictMode);
    // Only https: a feed read in the clear could be swapped on the way.
    if (!url.isValid() || url.scheme() != QStringLiteral("https") || url.host().isEmpty())
        return {};
    return url;
}

bool UpdateChecker::canCheckForUpdates() const
{
    return !m_checking && !feedURL().isEmpty();
}

std::optional<QDateTime> UpdateChecker::lastCheckDate() const
{
    // A stored value that is no finite moment (written by hand) counts as never.
    const double seconds = m_preferences.lastUpdateCheck();
    // Written as a negated comparison so that NaN is refused along with zero and negative values.
    if (!(seconds > 0) || !std::isfinite(seconds))
        return std::nullopt;
    // The cap keeps the conversion in range: 1.0e13 seconds are 1.0e16 milliseconds, well inside a
    // qint64, while a larger double might not fit.
    return QDateTime::fromMSecsSinceEpoch(qint64(std::min(seconds, 1.0e13) * 1000), Qt::UTC);
}

bool UpdateChecker::automaticallyChecksForUpdates() const
{
    return m_preferences.autoCheckUpdates();
}

void UpdateChecker::setAutomaticallyChecksForUpdates(bool enabled)
{
    m_preferences.setAutoCheckUpdates(enabled);
}

bool UpdateChecker::isAutomaticCheckDue(const QDateTime &now) const
{
    if (!automaticallyChecksForUpdates() || feedURL().isEmpty())
        return false;
    const std::optional<QDateTime> last = lastCheckDate();
    // With 24 hours, a check made 86399 seconds ago is not due again and one made 86400 seconds
    // ago is. A negative distance means the last check lies in the future, as after the clock was
    // set back; without that case no check would run until the clock caught up.
    return !last || last->secsTo(now) >= m_interval.count() || last->secsTo(now) < 0;
}

void UpdateChecker::automaticCheck()
{
    // The returned task can be dropped, since a QCoro task starts at once and runs on without it.
    if (!m_checking && isAutomaticCheckDue(m_clock()))
        checkForUpdates(false);
}

void UpdateChecker::setChecking(bool checking)
{
    // Set before the signal, so a slot that asks canCheckForUpdates() gets the new answer.
    m_checking = checking;
    Q_EMIT canCheckForUpdatesChanged();
}

QCoro::Task<UpdateCheckResult> UpdateChecker::checkForUpdates(bool userInitiated)
{
    // The checker can be destroyed during the wait below. After it, this pointer must be tested
    // before a member is touched or a signal sent.
    QPointer<UpdateChecker> self(this);
    const QUrl feed = feedURL();
    UpdateCheckResult result;
    if (feed.isEmpty()) {
        result.outcome = UpdateCheckResult::Outcome::notConfigured;
    } else if (m_checking) {
        result = failure(QStringLiteral("A check for updates is already running."));
    } else {
        // Must come before the wait: a second call made meanwhile then ends in the "already
        // running" failure instead of a second fetch.
        setChecking(true);
        result = co_await fetch(feed);
        if (!self)
            co_return result;
        // Cleared before checkFinished goes out, so a slot of that signal may start the next
        // check.
        setChecking(false);
        // Only a feed that answered counts as a check: a failure leaves the last one shown.
        if (result.outcome != UpdateCheckResult::Outcome::failed)
            m_preferences.setLastUpdateCheck(double(m_clock().toMSecsSinceEpoch()) / 1000);
    }
    // Also sent when no feed is set or a check was already running, so a refused call announces
    // its own result while the first one still waits.
    Q_EMIT checkFinished(result, userInitiated);
    co_return result;
}

QCoro::Task<UpdateCheckResult> UpdateChecker::fetch(QUrl feed)
{
    HttpRequest request;
    request.method = QByteArrayLiteral("GET");
    request.url = feed;
    request.headers = {{QByteArrayLiteral("Accept"), QByteArrayLiteral("application/json")}};
    request.inactivityLimitMs = 30000;
    request.followSameOriginRedirects = true;
    QNetworkAccessManager *session = m_session.data();
    // The checker may end while the feed answers: nothing of it is read after the wait.
    const QString currentVersion = m_currentVersion;
    HttpResponse response;
    // A failed exchange becomes a result here. If the exception left this coroutine, the caller
    // would skip setChecking(false) and every later check would be refused.
    try {
        response = co_await sendHttp(session, std::move(request));
    } catch (const std::exception &error) {
        qCInfo(lcSettings) << "update feed unreachable:" << error.what();
        co_return failure(QStringLiteral("The update feed could not be reached."));
    }
    if (response.status != 200)
        co_return failure(QStringLiteral("The update feed answered with an error (HTTP %1).").arg(response.status));
    const std::optional<UpdateRelease> release = UpdateFeed::parse(response.body);
    // Empty both when the feed is unreadable and when the current version is not dotted decimal,
    // such as "dev".
    const std::optional<int> order = release ? UpdateFeed::compareVersions(currentVersion, release->version) : std::nullopt;
    if (!order)
        co_return failure(QStringLiteral("The update feed could not be read."));
    UpdateCheckResult result;
    // Current "0.9.3" against "0.10.0" gives -1, an update; an equal or older release in the feed
    // counts as up to date.
    result.outcome = *order < 0 ? UpdateCheckResult::Outcome::updateAvailable : UpdateCheckResult::Outcome::upToDate;
    result.release = *release;
    co_return result;
}

} // namespace Pelk
