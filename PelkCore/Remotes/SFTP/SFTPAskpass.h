#pragma once

#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

namespace Pelk {

struct RemoteToolRequest;
struct SFTPCredentials;

// How a connection's password reaches ssh, after its keys and agent: through SSH_ASKPASS,
// never its arguments, its environment or a file. For one tool run, a private pipe (a FIFO in
// the control sockets' private folder, 0600) holds the password in the kernel's buffer; ssh
// runs the helper `pelk-askpass` (SSH_ASKPASS_REQUIRE=force), which answers the question ssh
// asks for the password of the connection's own account, and only that, with what the pipe
// holds. A jump host's ssh (ProxyJump, ProxyCommand) inherits the helper and the pipe, but
// gets no answer: the helper answers only an ssh that no other ssh started on the way down
// from this process (PELK_ASKPASS_OWNER), so a jump host named with the very account of the
// target is still told apart. The pipe goes with the run.
class SFTPAskpass
{
public:
    // The channel of one run; none without a password (or without the helper or a private
    // folder: the run then stays in batch mode and the server refuses what it must).
    // `account`: "user@host" as ssh names the account in its password question
    // (promptedAccount); the helper answers no other. Throws SFTPError (unsafeHelper) when
    // the helper is not safe to hand the password to (isSafeToRun).
    static std::unique_ptr<SFTPAskpass> forRun(const std::optional<QString> &password, QString account);
    // The account as ssh names it in its password question: the user, "@", and the host key
    // alias or else the host name that the client's configuration gives the connection
    // (`ssh -G`, of the alias for a host of the configuration; the host in lower case as ssh
    // writes it). Blocking: runs ssh once, within
    // `timeoutMs`; without an answer, the connection's own user and host in ssh's spelling.
    static QString promptedAccount(const QString &sshPath, const SFTPCredentials &credentials, int timeoutMs = 10000);
    // The same from the text of a configuration dump; none when it names no user or host.
    static std::optional<QString> accountOfDump(const QString &dump);
    // The host as ssh spells it when it names it in a question: ASCII letters in lower case,
    // unless it holds ":" or "%" (an address), which ssh leaves as it is.
    static QString spelledHost(const QString &host);
    ~SFTPAskpass();
    SFTPAskpass(const SFTPAskpass &) = delete;
    SFTPAskpass &operator=(const SFTPAskpass &) = delete;

    // The helper ssh runs and where it reads the password from.
    void addTo(RemoteToolRequest &request) const;

    // ssh's options for a run with a channel: questions allowed (through the helper alone),
    // one password attempt. They go before sftp's "-b", which would otherwise forbid them.
    static QStringList options();
    // The helper: beside the running program, or the one a test program named; empty when
    // none.
    static QString helperPath();
    // Whether ssh may run `helper` with the password pipe: it and its folder belong to root or
    // to this user and neither may be written by the group or others, so no one else can put
    // another program in its place.
    static bool isSafeToRun(const QString &helper);
    // The test programs run from the build tree, where no helper sits beside them: they name
    // the one the build made.
    static void setHelperPathForTesting(const QString &path);

private:
    SFTPAskpass(QString helper, QString pipe, int fd, QString account)
        : m_helper(std::move(helper)), m_pipe(std::move(pipe)), m_fd(fd), m_account(std::move(account))
    {
    }

    QString m_helper; // the one that was checked
    QString m_pipe;
    int m_fd;
    QString m_account;
};

} // namespace Pelk
