/*
 * Installs one script body under both tool names, then turns the files each run left in its folder
 * into Call records.
 */
#include "FakeOpenSSH.h"

namespace PelkTest {

FakeOpenSSH::FakeOpenSSH()
{
    // A run with -s leaves its input unread and writes no batch; any other run reads to the end of
    // its input.
    install({QStringLiteral("sftp"), QStringLiteral("ssh")},
            "basename \"$0\" > \"$call/tool\"\n"
            "case \" $* \" in *\" -s \"*) ;; *) cat > \"$call/batch\";; esac\n",
            "  case \" $* \" in\n"
            "    *\" -O check \"*) echo 'Control socket connect(x): No such file or directory' >&2; exit 255;;\n"
            "  esac\n");
}

QList<FakeOpenSSH::Call> FakeOpenSSH::calls() const
{
    QList<Call> calls;
    for (const Run &run : runs()) {
        Call call;
        call.tool = QString::fromUtf8(read(run.folder + QStringLiteral("tool"))).trimmed();
        call.arguments = run.arguments;
        call.batch = QString::fromUtf8(read(run.folder + QStringLiteral("batch")));
        call.pid = run.pid;
        calls.append(call);
    }
    return calls;
}

// The echoed commands mark where each of the two lists begins.
QByteArray FakeOpenSSH::listing(const QByteArray &longLines, const QByteArray &names)
{
    return "sftp> cd \"x\"\nsftp> ls -la\n" + longLines + "sftp> ls -1a\n" + names;
}

} // namespace PelkTest
