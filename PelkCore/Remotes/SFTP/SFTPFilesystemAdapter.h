#pragma once

#include "SFTPDriver.h"

#include "Remotes/RemoteEntryAdapter.h"

namespace Pelk {

using SFTPFilesystemAdapter = RemoteEntryAdapter<SFTPDriver>;

} // namespace Pelk
