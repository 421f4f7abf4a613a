#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <QUrl>
#include <QUuid>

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

// The one store of favourite folders, in store order (main thread). The sidebar owns how they
// are added, ordered and kept on disk; until it lands the store holds what it is given for the
// life of the process, which is all the tray menu and the window need of it.
class FavoritesStore : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    static FavoritesStore &shared();

    const QList<Favorite> &favorites() const { return m_favorites; }
    void setFavorites(const QList<Favorite> &favorites);

Q_SIGNALS:
    void favoritesChanged();

private:
    QList<Favorite> m_favorites;
};

} // namespace Pelk
