#pragma once

#include "TempTree.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace PelkTest {

// What the recording stand-ins for the remotes' tools (sftp and ssh, gio) share: a shell
// script that numbers its runs from 0 across every tool it stands in for, writes each run's
// pid and arguments (and whatever more the stand-in records) to a folder of its own, then
// answers as the test set up that run, or as the stand-in's default when it did not.
class ScriptedTool
{
public:
    // What run number `call` prints and returns; `script` is shell code it runs first.
    void reply(int call, const QByteArray &standardOutput, const QByteArray &standardError = {}, int exitCode = 0,
               const QByteArray &script = {});

    QString path(const QString &relative) const { return m_tree.path(relative); }
    TempTree &tree() { return m_tree; }

protected:
    struct Run
    {
        QString folder; // where the run wrote what it recorded, ending in "/"
        QStringList arguments;
        qint64 pid = 0;
    };

    // Writes the script as each of tools under "bin/". `recording` is shell code run with
    // $call the run's folder; `fallback` runs when the test set no answer for the run, and the
    // run then exits 0. "@DIR@" in either stands for the folder of runs.
    void install(const QStringList &tools, const QByteArray &recording, const QByteArray &fallback);
    QList<Run> runs() const;
    static QByteArray read(const QString &path);

private:
    TempTree m_tree;
};

} // namespace PelkTest
