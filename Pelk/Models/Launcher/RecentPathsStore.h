#pragma once

#include <QList>
#include <QObject>
#include <QUrl>

namespace Pelk {

class PreferencesStore;

// The recently visited folders, newest first (main thread). It keeps at most the user's
// "recentPathsLimit" (0 keeps none) and never more than 50; a lower limit drops the oldest at
// once. Clear Recent Paths empties it (clear()), so no later visit brings the cleared folders
// back. The launcher owns when folders are recorded and how they are kept on disk; until it
// lands the list lives for the process only.
class RecentPathsStore : public QObject
{
    Q_OBJECT
public:
    static constexpr int limit = 50;

    explicit RecentPathsStore(QObject *parent = nullptr); // over the shared preferences
    explicit RecentPathsStore(PreferencesStore &preferences, QObject *parent = nullptr);

    static RecentPathsStore &shared();

    const QList<QUrl> &paths() const { return m_paths; }
    // The most folders kept now: the preference, within 0 and 50.
    int capacity() const;
    // Moves url to the front (adding it when new) and drops what lies past the capacity.
    void record(const QUrl &url);
    void setPaths(const QList<QUrl> &paths);
    void clear();

Q_SIGNALS:
    void pathsChanged();

private:
    PreferencesStore &m_preferences;
    QList<QUrl> m_paths;
};

} // namespace Pelk
