#pragma once

#include "TempTree.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

namespace PelkTest {

// A recording stand-in for gio: each run writes down its arguments, what it read on standard
// input and its pid, then answers as the test set it up for that run (numbered from 0).
// Without an answer, "mount" and "mount -u" print nothing and exit 0, and "info" reports the
// stand-in's share folder as the location's local path.
class FakeGio
{
public:
    struct Call
    {
        QStringList arguments;
        QByteArray standardInput;
        qint64 pid = 0;
    };

    FakeGio();

    QString gioPath() const { return m_tree.path(QStringLiteral("bin/gio")); }
    // The folder "mounted" shares show: a plain local folder.
    QString share() const { return m_tree.path(QStringLiteral("mnt/share")); }
    QString path(const QString &relative) const { return m_tree.path(relative); }
    TempTree &tree() { return m_tree; }

    // What run number `call` prints and returns; `script` is shell code it runs first.
    void reply(int call, const QByteArray &standardOutput, const QByteArray &standardError = {}, int exitCode = 0,
               const QByteArray &script = {});

    QList<Call> calls() const;

private:
    TempTree m_tree;
};

} // namespace PelkTest
