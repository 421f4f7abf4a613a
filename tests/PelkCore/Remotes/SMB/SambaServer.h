#pragma once

#include "SpawnedProcess.h"
#include "TempTree.h"

#include "Remotes/SMB/SMBCredentials.h"

#include <QString>

#include <memory>

namespace PelkTest {

// A private Samba server on 127.0.0.1 with one share ("share") and one Samba user of its own
// (a machine's user named after the test process, as the SSH and FTP fixtures' are), and a
// private D-Bus session in which GVfs mounts it: `gio mount` there makes the share's files
// appear under the session's own runtime folder through gvfsd-fuse. All state stays in the
// fixture's folder; the port is free at start (another is tried if smbd cannot take it).
// stop() ends the session (GVfs and its FUSE mount go with it) and the server's process group,
// and removes the user. smbd changes its user, which clears the parent-death signal: a run
// killed outright leaves it, and the next run's sweep ends it (TestHome::sweepEnded).
class SambaServer
{
public:
    static inline const QString password = QStringLiteral("Smb-Pa55word");
    static inline const QString share = QStringLiteral("share");
    // A second share that serves names as they are on the disk (mangled names = no), also
    // those no SMB path can hold ("a\b").
    static inline const QString namesShare = QStringLiteral("names");

    SambaServer();
    ~SambaServer();
    SambaServer(const SambaServer &) = delete;
    SambaServer &operator=(const SambaServer &) = delete;

    // Why no server can run here (a tool is missing, or the run is not root's, which smbpasswd
    // and useradd need), else empty.
    static QString unavailableHere();
    // Empty on success, else why the server or the session did not start.
    QString start();
    // The Samba user.
    QString user() const { return m_user; }
    // Empty when everything ended and nothing is left mounted, else what was left.
    QString stop();

    int port() const { return m_port; }
    // A share's folder as the server sees it.
    QString files(const QString &ofShare = share) const;
    // gio speaking to the private session.
    QString gioPath() const { return m_tree.path(QStringLiteral("bin/gio")); }
    // The session's runtime folder; GVfs shows its mounts under "gvfs" in it.
    QString runtimeFolder() const { return m_tree.path(QStringLiteral("xdg")); }
    QString root() const { return m_tree.root(); }

    Pelk::SMBCredentials credentials(const QString &withPassword = password, const QString &ofShare = share,
                                      const QString &asUser = {}) const; // the server's user when empty

    // Makes a file on the server's side, owned by the Samba user.
    void makeFile(const QString &relative, const QByteArray &contents, const QString &inShare = share);

    // Stops the server and every process serving a connection (SIGSTOP to its process group),
    // so that whatever waits on it waits; resume() lets them go on.
    void pause();
    void resume();

    // Whether the session's FUSE file system is still mounted.
    bool fuseMounted() const;
    // Whether GVfs still has a share of this server mounted, as its mount list says (asked with
    // gio, never through the FUSE folder, whose lookups wait on the share's backend); a list
    // that cannot be had within a few seconds counts as mounted.
    bool shareMounted() const;

private:
    QString startServer();
    QString launch(const QString &smb);
    void endServer();
    QString startSession();

    TempTree m_tree;
    std::unique_ptr<SpawnedProcess> m_smbd;
    std::unique_ptr<SpawnedProcess> m_bus;
    QString m_user;
    int m_port = 0;
    bool m_madeUser = false;
};

} // namespace PelkTest
