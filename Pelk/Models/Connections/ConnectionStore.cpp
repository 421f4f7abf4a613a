#include "ConnectionStore.h"

namespace Pelk {

ConnectionStore &ConnectionStore::shared()
{
    static ConnectionStore *store = new ConnectionStore;
    return *store;
}

} // namespace Pelk
