#pragma once

#include "SpawnedProcess.h"
#include "TempTree.h"

#include <QString>

#include <memory>

namespace PelkTest {

// A private vsftpd on 127.0.0.1 for the tests: its own configuration, log, high port and
// passive ports, a local user of its own (made here, removed afterwards) whose login folder
// is `home()`, and explicit TLS with a certificate from a test CA (`caFile()`). No chroot:
// the login folder is a deep folder of the server's file system, so a command that acts on
// the wrong folder shows. vsftpd needs root (PAM, the user switch); start() says why not.
class FTPServer
{
public:
    FTPServer();
    ~FTPServer();
    FTPServer(const FTPServer &) = delete;
    FTPServer &operator=(const FTPServer &) = delete;

    // Why no server can run here (a tool is missing, or the run is not root's), else empty: a
    // class skips with it, while a server that could run and did not fails the class.
    static QString unavailableHere();
    // Starts the server; withTLS false: a server that offers no TLS at all. A maxRate above 0
    // holds each transfer to that many bytes a second, so that one is still running while a
    // test looks.
    bool start(bool withTLS, QString *why, qint64 maxRate = 0);

    int port() const { return m_port; }
    QString user() const { return m_user; }
    QString password() const { return QStringLiteral("Ftp \"Pa55\\word"); }
    QString caFile() const { return m_tree.path(QStringLiteral("tls/ca.crt")); }
    // The user's login folder (owned by the user; what "/" names to the client).
    QString home() const { return m_tree.path(QStringLiteral("home")); }
    // The server's protocol log.
    QByteArray log() const;
    // A tool folder of the test's own, for wrapper scripts.
    QString makeScript(const QString &name, const QByteArray &body);
    // Gives `path` (under home) to the FTP user.
    void giveToUser(const QString &path) const;

private:
    bool makeCertificates(QString *why);
    bool launch(bool withTLS, qint64 maxRate, QString *why);

    TempTree m_tree;
    std::unique_ptr<SpawnedProcess> m_vsftpd;
    int m_port = 0;
    QString m_user;
    bool m_madeUser = false;
};

} // namespace PelkTest
