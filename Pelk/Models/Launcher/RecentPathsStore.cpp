/*
 * Keeps a list of folders in memory in step with its comma-joined text in the user defaults.
 * Changes go through adopt(), which caps the list and signals when it differs; apply() then writes
 * it, while load() does not, so reading a stored value does not write it back. Both directions set
 * m_written, by which the observer tells this store's own write from a foreign one.
 */
#include "RecentPathsStore.h"

#include "Models/Preferences/PreferencesStore.h"
#include "Platform/FileNameCodec.h"
#include "Platform/StoredPath.h"

#include "Platform/UserDefaults.h"

#include <QDir>

namespace Pelk {

namespace {

QString storedKey()
{
    return QString::fromUtf16(RecentPathsStore::key);
}

} // namespace

RecentPathsStore::RecentPathsStore(UserDefaults &defaults, PreferencesStore &preferences, QObject *parent)
    : QObject(parent)
    , m_defaults(defaults)
    , m_preferences(preferences)
{
    load();
    m_defaults.observe(storedKey(), this, [this] {
        // contains() is asked as well because the text alone may not tell a removed key from an
        // empty one.
        if (m_defaults.stringValue(storedKey()) != m_written || !m_defaults.contains(storedKey()))
            load();
    });
    connect(&m_preferences, &PreferencesStore::recentPathsLimitChanged, this, [this] {
        if (m_paths.size() > limit())
            apply(m_paths);
    });
}

QUrl RecentPathsStore::standardised(const QUrl &url)
{
    if (url.isLocalFile())
        return FileNameCodec::fileUrl(QDir::cleanPath(FileNameCodec::localPath(url)));
    return url.adjusted(QUrl::NormalizePathSegments | QUrl::StripTrailingSlash);
}

QList<QUrl> RecentPathsStore::decode(const QString &stored)
{
    QList<QUrl> paths;
    for (const QString &piece : stored.split(QLatin1Char(','), Qt::SkipEmptyParts))
        paths << FileNameCodec::fileUrl(StoredPath::path(piece));
    return paths;
}

int RecentPathsStore::limit() const
{
    // Clamping before the cast keeps the value within int; a preference of -5 gives 0, which
    // empties the list.
    return int(std::clamp<qint64>(m_preferences.recentPathsLimit(), 0, 10000));
}

void RecentPathsStore::record(const QUrl &url)
{
    const QUrl folder = standardised(url);
    QList<QUrl> paths = m_paths;
    // Entries are standardised for the comparison because setPaths() and decode() do not do it:
    // "/srv/a/" must count as "/srv/a".
    paths.removeIf([&folder](const QUrl &entry) { return standardised(entry) == folder; });
    paths.prepend(folder);
    apply(std::move(paths));
}

void RecentPathsStore::setPaths(const QList<QUrl> &paths)
{
    apply(paths);
}

bool RecentPathsStore::adopt(QList<QUrl> paths)
{
    if (paths.size() > limit())
        paths.resize(limit());
    if (paths == m_paths)
        return false;
    m_paths = std::move(paths);
    Q_EMIT pathsChanged();
    return true;
}

void RecentPathsStore::apply(QList<QUrl> paths)
{
    if (adopt(std::move(paths)))
        persist();
}

void RecentPathsStore::load()
{
    m_written = m_defaults.stringValue(storedKey());
    adopt(decode(m_written));
}

void RecentPathsStore::persist()
{
    QStringList stored;
    for (const QUrl &url : std::as_const(m_paths)) {
        const QString path = url.isLocalFile() ? FileNameCodec::localPath(url) : url.path();
        if (!path.contains(QLatin1Char(',')) && !path.isEmpty())
            stored << StoredPath::text(path);
    }
    // Set before the write, since the observer may run inside setString() and compare against it.
    m_written = stored.join(QLatin1Char(','));
    m_defaults.setString(storedKey(), m_written);
}

} // namespace Pelk
