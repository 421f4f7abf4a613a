#pragma once

#include "../ScriptedTool.h"

#include <QList>

namespace PelkTest {

// Recording stand-ins for sftp and ssh: each run writes down its tool, its arguments, the
// batch file it was given (and that file's mode), then answers as the test set it up for that
// run (numbered from 0 across both tools). Without an answer a run prints nothing and exits 0,
// but "ssh -O check" finds no master (255).
class FakeOpenSSH : public ScriptedTool
{
public:
    struct Call
    {
        QString tool; // "sftp" or "ssh"
        QStringList arguments;
        QString batch;     // the batch file's text, for sftp
        QString batchPath; // the path it was given
        QString batchMode; // its mode in octal ("600")
        qint64 pid = 0;
    };

    FakeOpenSSH();

    QString sftpPath() const { return path(QStringLiteral("bin/sftp")); }
    QString sshPath() const { return path(QStringLiteral("bin/ssh")); }

    QList<Call> calls() const;
};

} // namespace PelkTest
