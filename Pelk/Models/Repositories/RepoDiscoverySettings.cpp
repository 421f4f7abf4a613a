/*
 * Turns the stored repository-discovery preferences, raw texts and whole numbers, into values that
 * a scan and its timers can use. Each function that takes a PreferencesStore reads the stored
 * value and passes it to a parser that needs no store; config joins three such results into one
 * RepoDiscoveryConfig. Bad input is dropped, clamped or replaced by a fallback rather than
 * reported to the caller as an error.
 */
#include "RepoDiscoverySettings.h"

#include "Platform/TextLists.h"

#include "Git/Discovery/RepoFolderURL.h"
#include "Models/Navigation/PathExpansion.h"
#include "Models/Preferences/PreferencesStore.h"

#include "Platform/Logging.h"

#include <algorithm>
#include <limits>

namespace Pelk::RepoDiscoverySettings {

namespace {

// The text's lines, each trimmed of blanks and tabs, the empty ones dropped.
QStringList lines(const QString &text)
{
    return TextLists::pieces(text, QLatin1Char('\n'));
}

} // namespace

QList<QUrl> parseRoots(const QString &text)
{
    QList<QUrl> roots;
    const QStringList folders = lines(text);
    for (const QString &line : folders) {
        const QString path = PathExpansion::expandTilde(line);
        if (!path.startsWith(QLatin1Char('/'))) {
            qCWarning(lcGit) << "repository root" << line << "is no absolute path; left out";
            continue;
        }
        roots.append(RepoFolderURL::fromPath(path));
    }
    // Runs after the loop, so a text whose lines were all refused falls back just as an empty one
    // does: the lines "src" and "lib" give the home folder alone, while "src" and "/work" give
    // /work alone.
    if (roots.isEmpty())
        roots.append(RepoFolderURL::fromPath(PathExpansion::homeFolder()));
    return roots;
}

QSet<QString> parseSkipList(const QString &text)
{
    // Tested on the raw text, before any trimming: a lone line break passes this test, yields no
    // names and so returns an empty set instead of the defaults.
    if (text.isEmpty())
        return RepoDiscoveryConfig::defaultSkipNames();
    const QStringList names = lines(text);
    return QSet<QString>(names.begin(), names.end());
}

int depthFor(qint64 stored)
{
    if (stored == 0)
        return defaultDepth;
    // With the limits 1 and 6, a stored 9 becomes 6 and -2 becomes 1. The clamp works on 64 bits
    // and comes before the narrowing to int, so a huge number cannot wrap around into the range.
    return int(std::clamp<qint64>(stored, minimumDepth, maximumDepth));
}

namespace {

// A period far beyond any timer's reach is as good as its reach (and never overflows).
std::chrono::seconds period(qint64 stored)
{
    // Sets no lower limit, because both callers turn negative numbers away first.
    return std::chrono::seconds(std::min<qint64>(stored, std::numeric_limits<int>::max()));
}

} // namespace

std::optional<std::chrono::seconds> rescanPeriodFor(qint64 stored)
{
    if (stored <= 0)
        return std::nullopt;
    return period(stored);
}

std::optional<std::chrono::seconds> statusPeriodFor(qint64 stored)
{
    if (stored < 0)
        return std::nullopt;
    // Zero stands for the default here, whereas rescanPeriodFor takes it as off; a stored 90 gives
    // 90 s in both.
    return stored == 0 ? defaultStatusPeriod : period(stored);
}

QList<QUrl> roots(const PreferencesStore &preferences)
{
    return parseRoots(preferences.repoDiscoveryRoots());
}

RepoDiscoveryConfig config(const PreferencesStore &preferences)
{
    return RepoDiscoveryConfig{roots(preferences), depthFor(preferences.repoDiscoveryDepth()),
                               parseSkipList(preferences.repoDiscoverySkipList())};
}

std::optional<std::chrono::seconds> rescanPeriod(const PreferencesStore &preferences)
{
    return rescanPeriodFor(preferences.repoDiscoveryAutoRefreshInterval());
}

std::optional<std::chrono::seconds> statusPeriod(const PreferencesStore &preferences)
{
    return statusPeriodFor(preferences.repoDiscoveryStatusRefreshInterval());
}

} // namespace Pelk::RepoDiscoverySettings
