#include "FakeGio.h"

#include <QFile>

namespace PelkTest {

FakeGio::FakeGio()
{
    tree().makeDir(QStringLiteral("mnt/share"));
    // A listing is gio's own listing of the share folder: "smb://USER@HOST/SHARE/" stands
    // for it.
    QByteArray fallback = "  if [ \"$1\" = info ]; then\n"
                          "    printf 'name: /\\nuri: %s\\nlocal path: %s\\n' \"$4\" '@SHARE@'\n"
                          "  fi\n"
                          "  if [ \"$1\" = list ]; then\n"
                          "    eval \"uri=\\${$#}\"\n"
                          "    exec /usr/bin/gio list -u -l -n -a \"$6\" \"file://@SHARE@/${uri#smb://*/*/}\"\n"
                          "  fi\n";
    fallback.replace("@SHARE@", QFile::encodeName(share()));
    install({QStringLiteral("gio")}, "cat > \"$call/stdin\"\n", fallback);
}

QList<FakeGio::Call> FakeGio::calls() const
{
    QList<Call> calls;
    for (const Run &run : runs())
        calls.append(Call{run.arguments, read(run.folder + QStringLiteral("stdin")), run.pid});
    return calls;
}

} // namespace PelkTest
