#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace Pelk {

// A process named for good: the boot of the machine it runs in
// (/proc/sys/kernel/random/boot_id), its id and its start time (clock ticks after boot, field
// 22 of /proc/PID/stat). A later process given the same id starts at another time, and one of
// another boot with the same id and start time has another boot id, so neither is ever taken
// for it. What a process leaves for a later one to clean up carries it (the partial journal's
// entries, the ssh control sockets' folders, a test run's folder).
struct ProcessOwner
{
    QByteArray bootId;
    qint64 pid = 0;
    quint64 startTime = 0;

    static ProcessOwner thisProcess();
    // None when the process is gone (or a zombie) or /proc can't tell.
    static std::optional<quint64> startTimeOf(qint64 pid);
    // Whether the very process named still runs.
    bool isAlive() const;

    // "<boot id>.<pid>.<start time>", and back; none for text of another form.
    QString tag() const;
    static std::optional<ProcessOwner> fromTag(const QString &tag);

    bool operator==(const ProcessOwner &) const = default;
};

} // namespace Pelk
