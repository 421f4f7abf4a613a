#pragma once

#include "TempTree.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

namespace PelkTest {

// Recording stand-ins for sftp and ssh: each run writes down its tool, its arguments, the
// batch file it was given (and that file's mode), then answers as the test set it up for that
// run (numbered from 0 across both tools). Without an answer a run prints nothing and exits 0,
// but "ssh -O check" finds no master (255).
class FakeOpenSSH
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

    QString sftpPath() const { return m_tree.path(QStringLiteral("bin/sftp")); }
    QString sshPath() const { return m_tree.path(QStringLiteral("bin/ssh")); }
    QString path(const QString &relative) const { return m_tree.path(relative); }

    // What run number `call` prints and returns; `script` is shell code it runs first.
    void reply(int call, const QByteArray &standardOutput, const QByteArray &standardError = {}, int exitCode = 0,
               const QByteArray &script = {});

    QList<Call> calls() const;

private:
    TempTree m_tree;
};

} // namespace PelkTest
