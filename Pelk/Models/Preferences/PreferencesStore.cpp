/*
 * Turns the preference table into working getters, setters, defaults and change signals over the
 * user defaults. A read takes the stored JSON value, converts paths from their stored form and
 * lets the codec for the type accept it or fall back to the default; a write runs the same steps
 * backwards. Setters emit nothing themselves: the change signal of the user defaults reaches
 * announce(), which looks up the key and emits the matching property signal. No value is cached in
 * the store.
 */
#include "PreferencesStore.h"


#include "Platform/JsonFile.h"
#include "Platform/StoredPath.h"
#include "Platform/UserDefaults.h"

#include <QHash>
#include <QSet>

namespace Pelk {

namespace {

// How each kind of preference is kept in the user defaults. A value of another kind reads as
// the default, as does a choice text that is none of the raw values.
template<typename T>
struct PreferenceCodec;

// Only a JSON boolean is accepted: a stored 1 or "true" gives the default.
template<>
struct PreferenceCodec<bool>
{
    static bool read(const QJsonValue &v, bool fallback) { return v.isBool() ? v.toBool() : fallback; }
    static QJsonValue write(bool value) { return value; }
};

template<>
struct PreferenceCodec<qint64>
{
    static qint64 read(const QJsonValue &v, qint64 fallback)
    {
        // No range is checked here, so limits on counts, levels and intervals are up to the code
        // that uses them.
        return JsonFile::wholeNumber(v).value_or(fallback);
    }
    static QJsonValue write(qint64 value) { return value; }
};

template<>
struct PreferenceCodec<double>
{
    // JSON has one number type, so a stored 1 is accepted and reads as 1.0.
    static double read(const QJsonValue &v, double fallback) { return v.isDouble() ? v.toDouble() : fallback; }
    static QJsonValue write(double value) { return value; }
};

template<>
struct PreferenceCodec<QString>
{
    // Empty text is still text: a list the user has cleared stays empty and does not return to its
    // default.
    static QString read(const QJsonValue &v, const QString &fallback) { return v.isString() ? v.toString() : fallback; }
    static QJsonValue write(const QString &value) { return value; }
};

// One codec serves every choice type. The primary template has no body, so a table row with a type
// that no codec covers fails to compile.
template<typename T>
    requires ChoiceEnum<T>
struct PreferenceCodec<T>
{
    static T read(const QJsonValue &v, T fallback)
    {
        if (!v.isString())
            return fallback;
        return fromRawValue<T>(v.toString()).value_or(fallback);
    }
    static QJsonValue write(T value) { return rawValue(value); }
};

// The preferences that name a folder or a program, and the one that names folders a line: a
// path in them is kept as StoredPath writes it, so a name that is not UTF-8 keeps its bytes.
enum class PathShape { none, path, lines };

// Looked up by the stored key, not the property name. A new preference that holds a path needs a
// row here, or its text is kept without conversion.
PathShape pathShape(const QString &key)
{
    static const QHash<QString, PathShape> shapes{
        {QStringLiteral("launchFolderCustomPath"), PathShape::path},
        {QStringLiteral("editorCustomPath"), PathShape::path},
        {QStringLiteral("terminalCustomPath"), PathShape::path},
        {QStringLiteral("mergeToolCustomPath"), PathShape::path},
        {QStringLiteral("imageViewerCustomPath"), PathShape::path},
        {QStringLiteral("templatesFolderPath"), PathShape::path},
        {QStringLiteral("repoDiscoveryRoots"), PathShape::lines},
    };
    return shapes.value(key, PathShape::none);
}

QString eachLine(const QString &text, QString (*convert)(const QString &))
{
    // Empty parts are kept by the split, so the line structure survives the round trip:
    // "~/\n\n/srv" gives three parts, the middle one empty.
    QStringList lines = text.split(QLatin1Char('\n'));
    for (QString &line : lines)
        line = convert(line);
    return lines.join(QLatin1Char('\n'));
}

// The value as the store keeps it (toStored) and back (fromStored); other values pass as they are.
QJsonValue pathsConverted(const QString &key, const QJsonValue &value, QString (*convert)(const QString &))
{
    const PathShape shape = pathShape(key);
    // A value that is not text passes unchanged, leaving the codec to reject it and supply the
    // default.
    if (shape == PathShape::none || !value.isString())
        return value;
    return shape == PathShape::path ? convert(value.toString()) : eachLine(value.toString(), convert);
}

QJsonValue toStored(const QString &key, const QJsonValue &value)
{
    return pathsConverted(key, value, &StoredPath::text);
}

QJsonValue fromStored(const QString &key, const QJsonValue &value)
{
    return pathsConverted(key, value, &StoredPath::path);
}

using Announcer = void (PreferencesStore::*)();

// Maps stored keys to signals, which matters where the names differ: "showHidden" leads to
// showHiddenFilesChanged. Built once, on first use.
const QHash<QString, Announcer> &announcers()
{
#define PELK_PREF_ANNOUNCER(name, setter, key, Type, def) {QStringLiteral(key), &PreferencesStore::name##Changed},
    static const QHash<QString, Announcer> table = {PELK_PREFERENCES(PELK_PREF_ANNOUNCER)};
#undef PELK_PREF_ANNOUNCER
    return table;
}

} // namespace

PreferencesStore::PreferencesStore(QObject *parent) : QObject(parent), m_defaults(UserDefaults::standard())
{
    // Listening to the user defaults instead of emitting in the setters is what lets a key written
    // elsewhere announce its property too.
    connect(&m_defaults, &UserDefaults::changed, this, &PreferencesStore::announce);
}

// The word name is a macro parameter, so the local variable takes the property's name as well: in
// density() it is a QString called density holding "density", hiding the method within the body.
#define PELK_PREF_DEFINE(name, setter, key, Type, def)                                             \
    Type PreferencesStore::name() const                                                            \
    {                                                                                              \
        const QString name = QStringLiteral(key);                                                  \
        return PreferenceCodec<Type>::read(fromStored(name, m_defaults.value(name)), def);         \
    }                                                                                              \
    void PreferencesStore::setter(const Type &value)                                               \
    {                                                                                              \
        const QString name = QStringLiteral(key);                                                  \
        m_defaults.setValue(name, toStored(name, PreferenceCodec<Type>::write(value)));            \
    }
PELK_PREFERENCES(PELK_PREF_DEFINE)
#define PELK_PREF_DEFINE_DEFAULT(name, setter, key, Type, def)                                     \
    Type PreferencesStore::name##Default()                                                         \
    {                                                                                              \
        return def;                                                                                \
    }
PELK_PREFERENCES(PELK_PREF_DEFINE_DEFAULT)
#undef PELK_PREF_DEFINE_DEFAULT
#undef PELK_PREF_DEFINE

QStringList PreferencesStore::keys()
{
#define PELK_PREF_KEY(name, setter, key, Type, def) QStringLiteral(key),
    // Each expansion ends in a comma; the last one is allowed in a braced list.
    return {PELK_PREFERENCES(PELK_PREF_KEY)};
#undef PELK_PREF_KEY
}

void PreferencesStore::resetAll()
{
    // Where the terminal opens, the update feed and the discovery switches are the user's
    // set-up rather than a look or a habit: a reset leaves them as they are.
    static const QSet<QString> kept{QStringLiteral("terminal.openInExternalApp"), QStringLiteral("updateFeedURL"),
                                    QStringLiteral("discoverAWSProfiles"), QStringLiteral("discoverSSHHosts")};
// Defaults are written through the setters, not restored by removing keys. After a reset the keys
// are present, so a default later changed in the table does not reach them.
#define PELK_PREF_RESET(name, setter, key, Type, def)                                                              \
    if (!kept.contains(QStringLiteral(key)))                                                                        \
        setter(def);
    PELK_PREFERENCES(PELK_PREF_RESET)
#undef PELK_PREF_RESET
}

void PreferencesStore::clearRecentPaths()
{
    // This key is not in the preference table, so resetAll() leaves it alone and removing it emits
    // no property signal. The same holds for the three keys cleared below.
    m_defaults.remove(QStringLiteral("recentPaths"));
}

void PreferencesStore::clearCommandPaletteHistory()
{
    m_defaults.remove(QStringLiteral("commandPaletteHistory"));
}

void PreferencesStore::clearSearchHistory()
{
    m_defaults.remove(QStringLiteral("searchHistory"));
}

void PreferencesStore::clearFilesystemCache()
{
    m_defaults.remove(QStringLiteral("fsCache"));
}

void PreferencesStore::announce(const QString &key)
{
    // The user defaults also hold keys that are not preferences, such as the folder grants; those
    // find no entry and are ignored.
    const auto it = announcers().constFind(key);
    if (it != announcers().constEnd())
        (this->*(*it))();
}

} // namespace Pelk
