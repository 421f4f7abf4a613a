#include "FakeGio.h"

#include <QDir>
#include <QFile>

namespace PelkTest {

namespace {

const char *const kScript = R"SH(#!/bin/sh
dir='@DIR@'
n=$(cat "$dir/count" 2>/dev/null || echo 0)
echo $((n + 1)) > "$dir/count"
call="$dir/call-$n"
mkdir "$call"
echo $$ > "$call/pid"
printf '%s\n' "$@" > "$call/argv"
cat > "$call/stdin"
reply="$dir/reply-$n"
if [ ! -d "$reply" ]; then
  if [ "$1" = info ]; then
    printf 'name: /\nuri: %s\nlocal path: %s\n' "$4" '@SHARE@'
  fi
  exit 0
fi
[ -f "$reply/script" ] && . "$reply/script"
[ -f "$reply/stdout" ] && cat "$reply/stdout"
[ -f "$reply/stderr" ] && cat "$reply/stderr" >&2
exit "$(cat "$reply/rc")"
)SH";

QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

FakeGio::FakeGio()
{
    m_tree.makeDir(QStringLiteral("runs"));
    m_tree.makeDir(QStringLiteral("mnt/share"));
    QByteArray script(kScript);
    script.replace("@DIR@", QFile::encodeName(m_tree.path(QStringLiteral("runs"))));
    script.replace("@SHARE@", QFile::encodeName(share()));
    const QString path = m_tree.makeFile(QStringLiteral("bin/gio"), script);
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

void FakeGio::reply(int call, const QByteArray &standardOutput, const QByteArray &standardError, int exitCode,
                    const QByteArray &script)
{
    const QString folder = QStringLiteral("runs/reply-%1/").arg(call);
    m_tree.makeFile(folder + QStringLiteral("stdout"), standardOutput);
    m_tree.makeFile(folder + QStringLiteral("stderr"), standardError);
    m_tree.makeFile(folder + QStringLiteral("rc"), QByteArray::number(exitCode));
    if (!script.isEmpty())
        m_tree.makeFile(folder + QStringLiteral("script"), script);
}

QList<FakeGio::Call> FakeGio::calls() const
{
    QList<Call> calls;
    for (int n = 0;; ++n) {
        const QString folder = m_tree.path(QStringLiteral("runs/call-%1/").arg(n));
        if (!QDir(folder).exists())
            break;
        Call call;
        call.arguments = QString::fromUtf8(readAll(folder + QStringLiteral("argv"))).split(QLatin1Char('\n'));
        call.arguments.removeLast(); // after the last argument's line feed
        call.standardInput = readAll(folder + QStringLiteral("stdin"));
        call.pid = QString::fromUtf8(readAll(folder + QStringLiteral("pid"))).trimmed().toLongLong();
        calls.append(call);
    }
    return calls;
}

} // namespace PelkTest
