/*
 * Gives discovery tests a clock that moves only on request and a rig that runs discovery over a
 * temporary tree. The clock and the timer handles it returns share entries: a handle marks its
 * entry dead when destroyed, and the clock skips or drops dead ones. The rig writes the
 * preferences first, then builds a discovery that takes ownership of a new clock, to which the rig
 * keeps a plain pointer.
 */
#include "DiscoveryFixture.h"

#include "Git/Discovery/RepoFolderURL.h"
#include "Models/Preferences/PreferencesStore.h"
#include "Platform/UserDefaults.h"

#include <QDir>
#include <QJsonValue>

#include <algorithm>

using namespace Pelk;

namespace PelkTest {

namespace {

// Holds only its entry, not the clock. Destroying it cancels the timer, but the entry stays in the
// clock's list until the next advance.
class ManualTimer : public DiscoveryClock::Timer
{
public:
    explicit ManualTimer(std::shared_ptr<ManualClock::Entry> entry) : m_entry(std::move(entry)) {}
    ~ManualTimer() override { m_entry->alive = false; }

private:
    std::shared_ptr<ManualClock::Entry> m_entry;
};

const QStringList discoveryKeys = {"repoDiscoveryRoots", "repoDiscoveryDepth", "repoDiscoverySkipList",
                                   "repoDiscoveryAutoRefreshInterval", "repoDiscoveryStatusRefreshInterval"};

} // namespace

ManualClock::ManualClock()
    : m_state(std::make_shared<State>())
    , m_start(QDateTime::fromString(QStringLiteral("2025-03-01T10:00:00Z"), Qt::ISODate))
{
}

QDateTime ManualClock::now() const
{
    return m_start.addMSecs(m_state->now.count());
}

// The caller must keep the returned handle, since dropping it cancels the timer at once. A period
// of 0 marks a one-shot.
std::unique_ptr<DiscoveryClock::Timer> ManualClock::add(std::chrono::milliseconds delay, std::chrono::milliseconds period,
                                                         std::function<void()> fire)
{
    auto entry = std::make_shared<Entry>(Entry{m_state->now + delay, period, std::move(fire)});
    m_state->entries.append(entry);
    ++m_state->made;
    return std::make_unique<ManualTimer>(entry);
}

std::unique_ptr<DiscoveryClock::Timer> ManualClock::repeat(std::chrono::milliseconds period, std::function<void()> fire)
{
    // The first firing comes one full period from now, not immediately.
    return add(period, period, std::move(fire));
}

std::unique_ptr<DiscoveryClock::Timer> ManualClock::once(std::chrono::milliseconds delay, std::function<void()> fire)
{
    return add(delay, std::chrono::milliseconds(0), std::move(fire));
}

void ManualClock::advance(std::chrono::milliseconds by)
{
    const auto until = m_state->now + by;
    // Searches afresh after each firing, because a callback may add or cancel timers. With a 2 s
    // repeating timer and a 3 s one-shot, advancing 6 s from zero fires at 2, 3, 4 and 6 s.
    for (;;) {
        m_state->entries.removeIf([](const std::shared_ptr<Entry> &entry) { return !entry->alive; });
        std::shared_ptr<Entry> next;
        for (const auto &entry : std::as_const(m_state->entries)) {
            // The strict comparison between due times lets the earlier entry in the list win a
            // tie.
            if (entry->due <= until && (!next || entry->due < next->due))
                next = entry;
        }
        if (!next)
            break;
        // Time is set before the callback runs, so now() and timers made inside it count from the
        // due moment, not from the end of the advance.
        m_state->now = next->due;
        if (next->period.count() > 0)
            next->due += next->period;
        else
            next->alive = false;
        const auto fire = next->fire; // the timer may go while it fires
        fire();
    }
    m_state->now = until;
}

QList<std::chrono::milliseconds> ManualClock::repeatingPeriods() const
{
    QList<std::chrono::milliseconds> periods;
    for (const auto &entry : std::as_const(m_state->entries)) {
        // Cancelled entries may still be in the list, hence the check.
        if (entry->alive && entry->period.count() > 0)
            periods.append(entry->period);
    }
    return periods;
}

std::chrono::milliseconds ManualClock::onceDue() const
{
    for (const auto &entry : std::as_const(m_state->entries)) {
        if (entry->alive && entry->period.count() == 0)
            return entry->due;
    }
    return std::chrono::milliseconds(-1);
}

void setDiscoveryPreference(const QString &key, const QJsonValue &value)
{
    UserDefaults::standard().setValue(key, value);
}

void clearDiscoveryPreferences()
{
    for (const QString &key : discoveryKeys)
        UserDefaults::standard().remove(key);
}

DiscoveryRig::DiscoveryRig(const QStringList &roots, int depth, GitService *git)
    : service(realGit())
{
    setGitIdentity();
    // Removes values left by earlier tests, so the keys not set below start out absent.
    clearDiscoveryPreferences();
    QStringList paths;
    for (const QString &root : roots)
        paths << tree.path(root);
    if (paths.isEmpty())
        paths << tree.path(QStringLiteral("no-roots"));
    // Roots are stored as one string, one path per line.
    setDiscoveryPreference(QStringLiteral("repoDiscoveryRoots"), paths.join(QLatin1Char('\n')));
    setDiscoveryPreference(QStringLiteral("repoDiscoveryDepth"), depth);
    tree.makeDir(QStringLiteral("support"));
    restart(git);
}

DiscoveryRig::~DiscoveryRig()
{
    discovery.reset();
    clearDiscoveryPreferences();
}

void DiscoveryRig::restart(GitService *git)
{
    // A null argument keeps the service given earlier, which the rig does not own; with none ever
    // given, the rig's own service is used.
    if (git)
        m_git = git;
    if (discovery)
        discovery->flush();
    // The old discovery goes before the new one opens the same files. Its clock goes with it, so
    // elapsed time restarts at zero and older clock pointers are invalid.
    discovery.reset();
    auto manual = std::make_unique<ManualClock>();
    clock = manual.get();
    discovery = std::make_unique<RepoDiscovery>(m_git ? *m_git : service, PreferencesStore::shared(), files(),
                                                std::move(manual));
}

QStringList DiscoveryRig::listed() const
{
    QStringList names;
    for (const DiscoveredRepo &repo : discovery->repos())
        names << QDir(tree.root()).relativeFilePath(RepoFolderURL::pathOf(repo.root));
    return names;
}

const DiscoveredRepo *DiscoveryRig::row(const QString &relative) const
{
    // Builds the URL as folder() does, so the match is on the whole root; an unlisted folder gives
    // null.
    const QUrl url = folder(relative);
    for (const DiscoveredRepo &repo : discovery->repos()) {
        if (repo.root == url)
            return &repo;
    }
    return nullptr;
}

QUrl DiscoveryRig::folder(const QString &relative) const
{
    return RepoFolderURL::fromPath(tree.path(relative));
}

} // namespace PelkTest
