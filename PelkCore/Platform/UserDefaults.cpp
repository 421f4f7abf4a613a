/*
 * Keeps each suite's settings as one JSON object in memory, with a writer that loads and saves the
 * matching file. The getters copy a value out under the mutex and convert the copy, so no
 * conversion runs while the lock is held. The setters update the object and queue a save in one
 * locked step, then release the lock before emitting changed(key). Methods ending in Locked expect
 * the caller to hold the mutex already. Reloading swaps the object for the file's content and
 * announces the keys that differ.
 */
#include "UserDefaults.h"

#include "Logging.h"
#include "Paths.h"
#include "PlatformServices.h"
#include "StoreNotices.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QMutexLocker>
#include <QThread>

#include <limits>
#include <map>
#include <set>

namespace Pelk {

namespace {

// A suite name becomes a file name: keep it one plain component.
QString fileNameFor(QString suiteName)
{
    suiteName.replace(QLatin1Char('/'), QLatin1Char('_'));
    // The leading underscore keeps the name from being empty, hidden or a relative directory: ".x"
    // becomes "_.x.json".
    if (suiteName.isEmpty() || suiteName.startsWith(QLatin1Char('.')))
        suiteName.prepend(QLatin1Char('_'));
    return suiteName + QStringLiteral(".json");
}

// Case and surrounding spaces don't matter, so " YES " is true. Other text, "2" or "on" for
// instance, gives nullopt, which lets the caller fall back to its own default.
std::optional<bool> flagFromText(const QString &text)
{
    const QString lower = text.trimmed().toLower();
    if (lower == QLatin1String("true") || lower == QLatin1String("yes") || lower == QLatin1String("1"))
        return true;
    if (lower == QLatin1String("false") || lower == QLatin1String("no") || lower == QLatin1String("0"))
        return false;
    return std::nullopt;
}

} // namespace

UserDefaults &UserDefaults::standard()
{
    return suite(QStringLiteral("com.morvid.pelk"));
}

UserDefaults &UserDefaults::suite(const QString &name)
{
    return PlatformServices::current().userDefaults(name);
}

// filePath() reads m_suiteName while m_writer is being initialized, so m_suiteName must stay
// declared before m_writer in the class.
UserDefaults::UserDefaults(QString suiteName)
    : m_suiteName(std::move(suiteName)), m_writer(filePath(), lcSettings)
{
    m_writer.setFailureNotice([](const QString &reason) { StoreNotices::post(saveFailureMessage(reason)); });
    QMutexLocker locker(&m_mutex);
    loadLocked();
}

QString UserDefaults::saveFailureMessage(const QString &reason)
{
    return QStringLiteral("Settings couldn\u2019t be saved. ") + reason;
}

UserDefaults::~UserDefaults() = default;

QString UserDefaults::filePath() const
{
    return Paths::configDir() + QLatin1Char('/') + fileNameFor(m_suiteName);
}

void UserDefaults::loadLocked()
{
    const std::optional<QJsonDocument> document = m_writer.load();
    if (document && document->isObject()) {
        m_values = document->object();
        return;
    }
    // The suite starts empty both when nothing was loaded and when the JSON root isn't an object,
    // an array for example. Only the second case marks the file unusable.
    m_values = QJsonObject();
    if (document)
        m_writer.markUnusable();
}

void UserDefaults::saveLocked()
{
    // The value stays in effect for this session when the write fails; the next change tries
    // again with every value.
    m_writer.saveLater(m_values);
}

void UserDefaults::flush()
{
    m_writer.flush();
}

bool UserDefaults::contains(const QString &key) const
{
    QMutexLocker locker(&m_mutex);
    return m_values.contains(key);
}

QJsonValue UserDefaults::value(const QString &key) const
{
    QMutexLocker locker(&m_mutex);
    return m_values.value(key);
}

QStringList UserDefaults::keys() const
{
    QMutexLocker locker(&m_mutex);
    return m_values.keys();
}

bool UserDefaults::boolValue(const QString &key, bool defaultValue) const
{
    const QJsonValue stored = value(key);
    if (stored.isBool())
        return stored.toBool();
    // Any nonzero number counts as true, so a stored 2 is true while the text "2" reads as the
    // default.
    if (stored.isDouble())
        return stored.toDouble() != 0;
    if (stored.isString())
        return flagFromText(stored.toString()).value_or(defaultValue);
    return defaultValue;
}

int UserDefaults::intValue(const QString &key, int defaultValue) const
{
    const QJsonValue stored = value(key);
    double number = 0;
    if (stored.isDouble()) {
        number = stored.toDouble();
    } else if (stored.isBool()) {
        return stored.toBool() ? 1 : 0;
    } else if (stored.isString()) {
        bool ok = false;
        number = stored.toString().trimmed().toDouble(&ok);
        if (!ok)
            return defaultValue;
    } else {
        return defaultValue;
    }
    // Written as a negated range test so that NaN, which fails every comparison, also gives the
    // default. The cast below is undefined for values outside int; inside the range it drops the
    // fraction, 2.9 giving 2 and -2.9 giving -2.
    if (!(number >= std::numeric_limits<int>::min() && number <= std::numeric_limits<int>::max()))
        return defaultValue;
    return static_cast<int>(number);
}

double UserDefaults::doubleValue(const QString &key, double defaultValue) const
{
    const QJsonValue stored = value(key);
    if (stored.isDouble())
        return stored.toDouble();
    if (stored.isBool())
        return stored.toBool() ? 1 : 0;
    if (stored.isString()) {
        bool ok = false;
        const double number = stored.toString().trimmed().toDouble(&ok);
        return ok ? number : defaultValue;
    }
    return defaultValue;
}

QString UserDefaults::stringValue(const QString &key, const QString &defaultValue) const
{
    const QJsonValue stored = value(key);
    if (stored.isString())
        return stored.toString();
    if (stored.isDouble())
        return QString::fromUtf8(JsonFile::serialize(stored));
    return defaultValue;
}

QStringList UserDefaults::stringListValue(const QString &key, const QStringList &defaultValue) const
{
    const QJsonValue stored = value(key);
    if (!stored.isArray())
        return defaultValue;
    QStringList list;
    for (const QJsonValue &item : stored.toArray()) {
        // One item that isn't a string rejects the whole list: ["a", 1] gives the default, not
        // ["a"]. A stored empty array gives an empty list.
        if (!item.isString())
            return defaultValue;
        list.append(item.toString());
    }
    return list;
}

void UserDefaults::setValue(const QString &key, const QJsonValue &value)
{
    if (value.isUndefined()) {
        remove(key);
        return;
    }
    {
        QMutexLocker locker(&m_mutex);
        const auto found = m_values.constFind(key);
        if (found != m_values.constEnd() && found.value() == value)
            return;
        m_values.insert(key, value);
        saveLocked();
    }
    // Emitted after the lock is released: a directly connected slot may read or set values here,
    // and the mutex isn't recursive.
    Q_EMIT changed(key);
}

void UserDefaults::setStringList(const QString &key, const QStringList &value)
{
    setValue(key, QJsonArray::fromStringList(value));
}

void UserDefaults::remove(const QString &key)
{
    {
        QMutexLocker locker(&m_mutex);
        if (!m_values.contains(key))
            return;
        m_values.remove(key);
        saveLocked();
    }
    Q_EMIT changed(key);
}

QMetaObject::Connection UserDefaults::observe(const QString &key, QObject *context, std::function<void()> fn)
{
    // Passing context ends the connection when that object is destroyed. If it lives on another
    // thread the call is queued, so fn may find a newer value than the one that triggered it.
    return connect(this, &UserDefaults::changed, context, [key, fn = std::move(fn)](const QString &changedKey) {
        if (changedKey == key)
            fn();
    });
}

void UserDefaults::reload()
{
    QJsonObject before;
    QJsonObject after;
    {
        // Under the lock no change can post a write between the flush and the read: the file
        // read is the one every change made so far left.
        QMutexLocker locker(&m_mutex);
        m_writer.flush();
        before = m_values;
        loadLocked();
        after = m_values;
    }
    // The union of both key sets catches additions and removals, since an absent key reads as
    // Undefined. Going from {a:1, b:2} to {b:2, c:3} announces a and c, but not b.
    std::set<QString> keys;
    for (auto it = before.begin(); it != before.end(); ++it)
        keys.insert(it.key());
    for (auto it = after.begin(); it != after.end(); ++it)
        keys.insert(it.key());
    for (const QString &key : keys) {
        if (before.value(key) != after.value(key))
            Q_EMIT changed(key);
    }
}

} // namespace Pelk
