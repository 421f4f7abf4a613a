#pragma once

#include <QByteArray>

#include <vector>

#include <sys/types.h>

namespace Pelk {

// How ChildProcess starts one child: posix_spawn with one step more, taken in the child
// between fork and exec, where only plain system calls may run: the child ends with the
// thread that started it (a parent-death signal), unless it is a launcher whose work must
// outlive Pelk.
namespace ChildSpawn {

struct Plan
{
    QByteArray program;          // the executable's path
    std::vector<char *> argv;    // null-terminated
    char *const *environment = nullptr; // null-terminated
    // Descriptors that become the child's 0, 1 and 2; -1: /dev/null.
    int standardInput = -1;
    int standardOutput = -1;
    int standardError = -1;
    QByteArray workingDirectory; // empty: the process's own
    // A session of its own (a launcher); otherwise a process group of its own, so that the
    // whole tree can be ended.
    bool ownSession = false;
    // SIGTERM when the thread that started the child ends (Pelk killed, crashed or quit), so no
    // tool keeps transferring or renaming for a process that is gone. Its own children do not
    // inherit it: what a tool starts to outlive it (ssh's shared connection, an application a
    // launcher opened) is left alone.
    bool endsWithParent = true;
};

// Starts the child: every signal at its default and none blocked, only descriptors 0 to 2
// open. Gives its pid, or -1 with the errno of what failed (in the child too: a folder that
// could not be entered, an exec that failed) in *error.
pid_t spawn(const Plan &plan, int *error);

} // namespace ChildSpawn

} // namespace Pelk
