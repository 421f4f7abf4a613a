#pragma once

#include "Git/Discovery/RepoScanner.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QUrl>

#include <chrono>
#include <optional>

namespace Pelk {

class PreferencesStore;

// The five repository-discovery preferences as discovery reads them, each time it needs them
// (nothing is cached): the settings pane edits the same keys.
//   roots:   one folder per line, trimmed of blanks and tabs, "~" expanded; blank lines and
//            relative paths dropped; none left (or absent): the home folder.
//   skip:    one name per line, trimmed, blank lines dropped; absent or "": the default names;
//            a text of blank lines only: nothing skipped.
//   depth:   absent or 0: 3; else clamped to 1 through 6.
//   rescan:  absent: 1800 s; 0 ("Off") or negative: no rescan timer.
//   status:  absent or 0: 60 s; negative: no status timer.
namespace RepoDiscoverySettings {

constexpr int defaultDepth = 3;
constexpr int minimumDepth = 1;
constexpr int maximumDepth = 6;
constexpr std::chrono::seconds defaultStatusPeriod{60};

QList<QUrl> parseRoots(const QString &text);
QSet<QString> parseSkipList(const QString &text);
int depthFor(qint64 stored);
std::optional<std::chrono::seconds> rescanPeriodFor(qint64 stored);
std::optional<std::chrono::seconds> statusPeriodFor(qint64 stored);

QList<QUrl> roots(const PreferencesStore &preferences);
// The walk over the roots with the stored depth and skip names.
RepoDiscoveryConfig config(const PreferencesStore &preferences);
std::optional<std::chrono::seconds> rescanPeriod(const PreferencesStore &preferences);
std::optional<std::chrono::seconds> statusPeriod(const PreferencesStore &preferences);

} // namespace RepoDiscoverySettings

} // namespace Pelk
