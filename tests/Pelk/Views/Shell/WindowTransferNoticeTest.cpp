// What the window says of transfers it could not carry out, with real keys on the real window.
#include "TestRegistry.h"
#include "WindowTestSupport.h"

#include "Views/Queue/QueueStrip.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QScopeGuard>

#include <sys/mount.h>

using namespace Pelk;
using PelkTest::WindowFixture;

namespace {

QueueStrip *strip(const WindowFixture &f)
{
    return f.window->findChild<QueueStrip *>();
}

} // namespace

class WindowTransferNoticeTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // A paste that fails (a 30 MB file into a volume of 20 MB) is told in the window as a skip
    // is: the strip's notice and the active list's message give its reason; nothing is left
    // on the volume.
    void aFailedPasteIsToldWithItsReason()
    {
        WindowFixture f(2);
        f.tree.makeFile(QStringLiteral("src/big.bin"), QByteArray(30 << 20, 'x'));
        const QString volume = f.tree.makeDir(QStringLiteral("small"));
        if (::mount("pelk-test", QFile::encodeName(volume).constData(), "tmpfs", 0, "size=20m") != 0)
            QSKIP("mounting a small tmpfs needs CAP_SYS_ADMIN");
        const auto unmount = qScopeGuard([&] { ::umount2(QFile::encodeName(volume).constData(), MNT_DETACH); });
        QVERIFY(f.show(1, QStringLiteral("small")));
        QVERIFY(f.show(0, QStringLiteral("src")));
        f.activate(0);
        f.list(0)->focusRows();
        f.controller(0)->setSelection({f.url(QStringLiteral("src/big.bin"))});
        WindowFixture::key(Qt::Key_C, Qt::ControlModifier);
        f.activate(1);
        f.list(1)->focusRows();
        WindowFixture::key(Qt::Key_V, Qt::ControlModifier);

        const QString reason = QStringLiteral("The file “big.bin” couldn’t be saved because there isn’t enough space.");
        QTRY_COMPARE_WITH_TIMEOUT(f.controller(1)->actionMessage().value_or(QString()), reason, 60000);
        QCOMPARE(strip(f)->notice(), reason);
        QCOMPARE(QDir(volume).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList());
        QGuiApplication::clipboard()->clear();
    }
};

PELK_TEST_CLASS(WindowTransferNoticeTest)
#include "WindowTransferNoticeTest.moc"
