#include "FakeOpenSSH.h"

namespace PelkTest {

FakeOpenSSH::FakeOpenSSH()
{
    install({QStringLiteral("sftp"), QStringLiteral("ssh")},
            "basename \"$0\" > \"$call/tool\"\n"
            "prev=\n"
            "for a in \"$@\"; do\n"
            "  if [ \"$prev\" = \"-b\" ]; then\n"
            "    cp \"$a\" \"$call/batch\"; echo \"$a\" > \"$call/batchpath\"; stat -c %a \"$a\" > \"$call/batchmode\"\n"
            "  fi\n"
            "  prev=$a\n"
            "done\n",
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
        call.batchPath = QString::fromUtf8(read(run.folder + QStringLiteral("batchpath"))).trimmed();
        call.batchMode = QString::fromUtf8(read(run.folder + QStringLiteral("batchmode"))).trimmed();
        call.pid = run.pid;
        calls.append(call);
    }
    return calls;
}

} // namespace PelkTest
