#pragma once

#include <QByteArrayView>
#include <QtGlobal>

#include <optional>

namespace Pelk {

// What the kernel tells of a process in /proc/PID/stat, as the core asks it (the owners of
// partial items and of ssh masters, a run's process group at its end); `ProcessStatLine` reads
// the file.
struct ProcessStat
{
    char state = 0;          // field 3: R, S, D, ... Z (ended, not reaped yet), X (dead)
    qint64 processGroup = 0; // field 5
    quint64 startTime = 0;   // field 22: clock ticks after the machine's boot

    // The process has ended, though it may still wait to be reaped.
    bool hasEnded() const { return state == 'Z' || state == 'X'; }

    // None when there is no such process or /proc can't tell.
    static std::optional<ProcessStat> of(qint64 pid);
    // The fields of a stat text; none when it is no such text.
    static std::optional<ProcessStat> parse(QByteArrayView text);
    // The start time of a process that runs: none when it is gone, has ended or /proc can't
    // tell. With its id, it names the process for as long as the machine runs.
    static std::optional<quint64> startTimeOfRunning(qint64 pid);
};

} // namespace Pelk
