#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <QUrl>

namespace Pelk {

class PreferencesStore;
class UserDefaults;

// The folders recently opened from the launcher, newest first, without duplicates (main
// thread); the launcher ranks them and the tray menu lists them. Kept in the user default
// "recentPaths" as the paths (as StoredPath writes them) joined with ",", and capped by the
// "recentPathsLimit" preference.
//
// The store follows the stored value: when something else changes or removes it (the
// settings pane's "Clear Recent Paths"), the list becomes what is stored, so a cleared list
// stays cleared. A path holding "," cannot be stored in that form: it stays in the list for
// this run and is left out of the stored text.
class RecentPathsStore : public QObject
{
    Q_OBJECT
public:
    static constexpr char16_t key[] = u"recentPaths";

    // Reads the stored list.
    RecentPathsStore(UserDefaults &defaults, PreferencesStore &preferences, QObject *parent = nullptr);

    // For views and the shell; defined with the application's services.
    static RecentPathsStore &shared();

    const QList<QUrl> &paths() const { return m_paths; }
    // Puts the folder, with "." and ".." resolved (links are not), at the front.
    void record(const QUrl &url);
    // Replaces the whole list (capped) and stores it.
    void setPaths(const QList<QUrl> &paths);

    static QUrl standardised(const QUrl &url);
    // The stored text's entries: split at ",", empty pieces dropped.
    static QList<QUrl> decode(const QString &stored);

Q_SIGNALS:
    void pathsChanged();

private:
    int limit() const;
    bool adopt(QList<QUrl> paths); // capped; false when unchanged
    void apply(QList<QUrl> paths); // adopt, then store
    void load();
    void persist();

    UserDefaults &m_defaults;
    PreferencesStore &m_preferences;
    QList<QUrl> m_paths;
    QString m_written; // the text this store last stored, so its own change is not read back
};

} // namespace Pelk
