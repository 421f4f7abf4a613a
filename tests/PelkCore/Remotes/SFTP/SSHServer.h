#pragma once

#include "SpawnedProcess.h"
#include "TempTree.h"

#include <QList>
#include <QString>

#include <memory>

namespace PelkTest {

// A private OpenSSH server on 127.0.0.1 for the tests: its own host key, key-only login for
// the user that runs the tests, its own configuration, log and port. The client tools are
// reached through wrappers that point ssh at the test's own configuration and known_hosts, so
// nothing of ~/.ssh or /etc/ssh is used or touched. Its sessions have the server's own folder
// as HOME: a subsystem command (setSftpSubsystem) runs through the user's shell, which would
// otherwise read the user's start files (seconds of them) for every session.
class SSHServer
{
public:
    SSHServer();
    ~SSHServer();
    SSHServer(const SSHServer &) = delete;
    SSHServer &operator=(const SSHServer &) = delete;

    // Starts sshd; false with the reason (and sshd's log) when it cannot run here.
    bool start(QString *why);
    // Starts sshd for a login by password alone: a user of its own (made here, root only, with
    // files() as its home) whose password is password(); no key of it is accepted.
    bool startWithPasswordOnly(QString *why);
    // The same for the password user of another such server (its home, its password): one
    // account on two servers, as a gateway's own port and a port it forwards may have.
    bool startWithPasswordOnlyFor(const SSHServer &other, QString *why);
    // sshd's log level (before start): "DEBUG1" also logs each forwarding a client asks for.
    void setLogLevel(const QString &level) { m_logLevel = level; }
    // What sshd logged so far.
    QByteArray log() const;
    QString password() const { return QStringLiteral("Ssh-Pa55 word\"x"); }
    // Before start(): the command sshd runs as the sftp subsystem (OpenSSH's internal one
    // otherwise), such as a scripted server that lies about its files.
    void setSftpSubsystem(const QString &command) { m_subsystem = command; }

    int port() const { return m_port; }
    QString user() const { return m_user; }
    QString identityFile() const { return m_tree.path(QStringLiteral("client/id_ed25519")); }
    // A folder of the test's own that the server serves (an absolute path, also remotely).
    QString files() const { return m_tree.path(QStringLiteral("files")); }

    // The wrapped tools that trust the server's host key, and the configuration they use.
    QString sftpPath() const { return m_tree.path(QStringLiteral("good/sftp")); }
    QString sshPath() const { return m_tree.path(QStringLiteral("good/ssh")); }
    QString clientConfig() const { return m_tree.path(QStringLiteral("good/ssh_config")); }
    // The known_hosts line of the server's key, in the file the trusting tools read.
    QString knownHostsFile() const { return m_tree.path(QStringLiteral("good/known_hosts")); }
    // A wrapper of sftp (with the trusted configuration and `options` before its arguments) that
    // runs `body` first, with the batch it was given in $batch; without a body it is sftp itself
    // (exec'd, as the driver started it).
    QString makeSftpWrapper(const QString &name, const QByteArray &body, const QByteArray &options = {});
    // Wrapped tools that expect another host key for the server, in folder `name`.
    QString makeDistrustingTools(const QString &name);
    // Wrapped tools that know no key of the server, in folder `name`: ssh refuses it as not
    // known, by name with strict checking, or else (as by default) by asking, which a run
    // without a terminal cannot.
    QString makeUnknowingTools(const QString &name, bool strictChecking);
    // A key the server does not accept.
    QString makeStrangerKey();

    // The client processes running with this server's tools (a shared connection, or one that
    // should have ended): what a test must not leave behind. The fixture ends them as it ends.
    QList<qint64> clientsRunning() const;

    // How many logins the server has accepted so far (by key; by password).
    int acceptedLogins() const;
    int acceptedPasswordLogins() const;
    // How many times a password was offered to the server and refused.
    int failedPasswordLogins() const;

private:
    QString makeTools(const QString &name, const QByteArray &knownHostsLine, const QString &strictChecking = QStringLiteral("yes"));
    QByteArray clientMark() const;
    bool launch(QString *why);
    bool prepare(QString *why);

    TempTree m_tree;
    std::unique_ptr<SpawnedProcess> m_sshd;
    int m_port = 0;
    QString m_user;
    QString m_subsystem = QStringLiteral("internal-sftp");
    bool m_passwordOnly = false;
    bool m_madeUser = false;
    QString m_logLevel = QStringLiteral("VERBOSE");
};

// A TCP port on 127.0.0.1 that nothing listens on right now.
int unusedPort();

} // namespace PelkTest
