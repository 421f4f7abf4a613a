// What the window says of transfers it could not carry out: a paste that failed, and a copy or
// move to the other pane between a remote pane and a local one, with real keys on the real
// window.
#include "TestRegistry.h"
#include "WindowTestSupport.h"

#include "Models/Remotes/RemoteSession.h"
#include "Views/ContextMenu/FileContextMenu.h"
#include "Views/Queue/QueueStrip.h"

#include "Platform/PelkError.h"
#include "Remotes/RemoteAdapterDriver.h"
#include "Remotes/RemoteFilesystemAdapter.h"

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

// A server whose folder "/box" holds one file.
class BoxAdapter : public RemoteFilesystemAdapter
{
public:
    QCoro::Task<QList<RemoteListing>> listRemote(QString at, CancellationToken = {}) override
    {
        if (at != QLatin1String("/box"))
            throw PelkError(QStringLiteral("No such folder."));
        co_return QList<RemoteListing>{{QStringLiteral("/box/notes.txt"), QStringLiteral("notes.txt"), 10, false, std::nullopt}};
    }
};

std::shared_ptr<RemoteSession> boxSession()
{
    Connection box;
    box.id = QUuid::createUuid();
    box.name = QStringLiteral("Box");
    box.kind = ConnectionKind::sftp;
    auto driver = std::make_shared<RemoteAdapterDriver>(RemoteSession::scheme(box.kind), box.id, std::make_shared<BoxAdapter>());
    return std::make_shared<RemoteSession>(box, driver);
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

    // F5 and F6 between a remote pane and a local one take nothing (the queue copies local items
    // into local folders), and say why in the active list as Ctrl+V does there.
    void transfersBetweenARemoteAndALocalPaneSayWhy_data()
    {
        QTest::addColumn<bool>("fromRemote");
        QTest::addColumn<bool>("selected");
        QTest::addColumn<int>("key");
        QTest::newRow("F5, a remote item to a local folder") << true << true << int(Qt::Key_F5);
        QTest::newRow("F6, a remote item to a local folder") << true << true << int(Qt::Key_F6);
        QTest::newRow("F5, the remote folder itself to a local folder") << true << false << int(Qt::Key_F5);
        QTest::newRow("F5, a local item to a remote folder") << false << true << int(Qt::Key_F5);
        QTest::newRow("F6, a local item to a remote folder") << false << true << int(Qt::Key_F6);
    }
    void transfersBetweenARemoteAndALocalPaneSayWhy()
    {
        QFETCH(bool, fromRemote);
        QFETCH(bool, selected);
        QFETCH(int, key);
        WindowFixture f(2);
        f.tree.makeFile(QStringLiteral("here/a.txt"), "a");
        const int remote = fromRemote ? 0 : 1;
        const int local = 1 - remote;
        QVERIFY(f.show(local, QStringLiteral("here")));
        TabState *tab = f.pane(remote)->newRemoteTab(boxSession(), QStringLiteral("/box"));
        f.pane(remote)->setActiveTabID(tab->id());
        QVERIFY(f.waitLoaded(remote, tab->url()));
        QTRY_COMPARE(f.controller(remote)->model()->rowCount(), 1);
        const QList<QString> before = f.disk();

        f.activate(0);
        f.list(0)->focusRows();
        if (selected)
            f.controller(0)->setSelection({fromRemote ? f.controller(0)->model()->urlAt(0) : f.url(QStringLiteral("here/a.txt"))});
        WindowFixture::key(Qt::Key(key));
        const QString why = fromRemote ? FileContextMenu::remoteItemsMessage() : FileContextMenu::remoteFolderMessage();
        QTRY_COMPARE(f.controller(0)->actionMessage().value_or(QString()), why);
        QVERIFY(!f.controller(1)->actionMessage());
        WindowFixture::settle(100);
        QCOMPARE(f.disk(), before);

        // The same sentence as a paste of the same items into the same folder gives.
        f.controller(0)->dismissActionMessage();
        FileContextMenu::copy({fromRemote ? f.controller(0)->model()->urlAt(0) : f.url(QStringLiteral("here/a.txt"))},
                              f.pane(remote)->activeTab()->remoteSession());
        f.activate(1);
        f.list(1)->focusRows();
        WindowFixture::key(Qt::Key_V, Qt::ControlModifier);
        QTRY_COMPARE(f.controller(1)->actionMessage().value_or(QString()), why);
        QGuiApplication::clipboard()->clear();
    }
};

PELK_TEST_CLASS(WindowTransferNoticeTest)
#include "WindowTransferNoticeTest.moc"
