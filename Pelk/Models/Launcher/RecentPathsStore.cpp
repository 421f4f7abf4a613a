#include "RecentPathsStore.h"

#include "AppServices.h"
#include "Models/Preferences/PreferencesStore.h"

#include <algorithm>

namespace Pelk {

RecentPathsStore::RecentPathsStore(QObject *parent) : RecentPathsStore(PreferencesStore::shared(), parent) {}

RecentPathsStore::RecentPathsStore(PreferencesStore &preferences, QObject *parent)
    : QObject(parent), m_preferences(preferences)
{
    connect(&m_preferences, &PreferencesStore::recentPathsLimitChanged, this, [this] { setPaths(m_paths); });
}

RecentPathsStore &RecentPathsStore::shared()
{
    return AppServices::current().recentPaths();
}

int RecentPathsStore::capacity() const
{
    return int(std::clamp<qint64>(m_preferences.recentPathsLimit(), 0, limit));
}

void RecentPathsStore::record(const QUrl &url)
{
    QList<QUrl> paths = m_paths;
    paths.removeAll(url);
    paths.prepend(url);
    setPaths(paths);
}

void RecentPathsStore::setPaths(const QList<QUrl> &paths)
{
    QList<QUrl> kept = paths.mid(0, capacity());
    if (kept == m_paths)
        return;
    m_paths = kept;
    Q_EMIT pathsChanged();
}

void RecentPathsStore::clear()
{
    setPaths({});
}

} // namespace Pelk
