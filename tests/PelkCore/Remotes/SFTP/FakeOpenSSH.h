#pragma once

#include "../ScriptedTool.h"

#include <QList>

namespace PelkTest {

// Recording stand-ins for sftp and ssh: each run writes down its tool, its arguments and what
// it read on its standard input (sftp's batch), then answers as the test set it up for that
// run (numbered from 0 across both tools; "$call/batch" is the batch it read). Without an
// answer a run prints nothing and exits 0, but "ssh -O check" finds no master (255).
class FakeOpenSSH : public ScriptedTool
{
public:
    struct Call
    {
        QString tool; // "sftp" or "ssh"
        QStringList arguments;
        QString batch; // what it read on standard input
        qint64 pid = 0;
    };

    FakeOpenSSH();

    QString sftpPath() const { return path(QStringLiteral("bin/sftp")); }
    QString sshPath() const { return path(QStringLiteral("bin/ssh")); }

    QList<Call> calls() const;

    // What sftp prints for the driver's listing batch: the long listing, then the names alone.
    static QByteArray listing(const QByteArray &longLines, const QByteArray &names);
};

} // namespace PelkTest
