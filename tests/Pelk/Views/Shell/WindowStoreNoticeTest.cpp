// What the stores could not keep is said in the window, as a favourites write that failed is:
// a store's file set aside because it could not be read (which, how large, where it was
// kept).
#include "TestRegistry.h"
#include "WindowTestSupport.h"

#include "Platform/JsonFile.h"
#include "Platform/StoreNotices.h"
#include "Transfers/TransferQueue.h"


using namespace Pelk;
using PelkTest::WindowFixture;

namespace {

std::optional<QString> banner(const WindowFixture &f)
{
    return f.controller(0)->actionMessage();
}

} // namespace

class WindowStoreNoticeTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // The queue's file that does not decode is set aside as it is read, at start: the window
    // that is up then, or the first one that comes after, says so with its size and new name.
    void aSetAsideQueueFileIsSaid_data()
    {
        QTest::addColumn<bool>("windowFirst");
        QTest::newRow("the window is up") << true;
        QTest::newRow("the window comes after") << false;
    }
    void aSetAsideQueueFileIsSaid()
    {
        QFETCH(bool, windowFirst);
        PelkTest::TempTree stores;
        const QByteArray broken = "[{\"id\": \"cut short by a full disk";
        const QString file = stores.makeFile(QStringLiteral("Pelk/transfer_queue.json"), broken);
        const QString expected = StoreNotices::setAsideMessage(file, broken.size(), file + QStringLiteral(".bad"));
        std::unique_ptr<WindowFixture> f;
        if (windowFirst) {
            f = std::make_unique<WindowFixture>();
            QVERIFY(f->show(0));
        }
        TransferQueue queue(file);
        QCOMPARE(blockingWait(queue.jobs()).size(), 0);
        QCOMPARE(stores.read(QStringLiteral("Pelk/transfer_queue.json.bad")), broken);
        if (!windowFirst) {
            // The notice reaches the main thread before any window listens.
            QCoreApplication::sendPostedEvents(StoreNotices::current());
            f = std::make_unique<WindowFixture>();
        }
        QTRY_COMPARE(banner(*f), std::optional<QString>(expected));
        QVERIFY(expected.contains(QStringLiteral("\u201Ctransfer_queue.json\u201D")));
        QVERIFY(expected.contains(file + QStringLiteral(".bad")));
    }
};

PELK_TEST_CLASS(WindowStoreNoticeTest)
#include "WindowStoreNoticeTest.moc"
