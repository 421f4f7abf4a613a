#pragma once

#include "Git/Discovery/DiscoveredRepo.h"

#include <QCoro/QCoroTask>

namespace Pelk {

class RepoDiscovery;

// The commands of one listed repository outside any file list (the sidebar's repository
// menu). Each starts at once and reports nothing: pull, push and fetch run with the
// discovery's git service and then refresh the row, whether git succeeded or not, so the
// row's branch, dirty flag, ahead, behind and stash counts are the only trace. The tasks run
// by themselves; a caller may drop them (tests wait for them). Main thread only.
//
// Pull, push and fetch are the user's own commands and follow git's normal rules, except that
// no one can be asked for a password: their standard input is empty and git's terminal prompt
// is off (the git service does so for every call), so a remote that wants one fails at once.
namespace RepoActions {
QCoro::Task<> pull(DiscoveredRepo repo, RepoDiscovery *discovery);
QCoro::Task<> push(DiscoveredRepo repo, RepoDiscovery *discovery);
QCoro::Task<> fetch(DiscoveredRepo repo, RepoDiscovery *discovery);
QCoro::Task<> refreshStatus(DiscoveredRepo repo, RepoDiscovery *discovery);
// A new window of this desktop's terminal with the user's shell in the repository folder
// (started by argument vector, the folder as its working folder: no shell text is built).
// Nothing happens when no terminal is installed.
void openInTerminal(const DiscoveredRepo &repo);
} // namespace RepoActions

} // namespace Pelk
