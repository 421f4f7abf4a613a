#pragma once

#include "PreferencesTable.h"

#include <QObject>
#include <QStringList>

namespace Pelk {

class UserDefaults;

#define PELK_PREF_PROPERTY(name, setter, key, Type, def) \
    Q_PROPERTY(Type name READ name WRITE setter NOTIFY name##Changed)
#define PELK_PREF_ACCESSORS(name, setter, key, Type, def) \
    Type name() const;                                   \
    void setter(const Type &value);
#define PELK_PREF_SIGNAL(name, setter, key, Type, def) void name##Changed();
#define PELK_PREF_DEFAULT(name, setter, key, Type, def) static Type name##Default();

// The user's preferences: typed values in the standard user defaults under fixed keys. Reading
// an absent key, or a value of another kind, gives the preference's default; the defaults are
// never registered, so a key stays absent until it is first written. Each property announces
// its change, also when the key is written by code that does not hold the store (the
// hidden-files toggle writes "showHidden" directly). Main thread only.
class PreferencesStore : public QObject
{
    Q_OBJECT
    PELK_PREFERENCES(PELK_PREF_PROPERTY)

public:
    static PreferencesStore &shared();

    explicit PreferencesStore(QObject *parent = nullptr); // writes nothing

    PELK_PREFERENCES(PELK_PREF_ACCESSORS)
    // Each preference's default, as an absent key reads: searchExcludePatternsDefault(), ...
    PELK_PREFERENCES(PELK_PREF_DEFAULT)

    // The keys of every preference, in declaration order.
    static QStringList keys();

    // Writes every preference's default under its key, in declaration order, but for
    // "terminal.openInExternalApp", "updateFeedURL", "discoverAWSProfiles" and
    // "discoverSSHHosts", which keep what they hold.
    void resetAll();

    void clearRecentPaths();          // removes "recentPaths"
    void clearCommandPaletteHistory(); // removes "commandPaletteHistory"
    void clearSearchHistory();        // removes "searchHistory"
    void clearFilesystemCache();      // removes "fsCache"

Q_SIGNALS:
    PELK_PREFERENCES(PELK_PREF_SIGNAL)

private:
    void announce(const QString &key);

    UserDefaults &m_defaults;
};

#undef PELK_PREF_PROPERTY
#undef PELK_PREF_ACCESSORS
#undef PELK_PREF_SIGNAL
#undef PELK_PREF_DEFAULT

} // namespace Pelk
