#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace Pelk {

// The one reader of /proc/PID/stat ("PID (NAME) STATE PPID PGRP ..."). Standard C++ and POSIX
// only, so the askpass helper, which links no Qt, reads the file the same way as the core's
// `ProcessStat` does. The name may hold blanks and parentheses of its own: the fields that
// follow start after the last ')'.
struct ProcessStatLine
{
    std::string name;
    char state = 0;              // field 3: R, S, D, ... Z (ended, not reaped yet), X (dead)
    long long parent = 0;        // field 4
    long long processGroup = 0;  // field 5
    unsigned long long startTime = 0; // field 22: clock ticks after the machine's boot

    // None when the text is no such line.
    static std::optional<ProcessStatLine> parse(std::string_view text);
    // None when there is no such process or /proc can't tell.
    static std::optional<ProcessStatLine> read(long long pid);
};

} // namespace Pelk
