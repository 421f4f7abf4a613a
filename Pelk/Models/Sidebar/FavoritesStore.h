#pragma once

#include "Platform/JsonStoreWriter.h"

#include <QCoro/QCoroTask>
#include <QFuture>
#include <QJsonArray>
#include <QJsonValue>
#include <QList>
#include <QObject>
#include <QString>
#include <QUrl>
#include <QUuid>

#include <optional>

namespace Pelk {

// A favourite folder of the sidebar.
struct Favorite
{
    QUuid id;
    QString name;
    QString symbol; // symbol name (PelkSymbol)
    QUrl url;       // the folder

    friend bool operator==(const Favorite &, const Favorite &) = default;
};

// The one store of favourite folders, in store order (main thread), kept in favorites.json
// (an array of {"id", "name", "symbol", "url"} objects, pretty, sorted keys, upper-case ids).
// One instance per process (AppServices) serves every window's sidebar, the tray menu and the
// launcher, so a change made in one window shows in all and no window writes over another's
// change. The file is read once, when the store is made: missing, it gets the five starting
// favourites and is written at once; unreadable or of the wrong shape, the store starts from
// those favourites too but leaves the file alone until the user's first change, which moves
// it aside (NAME.bad) before writing. Writes go through the stores' one writer, off the main
// thread; a failed write is logged and said (saveFailed), the list in memory keeps the change
// and the next write stores the whole list.
class FavoritesStore : public QObject
{
    Q_OBJECT
public:
    explicit FavoritesStore(const QString &storagePath, QObject *parent = nullptr);

    static QString defaultPath(); // favorites.json in the application's data folder

    const QList<Favorite> &favorites() const { return m_favorites; }
    const QString &storagePath() const { return m_file.path(); }
    // Why the latest write failed; none once a later one succeeded.
    const std::optional<QString> &saveProblem() const { return m_saveProblem; }
    // Blocks until every change so far is on disk (or has failed). Shutdown and tests only.
    void flush() { m_file.flush(); }

    // Appends a favourite for the folder unless one points there already ("." and ".."
    // resolved, links not); named after its last component, with defaultSymbol's symbol.
    void add(const QUrl &url);
    // Gives the entry the name trimmed of white space; a blank name changes nothing.
    void rename(const QUuid &id, const QString &newName);
    // Removes every entry with the id; writes the file also when none had it.
    void remove(const QUuid &id);
    // The entries at the offsets, in their order, go before the entry that was at toOffset
    // (the end when toOffset is the count).
    void move(const QList<int> &fromOffsets, int toOffset);
    // Replaces the whole list (a restore, a test's fixture) and writes it.
    void setFavorites(const QList<Favorite> &favorites);

    static QList<Favorite> defaultSeed();
    static QString defaultSymbol(const QUrl &folder);

    static QJsonArray toJson(const QList<Favorite> &favorites);
    static std::optional<QList<Favorite>> fromJson(const QJsonValue &value); // nothing when any entry is bad

    // "Favorites couldn’t be saved." followed by the write's own sentence.
    static QString saveFailureMessage(const QString &reason);

Q_SIGNALS:
    void favoritesChanged();
    // A write of the list failed: the message says so, for the window to show.
    void saveFailed(const QString &message);

private:
    void persist();
    void changed();
    QCoro::Task<> noteOutcome(QFuture<void> writing, quint64 serial);

    JsonStoreWriter m_file;
    QList<Favorite> m_favorites;
    std::optional<QString> m_saveProblem;
    quint64 m_writes = 0;
    quint64 m_lastOutcome = 0;
};

} // namespace Pelk
