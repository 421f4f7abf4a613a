#include "FavoritesStore.h"

#include "AppServices.h"

namespace Pelk {

FavoritesStore &FavoritesStore::shared()
{
    return AppServices::current().favorites();
}

void FavoritesStore::setFavorites(const QList<Favorite> &favorites)
{
    if (m_favorites == favorites)
        return;
    m_favorites = favorites;
    Q_EMIT favoritesChanged();
}

} // namespace Pelk
