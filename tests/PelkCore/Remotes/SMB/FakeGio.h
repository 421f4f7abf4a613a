#pragma once

#include "../ScriptedTool.h"

#include <QList>

namespace PelkTest {

// A recording stand-in for gio: each run writes down its arguments, what it read on standard
// input and its pid, then answers as the test set it up for that run (numbered from 0).
// Without an answer, "mount" and "mount -u" print nothing and exit 0, and "info" reports the
// stand-in's share folder as the location's local path.
class FakeGio : public ScriptedTool
{
public:
    struct Call
    {
        QStringList arguments;
        QByteArray standardInput;
        qint64 pid = 0;
    };

    FakeGio();

    QString gioPath() const { return path(QStringLiteral("bin/gio")); }
    // The folder "mounted" shares show: a plain local folder.
    QString share() const { return path(QStringLiteral("mnt/share")); }

    QList<Call> calls() const;
};

} // namespace PelkTest
