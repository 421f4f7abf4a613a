#pragma once

#include "CancellationToken.h"
#include "ProcessRunner.h"

#include <QByteArray>
#include <QString>

#include <vector>

namespace Pelk {

// The engine under ProcessRunner: spawns one resolved executable (ChildSpawn: no shell, its
// own process group, only fds 0 to 2 open, every signal at its default, ended with Pelk),
// feeds its stdin, drains both output streams without deadlock, ends it at the time limit or
// on cancellation and reaps it.
namespace ChildProcess {
// `environment` holds the child's whole environment as NAME=value entries, or is null to pass
// the process's own. Throws ProcessError (LaunchFailed) when the child cannot be started.
ProcessResult run(const QString &path, const ProcessRequest &request, const std::vector<QByteArray> *environment,
                  const CancellationToken &token);
} // namespace ChildProcess

} // namespace Pelk
