/*
 * Puts a shell script in place of command-line tools and reads back how each run was called.
 * install() writes the script, reply() leaves an answer in a folder with the run's number, and
 * runs() collects what the runs recorded. The "runs" folder is the only link between test and
 * script, so an answer must be there before its run looks for it.
 */
#include "ScriptedTool.h"

#include <QDir>
#include <QFile>

namespace PelkTest {

void ScriptedTool::install(const QStringList &tools, const QByteArray &recording, const QByteArray &fallback)
{
    m_tree.makeDir(QStringLiteral("runs"));
    // Without a count file n is 0, and 1 is stored for the next run. A reply's script is sourced,
    // not started as a child, so an exit in it ends the whole run.
    QByteArray script = "#!/bin/sh\n"
                        "dir='@DIR@'\n"
                        "n=$(cat \"$dir/count\" 2>/dev/null || echo 0)\n"
                        "echo $((n + 1)) > \"$dir/count\"\n"
                        "call=\"$dir/call-$n\"\n"
                        "mkdir \"$call\"\n"
                        "echo $$ > \"$call/pid\"\n"
                        "printf '%s\\n' \"$@\" > \"$call/argv\"\n"
        + recording
        + "reply=\"$dir/reply-$n\"\n"
          "if [ ! -d \"$reply\" ]; then\n"
        + fallback
        + "  exit 0\n"
          "fi\n"
          "[ -f \"$reply/script\" ] && . \"$reply/script\"\n"
          "[ -f \"$reply/stdout\" ] && cat \"$reply/stdout\"\n"
          "[ -f \"$reply/stderr\" ] && cat \"$reply/stderr\" >&2\n"
          "exit \"$(cat \"$reply/rc\")\"\n";
    script.replace("@DIR@", QFile::encodeName(m_tree.path(QStringLiteral("runs"))));
    for (const QString &tool : tools) {
        const QString path = m_tree.makeFile(QStringLiteral("bin/") + tool, script);
        QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
}

void ScriptedTool::reply(int call, const QByteArray &standardOutput, const QByteArray &standardError, int exitCode,
                         const QByteArray &script)
{
    const QString folder = QStringLiteral("runs/reply-%1/").arg(call);
    m_tree.makeFile(folder + QStringLiteral("stdout"), standardOutput);
    m_tree.makeFile(folder + QStringLiteral("stderr"), standardError);
    // Written for every reply, because the script takes its exit code from this file whenever the
    // reply folder exists.
    m_tree.makeFile(folder + QStringLiteral("rc"), QByteArray::number(exitCode));
    if (!script.isEmpty())
        m_tree.makeFile(folder + QStringLiteral("script"), script);
}

QList<ScriptedTool::Run> ScriptedTool::runs() const
{
    QList<Run> runs;
    // Numbers have no gaps, so the first missing folder ends the list.
    for (int n = 0;; ++n) {
        const QString folder = m_tree.path(QStringLiteral("runs/call-%1/").arg(n));
        if (!QDir(folder).exists())
            break;
        Run run;
        run.folder = folder;
        // Arguments a and b are stored as "a\nb\n", which splits into a, b and an empty string.
        run.arguments = QString::fromUtf8(read(folder + QStringLiteral("argv"))).split(QLatin1Char('\n'));
        run.arguments.removeLast(); // after the last argument's line feed
        run.pid = QString::fromUtf8(read(folder + QStringLiteral("pid"))).trimmed().toLongLong();
        runs.append(run);
    }
    return runs;
}

QByteArray ScriptedTool::read(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace PelkTest
