#pragma once

// What the tests of continued SFTP transfers share: a real OpenSSH server on loopback, a
// transfer cut off half-way, and files rewritten with their size and time kept.
#include "SSHServer.h"
#include "SpawnedProcess.h"
#include "../RemoteTestSupport.h"

#include "Platform/CancellationToken.h"
#include "Platform/FileNameCodec.h"
#include "Remotes/SFTP/SFTPDriver.h"
#include "Remotes/SFTP/SFTPError.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>

#include <csignal>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>

namespace PelkTest::SFTPResume {

inline QStringList everything(const QString &folder)
{
    QStringList names = QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    names.sort();
    return names;
}

inline void setModified(const QString &path, const QDateTime &when)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadWrite));
    QVERIFY(file.setFileTime(when, QFileDevice::FileModificationTime));
}

// The file's modification time to the nanosecond.
inline struct timespec modified(const QString &path)
{
    struct stat info {};
    ::stat(Pelk::FileNameCodec::encode(path).constData(), &info);
    return info.st_mtim;
}

// Writes the file anew and sets its time back to `when`, to the nanosecond: a rewrite nothing
// but its bytes tells from the file it replaced (cp -p, rsync -t, two writes within a second).
inline void rewriteKeepingTime(const QString &path, const QByteArray &data, const struct timespec &when)
{
    write(path, data);
    const struct timespec times[2] = {{0, UTIME_OMIT}, when};
    QCOMPARE(::utimensat(AT_FDCWD, Pelk::FileNameCodec::encode(path).constData(), times, 0), 0);
}

inline Pelk::SFTPCredentials credentialsOf(const SSHServer &server)
{
    return Pelk::SFTPCredentials(QStringLiteral("127.0.0.1"), server.port(), server.user(), server.identityFile());
}

inline std::shared_ptr<Pelk::SFTPDriver> driverOf(const SSHServer &server)
{
    return Pelk::SFTPDriver::create(credentialsOf(server), Pelk::SFTPDriverConfig(), server.sftpPath(), server.sshPath());
}

// The partial of a transfer to or from `remote`: beside `here` for a download, beside
// `remote` for an upload; its path, or nothing.
inline QString partialOf(bool download, const QString &remote, const QString &here)
{
    const QString folder = QFileInfo(download ? here : remote).absolutePath();
    const QStringList found = QDir(folder).entryList({QStringLiteral(".pelk-partial-*")}, QDir::Files | QDir::Hidden);
    return found.size() == 1 ? folder + QLatin1Char('/') + found.constFirst() : QString();
}

// The transfer through an sftp that moves about a megabyte a second, killed (as a dropped
// connection ends it) once its partial holds `bytes`: it fails, and its partial stays for the
// next try. The partial's size then, or -1 when the transfer did not end so.
inline qint64 cutOff(SSHServer &server, bool download, const QString &remote, const QString &here, qint64 bytes)
{
    const QString slow = server.makeSftpWrapper(QStringLiteral("cut-sftp"), {}, "-l 8000");
    const std::shared_ptr<Pelk::SFTPDriver> sftp =
        Pelk::SFTPDriver::create(credentialsOf(server), Pelk::SFTPDriverConfig(), slow, server.sshPath());
    Pelk::CancellationSource cancel;
    const std::shared_ptr<BoundedRun> run = startRun(download ? sftp->download(remote, here, {}, cancel.token())
                                                              : sftp->upload(here, remote, {}, cancel.token()));
    const auto reached = [&] { return QFileInfo(partialOf(download, remote, here)).size() >= bytes || run->ended; };
    // The transfer ends at the latest as the rate allows, and the test no later.
    if (QTest::qWaitFor(reached, 60000) && !run->ended) {
        // This server's slow sftp alone: "-F" names the server's own configuration.
        for (const pid_t pid : processesMentioning(QFile::encodeName(server.clientConfig()) + " -l 8000 "))
            ::kill(pid, SIGKILL);
    }
    const BoundedRun ended = finishWithin(run, cancel, 60000);
    if (!ended.ended || !ended.error<Pelk::SFTPError>())
        return -1;
    return QFileInfo(partialOf(download, remote, here)).size();
}

} // namespace PelkTest::SFTPResume
