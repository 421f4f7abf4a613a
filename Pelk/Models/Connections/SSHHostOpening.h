#pragma once

#include "Discovery/SSHHost.h"

namespace Pelk {

class AppState;
class SSHConfigDiscovery;

// Opening a discovered SSH host as a remote tab of the active pane (AppState::openRemote), the
// host first resolved as ssh resolves it when it connects: at once for a host discovery could
// resolve whole, after ssh's own dump of the configuration (on the I/O pool) for one whose
// name rests on a lookup (SSHHost::lookupOnOpen). Main thread.
namespace SSHHostOpening {

void open(AppState &app, const SSHHost &host, const SSHConfigDiscovery &discovery);

} // namespace SSHHostOpening

} // namespace Pelk
