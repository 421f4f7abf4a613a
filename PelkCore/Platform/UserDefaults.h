#pragma once

#include "JsonStoreWriter.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QMutex>
#include <QObject>
#include <QStringList>

#include <functional>

namespace Pelk {

// The typed user-defaults store: one JSON file per suite under ~/.config/Pelk/ ("<suite>.json",
// pretty, keys sorted), keys exactly as named, an absent key reads as the caller's default.
// Thread-safe; each change is announced with changed(key), emitted on the thread that made it,
// and written soon (atomically) by the suite's JsonStoreWriter, off the caller's thread; a
// write that fails (a read-only or full disk) is told to the windows (StoreNotices), and the
// values stay in effect for the session. A file that cannot be read is kept aside (NAME.bad)
// before the first change is written over it. Typed getters convert as the platform's
// defaults do (a number for a flag, a numeric text for a number); anything else reads as the
// default.
class UserDefaults : public QObject
{
    Q_OBJECT
public:
    ~UserDefaults() override;
    static UserDefaults &standard();                   // suite "com.morvid.pelk"
    static UserDefaults &suite(const QString &name);   // e.g. "com.morvid.pelk.shortcuts"

    const QString &suiteName() const { return m_suiteName; }
    QString filePath() const;

    bool contains(const QString &key) const;
    QJsonValue value(const QString &key) const; // Undefined when absent
    QStringList keys() const;

    bool boolValue(const QString &key, bool defaultValue = false) const;
    int intValue(const QString &key, int defaultValue = 0) const;
    double doubleValue(const QString &key, double defaultValue = 0) const;
    QString stringValue(const QString &key, const QString &defaultValue = {}) const;
    QStringList stringListValue(const QString &key, const QStringList &defaultValue = {}) const;

    void setValue(const QString &key, const QJsonValue &value); // no signal when unchanged
    void setBool(const QString &key, bool value) { setValue(key, value); }
    void setInt(const QString &key, int value) { setValue(key, value); }
    void setDouble(const QString &key, double value) { setValue(key, value); }
    void setString(const QString &key, const QString &value) { setValue(key, value); }
    void setStringList(const QString &key, const QStringList &value);
    void remove(const QString &key);

    // Calls fn (on context's thread) whenever key changes.
    QMetaObject::Connection observe(const QString &key, QObject *context, std::function<void()> fn);

    // "Settings couldn’t be saved." followed by the write's own sentence.
    static QString saveFailureMessage(const QString &reason);

    // Forgets every key and re-reads the file (after pending writes); for tests that reset the environment.
    void reload();

    // Waits until every change made so far is on disk: for shutdown and tests only. Writes
    // happen on the writer's queue so that setting a value never waits for the disk; the
    // services flush every suite at exit.
    void flush();

Q_SIGNALS:
    void changed(const QString &key);

private:
    friend class PlatformServices; // owns the suites
    explicit UserDefaults(QString suiteName);
    void loadLocked();
    void saveLocked();

    QString m_suiteName;
    JsonStoreWriter m_writer;
    mutable QMutex m_mutex;
    QJsonObject m_values;
};

} // namespace Pelk
