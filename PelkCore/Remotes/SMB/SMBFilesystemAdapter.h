#pragma once

#include "SMBDriver.h"

#include "Remotes/RemoteEntryAdapter.h"

namespace Pelk {

using SMBFilesystemAdapter = RemoteEntryAdapter<SMBDriver>;

} // namespace Pelk
