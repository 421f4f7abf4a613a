/*
 * Installs a scripted gio that saves its standard input and by default answers info with a local
 * folder.
 */
#include "FakeGio.h"

#include <QFile>

namespace PelkTest {

FakeGio::FakeGio()
{
    tree().makeDir(QStringLiteral("mnt/share"));
    // In "info -a standard::name location" the location is $4, so other arguments would garble the
    // uri line.
    QByteArray fallback = "  if [ \"$1\" = info ]; then\n"
                          "    printf 'name: /\\nuri: %s\\nlocal path: %s\\n' \"$4\" '@SHARE@'\n"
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
