#include "ConnectionStore.h"

#include "AppServices.h"

namespace Pelk {

ConnectionStore &ConnectionStore::shared()
{
    return AppServices::current().connections();
}

} // namespace Pelk
