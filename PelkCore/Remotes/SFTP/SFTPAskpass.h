#pragma once

#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

namespace Pelk {

struct RemoteToolRequest;

// How a connection's password reaches ssh, after its keys and agent: through SSH_ASKPASS,
// never its arguments, its environment or a file. For one tool run, a private pipe (a FIFO in
// the control sockets' private folder, 0600) holds the password in the kernel's buffer; ssh
// runs the helper `pelk-askpass` (SSH_ASKPASS_REQUIRE=force), which answers a password
// question, and only that, with what the pipe holds. The pipe goes with the run.
class SFTPAskpass
{
public:
    // The channel of one run; none without a password (or without the helper or a private
    // folder: the run then stays in batch mode and the server refuses what it must).
    static std::unique_ptr<SFTPAskpass> forRun(const std::optional<QString> &password);
    ~SFTPAskpass();
    SFTPAskpass(const SFTPAskpass &) = delete;
    SFTPAskpass &operator=(const SFTPAskpass &) = delete;

    // The helper ssh runs and where it reads the password from.
    void addTo(RemoteToolRequest &request) const;

    // ssh's options for a run with a channel: questions allowed (through the helper alone),
    // one password attempt. They go before sftp's "-b", which would otherwise forbid them.
    static QStringList options();
    // The helper: beside the running program, else where the build put it; empty when none.
    static QString helperPath();

private:
    SFTPAskpass(QString pipe, int fd) : m_pipe(std::move(pipe)), m_fd(fd) {}

    QString m_pipe;
    int m_fd;
};

} // namespace Pelk
