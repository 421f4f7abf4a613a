// What the stores could not keep is said in the window, as a favourites write that failed is:
// a store's file set aside because it could not be read (which, how large, where it was
// kept), and settings the disk refused.
#include "TestRegistry.h"
#include "WindowTestSupport.h"

#include "Models/Preferences/PreferencesStore.h"
#include "Platform/JsonFile.h"
#include "Platform/Paths.h"
#include "Platform/StoreNotices.h"
#include "Platform/UserDefaults.h"
#include "Transfers/TransferQueue.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QScopeGuard>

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

    // The config folder refuses the write (a file stands where the folder should be, which
    // refuses root too): the window says the settings were not saved; the value stays in
    // effect, and the next change once the folder is back is saved whole.
    void settingsThatCannotBeSavedAreSaid()
    {
        WindowFixture f;
        QVERIFY(f.show(0));
        const QString folder = Paths::configDir();
        const QString aside = folder + QStringLiteral(".aside");
        QVERIFY(QDir().rename(folder, aside));
        const auto restore = qScopeGuard([&] {
            QFile::remove(folder);
            QDir().rename(aside, folder);
        });
        {
            QFile blocker(folder);
            QVERIFY(blocker.open(QIODevice::WriteOnly));
        }
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral(" not saved: ")));
        PreferencesStore &preferences = PreferencesStore::shared();
        const bool shown = preferences.showHiddenFiles();
        preferences.setShowHiddenFiles(!shown);
        UserDefaults::standard().flush();
        QTRY_VERIFY(banner(f).has_value());
        QVERIFY2(banner(f)->startsWith(UserDefaults::saveFailureMessage(QString())), qPrintable(*banner(f)));
        QCOMPARE(preferences.showHiddenFiles(), !shown);

        QVERIFY(QFile::remove(folder));
        QVERIFY(QDir().rename(aside, folder));
        preferences.setShowHiddenFiles(shown);
        UserDefaults::standard().flush();
        QVERIFY(PelkTest::readFile(UserDefaults::standard().filePath()).contains("\"showHidden\""));
    }
};

PELK_TEST_CLASS(WindowStoreNoticeTest)
#include "WindowStoreNoticeTest.moc"
