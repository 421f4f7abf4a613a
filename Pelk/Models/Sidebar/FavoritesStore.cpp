/*
 * Holds the favourites in memory and mirrors the whole list to a JSON file. The constructor fills
 * the list from the file or from the default seed. After that, each change that goes through edits
 * m_favorites and ends in changed(), which queues a write of the full list and then tells the
 * listeners. The writes finish off the main thread, so persist() numbers each one and
 * noteOutcome() waits for it, keeping the result of the highest number seen so far. toJson() and
 * fromJson() are the two halves of the file format and must change together.
 */
#include "FavoritesStore.h"

#include "Models/Navigation/StandardLocation.h"
#include "Platform/FileNameCodec.h"
#include "Platform/Logging.h"
#include "Platform/Paths.h"
#include "Platform/PelkError.h"
#include "Platform/PoolAwaiter.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QPointer>

#include <algorithm>

namespace Pelk {

namespace {

QUrl standardized(const QUrl &url)
{
    // "." and ".." resolved on the text; links stay as they are. A local folder's name keeps
    // its bytes (the file-name codec's form).
    QUrl result = url.adjusted(QUrl::NormalizePathSegments | QUrl::StripTrailingSlash);
    // The codec is used in both directions so that a name whose bytes are not valid text still
    // compares by its bytes. Remote URLs skip this step and keep the form adjusted() gave them.
    if (result.isLocalFile())
        result = FileNameCodec::fileUrl(QDir::cleanPath(FileNameCodec::localPath(result)));
    return result;
}

// As shown: a stray byte of a local name as U+FFFD.
QString lastComponent(const QUrl &url)
{
    if (url.isLocalFile())
        return FileNameCodec::display(FileNameCodec::fileName(url));
    return QUrl(url.adjusted(QUrl::StripTrailingSlash)).fileName();
}

} // namespace

FavoritesStore::FavoritesStore(const QString &storagePath, QObject *parent)
    : QObject(parent), m_file(storagePath, lcSettings)
{
    // Once, as the store is made; every write after goes through the writer alone.
    QDir().mkpath(QFileInfo(storagePath).absolutePath());
    // Nothing comes back both for a missing file and for one that could not be read. The state
    // checked at the end of the constructor tells the two apart.
    const std::optional<QJsonDocument> document = m_file.load();
    if (document) {
        // A document whose top level is not an array is passed on as a null value, which
        // fromJson() refuses, so the wrong shape and a bad entry take the same path. An empty
        // array is accepted: a user who removed every favourite does not get the seed back.
        if (std::optional<QList<Favorite>> loaded = fromJson(document->isArray() ? QJsonValue(document->array())
                                                                                  : QJsonValue())) {
            m_favorites = *loaded;
            return;
        }
        // Must come before any save, because it marks the existing file as one to move aside
        // rather than simply replace. It also means the state is not Missing below, so the seed is
        // not written yet.
        m_file.markUnusable();
    }
    m_favorites = defaultSeed();
    // A file that could not be read stays as it is until the user changes the list.
    if (m_file.state() == JsonStoreFile::State::Missing)
        persist();
}

QString FavoritesStore::defaultPath()
{
    return Paths::dataFile(QStringLiteral("favorites.json"));
}

// Each call makes new ids, so two seeds never compare equal as whole entries. The folders are not
// checked for existence.
QList<Favorite> FavoritesStore::defaultSeed()
{
    const QString home = QDir::homePath();
    auto entry = [](const QString &name, const QString &symbol, const QUrl &url) {
        return Favorite{QUuid::createUuid(), name, symbol, url};
    };
    // Applications is where the go-to places put it on this desktop.
    const QUrl applications = StandardLocations::url(StandardLocation::applications)
                                  .value_or(FileNameCodec::fileUrl(QStringLiteral("/usr/share/applications")));
    return {entry(QStringLiteral("Home"), QStringLiteral("house"), FileNameCodec::fileUrl(home)),
            entry(QStringLiteral("Desktop"), QStringLiteral("menubar.dock.rectangle"),
                  FileNameCodec::fileUrl(home + QStringLiteral("/Desktop"))),
            entry(QStringLiteral("Documents"), QStringLiteral("doc.text"), FileNameCodec::fileUrl(home + QStringLiteral("/Documents"))),
            entry(QStringLiteral("Downloads"), QStringLiteral("arrow.down.circle"),
                  FileNameCodec::fileUrl(home + QStringLiteral("/Downloads"))),
            entry(QStringLiteral("Applications"), QStringLiteral("app.badge"), applications)};
}

// Only the last component counts, in any case: /srv/Music and /home/u/music both look up "music"
// and get "music.note". A name not in the table gets "folder".
QString FavoritesStore::defaultSymbol(const QUrl &folder)
{
    static const QHash<QString, QString> symbols{
        {QStringLiteral("desktop"), QStringLiteral("menubar.dock.rectangle")},
        {QStringLiteral("documents"), QStringLiteral("doc.text")},
        {QStringLiteral("downloads"), QStringLiteral("arrow.down.circle")},
        {QStringLiteral("applications"), QStringLiteral("app.badge")},
        {QStringLiteral("movies"), QStringLiteral("film")},
        {QStringLiteral("music"), QStringLiteral("music.note")},
        {QStringLiteral("pictures"), QStringLiteral("photo")},
        {QStringLiteral("public"), QStringLiteral("person.2")},
    };
    return symbols.value(lastComponent(folder).toLower(), QStringLiteral("folder"));
}

void FavoritesStore::add(const QUrl &url)
{
    const QUrl wanted = standardized(url);
    // Stored URLs are kept as they were given, so each one is standardized again here; comparing
    // them raw would let a trailing slash through as a second entry.
    for (const Favorite &favorite : std::as_const(m_favorites)) {
        if (standardized(favorite.url) == wanted)
            return;
    }
    QString name = lastComponent(url);
    if (name.isEmpty())
        name = url.path();
    m_favorites.append({QUuid::createUuid(), name, defaultSymbol(url), url});
    changed();
}

void FavoritesStore::rename(const QUuid &id, const QString &newName)
{
    const auto found = std::find_if(m_favorites.begin(), m_favorites.end(), [&](const Favorite &f) { return f.id == id; });
    const QString trimmed = newName.trimmed();
    if (found == m_favorites.end() || trimmed.isEmpty())
        return;
    // A name equal to the old one is not filtered out: it is written and signalled like any other.
    found->name = trimmed;
    changed();
}

void FavoritesStore::remove(const QUuid &id)
{
    m_favorites.removeIf([&](const Favorite &f) { return f.id == id; });
    changed();
}

// Works on offsets into the list as it was before the move. With A B C D, offsets {2, 0} and
// toOffset 3, A and C are lifted out, B and D stay, and the result is B A C D.
void FavoritesStore::move(const QList<int> &fromOffsets, int toOffset)
{
    QList<int> offsets = fromOffsets;
    // Sorting and removing repeats makes the order of the caller's offsets irrelevant. Offsets
    // outside the list are dropped and toOffset is clamped, so bad input cannot index past the
    // ends.
    std::sort(offsets.begin(), offsets.end());
    offsets.erase(std::unique(offsets.begin(), offsets.end()), offsets.end());
    offsets.removeIf([this](int offset) { return offset < 0 || offset >= m_favorites.size(); });
    toOffset = std::clamp(toOffset, 0, int(m_favorites.size()));
    QList<Favorite> moved;
    QList<Favorite> rest;
    // Counts the staying entries that stood before toOffset, which is the target's position once
    // the moved ones are gone. In the example only B counts, so the block goes in at 1; using
    // toOffset itself would be too far right.
    int insertAt = 0;
    for (int i = 0; i < m_favorites.size(); ++i) {
        if (offsets.contains(i)) {
            moved.append(m_favorites.at(i));
        } else {
            rest.append(m_favorites.at(i));
            if (i < toOffset)
                ++insertAt;
        }
    }
    // Adding i puts each entry after the one before it; a fixed index would reverse the block.
    for (int i = 0; i < moved.size(); ++i)
        rest.insert(insertAt + i, moved.at(i));
    m_favorites = rest;
    changed();
}

void FavoritesStore::setFavorites(const QList<Favorite> &favorites)
{
    // The list is taken as it is, without looking for repeated folders or ids.
    m_favorites = favorites;
    changed();
}

void FavoritesStore::changed()
{
    // Queued before the signal, so a slot that changes the list again gets a later write with a
    // higher number.
    persist();
    Q_EMIT favoritesChanged();
}

void FavoritesStore::persist()
{
    // The numbers start at 1, above the initial m_lastOutcome of 0, so the first outcome is always
    // noted. The task is not kept; the coroutine finishes on its own, possibly after the store is
    // gone.
    noteOutcome(m_file.save(toJson(m_favorites)), ++m_writes);
}

QString FavoritesStore::saveFailureMessage(const QString &reason)
{
    return QStringLiteral("Favorites couldn\u2019t be saved. ") + reason;
}

// Writes end in the order they were asked for; a later write's outcome is what stands.
QCoro::Task<> FavoritesStore::noteOutcome(QFuture<void> writing, quint64 serial)
{
    // The store can be destroyed during the wait. The guard and the copied path are taken now
    // because nothing may be read through this after the co_await.
    QPointer<FavoritesStore> self(this);
    const QString path = m_file.path();
    std::optional<QString> problem;
    try {
        co_await WorkPool::joining(writing);
    } catch (const PelkError &error) {
        problem = error.message();
    } catch (const std::exception &error) {
        problem = QString::fromUtf8(error.what());
    }
    // Logged before the guard is checked, so a failure is on record even when the store no longer
    // exists.
    if (problem)
        qCWarning(lcSettings, "%s not saved: %s", qUtf8Printable(path), qUtf8Printable(*problem));
    // An older write must not overwrite newer news: once outcome 3 is noted, outcome 2 is dropped.
    if (!self || serial < self->m_lastOutcome)
        co_return;
    self->m_lastOutcome = serial;
    // Assigned on success too, when it is empty, which clears the problem of an earlier write.
    self->m_saveProblem = problem;
    if (problem)
        Q_EMIT self->saveFailed(saveFailureMessage(*problem));
}

QJsonArray FavoritesStore::toJson(const QList<Favorite> &favorites)
{
    QJsonArray array;
    for (const Favorite &favorite : favorites) {
        // The URL is written fully percent-encoded, a space as %20, because fromJson() parses it
        // in strict mode.
        array.append(QJsonObject{{QStringLiteral("id"), JsonFile::uuidText(favorite.id)},
                                 {QStringLiteral("name"), favorite.name},
                                 {QStringLiteral("symbol"), favorite.symbol},
                                 {QStringLiteral("url"), favorite.url.toString(QUrl::FullyEncoded)}});
    }
    return array;
}

// All or nothing: one bad entry refuses the list, so the constructor sets the file aside instead
// of quietly losing that entry at the next write.
std::optional<QList<Favorite>> FavoritesStore::fromJson(const QJsonValue &value)
{
    if (!value.isArray())
        return std::nullopt;
    QList<Favorite> favorites;
    for (const QJsonValue &item : value.toArray()) {
        const QJsonObject object = item.toObject();
        const QJsonValue id = object.value(QStringLiteral("id"));
        const QJsonValue name = object.value(QStringLiteral("name"));
        const QJsonValue symbol = object.value(QStringLiteral("symbol"));
        const QJsonValue url = object.value(QStringLiteral("url"));
        if (!item.isObject() || !id.isString() || !name.isString() || !symbol.isString() || !url.isString())
            return std::nullopt;
        const QUuid uuid = QUuid::fromString(id.toString());
        const QUrl folder(url.toString(), QUrl::StrictMode);
        // QUuid::fromString() also accepts the braced form of 38 characters, hence the length
        // check, and gives the null id for text it cannot parse. A relative URL such as
        // "Documents" can be valid, yet has no scheme and names no definite folder.
        if (uuid.isNull() || id.toString().size() != 36 || !folder.isValid() || folder.scheme().isEmpty())
            return std::nullopt;
        favorites.append({uuid, name.toString(), symbol.toString(), folder});
    }
    return favorites;
}

} // namespace Pelk
