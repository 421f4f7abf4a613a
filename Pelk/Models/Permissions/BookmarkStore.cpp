/*
 * Keeps the user's folder grants in memory and mirrors them to the user defaults. The bookmarks
 * hold a record per path, the granted paths repeat its keys for lookup and for views, and the
 * stale paths mark those whose folder has changed identity. Construction loads the saved
 * dictionary and then checks it for staleness. A request goes through the folder chooser to
 * store(), which takes the chosen folder's identity, updates the sets with their signals and
 * writes the dictionary back; revoking follows the same path in reverse.
 */
#include "BookmarkStore.h"

#include "Models/AppState/LocalURL.h"

#include "Models/Navigation/StandardLocation.h"
#include "Platform/FileNameCodec.h"
#include "Platform/Paths.h"
#include "Platform/StoredPath.h"
#include "Platform/UserDefaults.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>

#include <sys/stat.h>

namespace Pelk {

namespace {

// Cleaning makes spellings of a folder share one key: "/home/u/Docs/" and "/home/u/./Docs" both
// become "/home/u/Docs". It works on the text alone, so symbolic links are not resolved.
QString standardizedPath(const QUrl &url)
{
    return QDir::cleanPath(url.isLocalFile() ? FileNameCodec::localPath(url) : url.path());
}

// A grant record: the folder's path and identity, as compact JSON.
std::optional<QByteArray> makeRecord(const QString &path)
{
    // stat() follows symbolic links, so a link to a folder is recorded with the identity of its
    // target. A missing path or a plain file gives no record.
    struct stat st {};
    if (::stat(FileNameCodec::encode(path).constData(), &st) != 0 || !S_ISDIR(st.st_mode))
        return std::nullopt;
    // Device and inode are written as decimal text because a JSON number read as a double is exact
    // only up to 2^53, while these can use 64 bits.
    const QJsonObject record{{QStringLiteral("path"), StoredPath::text(path)},
                             {QStringLiteral("device"), QString::number(quint64(st.st_dev))},
                             {QStringLiteral("inode"), QString::number(quint64(st.st_ino))}};
    return QJsonDocument(record).toJson(QJsonDocument::Compact);
}

// Stale means something is at the path but with another identity; failed means the record gives no
// path or nothing could be examined there.
enum class Resolution { resolved, stale, failed };

Resolution resolve(const QByteArray &data)
{
    // Malformed JSON raises no error here: it gives an empty object, whose missing values read as
    // empty text.
    const QJsonObject record = QJsonDocument::fromJson(data).object();
    const QString path = StoredPath::path(record.value(QStringLiteral("path")).toString());
    struct stat st {};
    if (path.isEmpty() || ::stat(FileNameCodec::encode(path).constData(), &st) != 0)
        return Resolution::failed;
    // Both numbers must match, since an inode number is unique only within its device.
    const bool same = record.value(QStringLiteral("device")).toString() == QString::number(quint64(st.st_dev))
        && record.value(QStringLiteral("inode")).toString() == QString::number(quint64(st.st_ino));
    return same ? Resolution::resolved : Resolution::stale;
}

} // namespace

QString BookmarkStore::userDefaultsKey()
{
    return QStringLiteral("ai.pelk.bookmarks.v1");
}

QList<BookmarkStore::ProtectedFolder> BookmarkStore::commonProtected()
{
    const QString home = QDir::cleanPath(Paths::homeDir());
    const auto folder = [&home](const char *name, const char *symbol) {
        return ProtectedFolder{QString::fromLatin1(name), FileNameCodec::fileUrl(home + QLatin1Char('/') + QLatin1String(name)),
                               QString::fromLatin1(symbol)};
    };
    // The desktop keeps films in its videos folder (XDG_VIDEOS_DIR, "Videos" unless the user
    // named another); a setting that points it at the home folder itself means it has none.
    QString videos = QDir::cleanPath(QStandardPaths::writableLocation(QStandardPaths::MoviesLocation));
    // The added slash keeps a sibling such as "/home/u2/Films" from passing as inside "/home/u".
    // With that home, "/home/u/Media/Films" is kept, while "/mnt/films" falls back to
    // "/home/u/Videos".
    if (videos.isEmpty() || videos == home || !videos.startsWith(home + QLatin1Char('/')))
        videos = home + QStringLiteral("/Videos");
    const ProtectedFolder films{QFileInfo(videos).fileName(), FileNameCodec::fileUrl(videos), QStringLiteral("film")};
    return {folder("Desktop", "menubar.dock.rectangle"), folder("Documents", "doc.text"),
            folder("Downloads", "arrow.down.circle"),    folder("Pictures", "photo"),
            films,                                       folder("Music", "music.note")};
}

BookmarkStore::BookmarkStore(FolderChooserFunction chooser, QObject *parent) : QObject(parent), m_chooser(std::move(chooser))
{
    const QJsonValue stored = UserDefaults::standard().value(userDefaultsKey());
    if (stored.isObject()) {
        const QJsonObject object = stored.toObject();
        // One value that is not text rejects the whole dictionary, whereas text that is not valid
        // Base64 skips just its own entry below.
        const bool allText = std::all_of(object.begin(), object.end(), [](const QJsonValue &v) { return v.isString(); });
        if (allText) {
            for (auto it = object.begin(); it != object.end(); ++it) {
                const auto decoded = QByteArray::fromBase64Encoding(it.value().toString().toLatin1(),
                                                                    QByteArray::AbortOnBase64DecodingErrors);
                if (!decoded)
                    continue;
                const QString path = StoredPath::path(it.key());
                m_bookmarks.insert(path, *decoded);
                m_grantedPaths.insert(path);
            }
        }
    }
    // Must follow the loading loop, as it examines the loaded records. Nothing can be connected to
    // the new object yet, so its owner reads the first stale set through stalePaths().
    refreshStaleBookmarks();
}

bool BookmarkStore::hasAccess(const QUrl &url) const
{
    const QString path = standardizedPath(url);
    const QString applications = FileNameCodec::localPath(*StandardLocations::url(StandardLocation::applications));
    if (path == QLatin1String("/") || LocalURL::isSameOrInside(path, applications))
        return true;
    // A grant covers its folder and everything below it, the root folder included.
    for (const QString &granted : m_grantedPaths) {
        if (LocalURL::isSameOrInside(path, granted))
            return true;
    }
    return false;
}

// The stale check compares the exact path: with a stale grant on "/a", asking for "/a" shows the
// chooser, but asking for "/a/b" returns true at once.
bool BookmarkStore::requestAccess(const QUrl &url, const QString &prompt)
{
    // A stale grant still covers its folder, yet asking again is how it is renewed.
    if (hasAccess(url) && !m_stalePaths.contains(standardizedPath(url)))
        return true;
    const QString name = FileNameCodec::display(QFileInfo(standardizedPath(url)).fileName());
    const QString message = prompt.isEmpty() ? QStringLiteral("Grant Pelk access to ") + name : prompt;
    const std::optional<QUrl> chosen = m_chooser ? m_chooser(url, message, QStringLiteral("Grant Access")) : std::nullopt;
    return chosen && store(*chosen);
}

bool BookmarkStore::store(const QUrl &url)
{
    const QString path = standardizedPath(url);
    // The record is made before anything changes, so a folder that cannot be examined leaves the
    // sets and the saved form as they were.
    const std::optional<QByteArray> record = makeRecord(path);
    if (!record)
        return false;
    // Granting a folder again replaces its record with the present identity, which is what renews
    // a stale grant.
    m_bookmarks.insert(path, *record);
    if (!m_grantedPaths.contains(path)) {
        m_grantedPaths.insert(path);
        Q_EMIT grantedPathsChanged();
    }
    if (m_stalePaths.contains(path)) {
        // The change is made on a copy because setStalePaths() compares with the current set;
        // editing the member directly would make the two equal and lose the signal.
        QSet<QString> stale = m_stalePaths;
        stale.remove(path);
        setStalePaths(stale);
    }
    writeStoredForm();
    return true;
}

// The path must be spelled as in grantedPaths(), since it is not cleaned here. An unknown path
// emits nothing.
void BookmarkStore::revoke(const QString &path)
{
    m_bookmarks.remove(path);
    if (m_grantedPaths.remove(path))
        Q_EMIT grantedPathsChanged();
    QSet<QString> stale = m_stalePaths;
    stale.remove(path);
    setStalePaths(stale);
    writeStoredForm();
}

void BookmarkStore::revokeAll()
{
    m_bookmarks.clear();
    if (!m_grantedPaths.isEmpty()) {
        m_grantedPaths.clear();
        Q_EMIT grantedPathsChanged();
    }
    // Saving afterwards leaves an empty dictionary under the key; the key itself is not removed.
    setStalePaths({});
    writeStoredForm();
}

// The set is built anew each time, so a folder whose recorded identity is back loses its mark. A
// failed check, as for a drive that is not mounted, adds no mark and keeps the grant.
void BookmarkStore::refreshStaleBookmarks()
{
    QSet<QString> stale;
    for (auto it = m_bookmarks.constBegin(); it != m_bookmarks.constEnd(); ++it) {
        if (resolve(it.value()) == Resolution::stale)
            stale.insert(it.key());
    }
    setStalePaths(stale);
}

void BookmarkStore::setFolderChooser(FolderChooserFunction chooser)
{
    m_chooser = std::move(chooser);
}

void BookmarkStore::writeStoredForm()
{
    // The whole dictionary is rewritten from the bookmarks, stale ones included, in the form the
    // constructor reads.
    QJsonObject object;
    for (auto it = m_bookmarks.constBegin(); it != m_bookmarks.constEnd(); ++it)
        object.insert(StoredPath::text(it.key()), QString::fromLatin1(it.value().toBase64()));
    UserDefaults::standard().setValue(userDefaultsKey(), object);
}

void BookmarkStore::setStalePaths(const QSet<QString> &paths)
{
    if (m_stalePaths == paths)
        return;
    m_stalePaths = paths;
    Q_EMIT stalePathsChanged();
}

} // namespace Pelk
