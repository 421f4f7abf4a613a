#pragma once

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QString>

#include <optional>

namespace Pelk {

class SFTPDriver;

// What a resumed SFTP transfer checks before it appends (see SFTPResumeCheck.cpp): the whole
// partial is the start of the other side as it is now, both sides hashed where they are.
class SFTPResumeCheck
{
public:
    // What the server runs, the same text for every file: the length and the path are read from
    // the standard input as data (a path with a line break never gets here: such paths are
    // refused), so no name can add to the command. `--` keeps a name beginning with "-" a name; a
    // file that cannot be read, or is shorter, hashes other bytes than the partial's.
    static constexpr char hashCommand[] =
        "sh -c 'IFS= read -r n && IFS= read -r p && { head -c \"$n\" -- \"$p\" || echo unreadable; } | sha256sum'";

    // Whether the first `done` bytes of `local` and of `remote` are the same bytes, all of them
    // compared by their hashes; false when either cannot be had.
    static QCoro::Task<bool> samePrefix(SFTPDriver *driver, QString local, QString remote, qint64 done);

private:
    // The SHA-256 (hexadecimal) of the first `length` bytes of a remote file, as the server's
    // sha256sum tells it; none when the server cannot tell it (no shell, no such tools).
    static QCoro::Task<std::optional<QByteArray>> remoteHashOfStart(SFTPDriver *driver, QString path, qint64 length);
};

} // namespace Pelk
