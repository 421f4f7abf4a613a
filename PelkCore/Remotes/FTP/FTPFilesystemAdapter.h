#pragma once

#include "FTPDriver.h"

#include "Remotes/RemoteEntryAdapter.h"

namespace Pelk {

using FTPFilesystemAdapter = RemoteEntryAdapter<FTPDriver>;

} // namespace Pelk
