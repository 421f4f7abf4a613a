#include "FakeOpenSSH.h"

#include <QDir>
#include <QFile>

namespace PelkTest {

namespace {

const char *const kScript = R"SH(#!/bin/sh
dir='@DIR@'
tool=$(basename "$0")
n=$(cat "$dir/count" 2>/dev/null || echo 0)
echo $((n + 1)) > "$dir/count"
call="$dir/call-$n"
mkdir "$call"
echo "$tool" > "$call/tool"
echo $$ > "$call/pid"
printf '%s\n' "$@" > "$call/argv"
prev=
for a in "$@"; do
  if [ "$prev" = "-b" ]; then
    cp "$a" "$call/batch"; echo "$a" > "$call/batchpath"; stat -c %a "$a" > "$call/batchmode"
  fi
  prev=$a
done
reply="$dir/reply-$n"
if [ ! -d "$reply" ]; then
  case " $* " in
    *" -O check "*) echo 'Control socket connect(x): No such file or directory' >&2; exit 255;;
  esac
  exit 0
fi
[ -f "$reply/script" ] && . "$reply/script"
[ -f "$reply/stdout" ] && cat "$reply/stdout"
[ -f "$reply/stderr" ] && cat "$reply/stderr" >&2
exit "$(cat "$reply/rc")"
)SH";

QString readText(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

} // namespace

FakeOpenSSH::FakeOpenSSH()
{
    QByteArray script(kScript);
    script.replace("@DIR@", QFile::encodeName(m_tree.path(QStringLiteral("runs"))));
    m_tree.makeDir(QStringLiteral("runs"));
    for (const QString &tool : {QStringLiteral("sftp"), QStringLiteral("ssh")}) {
        const QString path = m_tree.makeFile(QStringLiteral("bin/") + tool, script);
        QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
}

void FakeOpenSSH::reply(int call, const QByteArray &standardOutput, const QByteArray &standardError, int exitCode,
                        const QByteArray &script)
{
    const QString folder = QStringLiteral("runs/reply-%1/").arg(call);
    m_tree.makeFile(folder + QStringLiteral("stdout"), standardOutput);
    m_tree.makeFile(folder + QStringLiteral("stderr"), standardError);
    m_tree.makeFile(folder + QStringLiteral("rc"), QByteArray::number(exitCode));
    if (!script.isEmpty())
        m_tree.makeFile(folder + QStringLiteral("script"), script);
}

QList<FakeOpenSSH::Call> FakeOpenSSH::calls() const
{
    QList<Call> calls;
    for (int n = 0;; ++n) {
        const QString folder = m_tree.path(QStringLiteral("runs/call-%1/").arg(n));
        if (!QDir(folder).exists())
            break;
        Call call;
        call.tool = readText(folder + QStringLiteral("tool")).trimmed();
        call.arguments = readText(folder + QStringLiteral("argv")).split(QLatin1Char('\n'));
        call.arguments.removeLast(); // after the last argument's line feed
        call.batch = readText(folder + QStringLiteral("batch"));
        call.batchPath = readText(folder + QStringLiteral("batchpath")).trimmed();
        call.batchMode = readText(folder + QStringLiteral("batchmode")).trimmed();
        call.pid = readText(folder + QStringLiteral("pid")).trimmed().toLongLong();
        calls.append(call);
    }
    return calls;
}

} // namespace PelkTest
