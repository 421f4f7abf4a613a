#include "FileListViewFixture.h"
#include "TestRegistry.h"

#include "Models/Preferences/PreferencesStore.h"
#include "Platform/InotifyHub.h"
#include "Views/FileList/FileListRoles.h"
#include "Views/FileList/FolderCountResolver.h"

#include <QDir>
#include <QFile>

#include <algorithm>

using namespace Pelk;
using namespace PelkTest;

namespace {

constexpr int settleMs = 20000; // a change is heard within 0.2 s and counted on the I/O pool

// Waits until the watches of the folders in sight stand.
bool watchesStand(FolderCountResolver &counts)
{
    return QTest::qWaitFor([&counts] {
        QList<QUrl> shown = counts.shownFolders();
        QList<QUrl> watched = counts.watchedFolders();
        std::sort(shown.begin(), shown.end());
        std::sort(watched.begin(), watched.end());
        return !shown.isEmpty() && shown == watched;
    }, settleMs);
}

} // namespace

// The item count of a folder row follows what is made, removed and moved inside the folder
// while its row is in sight, with no need to leave the folder and come back; rows out of sight
// are neither watched nor counted.
class FolderCountsTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init() { PreferencesStore::shared().setShowHiddenFiles(false); }

    void aShownFolderCountFollowsItsInside_data()
    {
        QTest::addColumn<QStringList>("before");
        QTest::addColumn<QString>("change");
        QTest::addColumn<int>("after");
        QTest::newRow("files made") << QStringList{} << "make a b c" << 3;
        QTest::newRow("files removed") << QStringList{"a", "b", "c"} << "remove a b" << 1;
        QTest::newRow("moved in and out") << QStringList{"a"} << "move" << 2;
        QTest::newRow("a folder made") << QStringList{"a"} << "folder" << 2;
        QTest::newRow("a hidden file, then a shown one") << QStringList{} << "hidden" << 1;
    }
    void aShownFolderCountFollowsItsInside()
    {
        QFETCH(QStringList, before);
        QFETCH(QString, change);
        QFETCH(int, after);
        FileListFixture f;
        f.tree.makeDir(QStringLiteral("Sub"));
        f.tree.makeFile(QStringLiteral("loose.txt"), "x");
        f.tree.makeFile(QStringLiteral("Elsewhere/p"), "p");
        f.tree.makeFile(QStringLiteral("Elsewhere/q"), "q");
        for (const QString &name : before)
            f.tree.makeFile(QStringLiteral("Sub/") + name, "x");
        QVERIFY(f.open());
        QTRY_COMPARE_WITH_TIMEOUT(f.model()->folderItemCount(f.url("Sub")), std::optional<int>(int(before.size())), settleMs);
        QVERIFY(watchesStand(f.controller()->folderCounts()));

        const QString sub = f.tree.path(QStringLiteral("Sub"));
        if (change == QLatin1String("make a b c")) {
            for (const char *name : {"a", "b", "c"})
                f.tree.makeFile(QStringLiteral("Sub/") + QLatin1String(name), "x");
        } else if (change == QLatin1String("remove a b")) {
            QVERIFY(QFile::remove(sub + "/a") && QFile::remove(sub + "/b"));
        } else if (change == QLatin1String("move")) {
            QVERIFY(QFile::rename(sub + "/a", f.tree.path("Elsewhere/a")));
            QVERIFY(QFile::rename(f.tree.path("Elsewhere/p"), sub + "/p"));
            QVERIFY(QFile::rename(f.tree.path("Elsewhere/q"), sub + "/q"));
        } else if (change == QLatin1String("folder")) {
            QVERIFY(QDir().mkdir(sub + "/inner"));
        } else {
            f.tree.makeFile(QStringLiteral("Sub/.dotfile"), "x");
            f.tree.makeFile(QStringLiteral("Sub/shown"), "x");
        }
        QTRY_COMPARE_WITH_TIMEOUT(f.model()->folderItemCount(f.url("Sub")), std::optional<int>(after), settleMs);
        const QModelIndex row = f.model()->index(f.rowNamed(QStringLiteral("Sub")));
        QCOMPARE(row.data(FileListRole::FolderItemCount).toInt(), after);
    }

    // In a folder of thousands of folders only the rows in sight are watched and counted;
    // scrolled away, a row's watch goes, and scrolled back it is counted afresh.
    void onlyFoldersInSightAreFollowed()
    {
        FileListFixture f;
        constexpr int folders = 2000;
        for (int i = 0; i < folders; ++i)
            QVERIFY(QDir().mkdir(f.tree.path(QStringLiteral("f%1").arg(i, 4, 10, QLatin1Char('0')))));
        InotifyHub &hub = InotifyHub::shared();
        const int before = hub.watchCount(InotifyHub::Share::listings);
        QVERIFY(f.open());
        FolderCountResolver &counts = f.controller()->folderCounts();
        QVERIFY(watchesStand(counts));
        const int inSight = int(counts.shownFolders().size());
        QVERIFY2(inSight > 0 && inSight < 100, qPrintable(QString::number(inSight)));
        // The listed folder's own watch and the one above it (for its name), and one for each
        // folder in sight.
        QVERIFY(hub.watchCount(InotifyHub::Share::listings) <= before + 2 + inSight);
        const QUrl first = f.url(QStringLiteral("f0000"));
        const QUrl last = f.url(QStringLiteral("f1999"));
        QTRY_COMPARE_WITH_TIMEOUT(f.model()->folderItemCount(first), std::optional<int>(0), settleMs);
        QVERIFY(!f.model()->folderItemCount(last));

        f.list()->scrollToBottom();
        QTRY_VERIFY_WITH_TIMEOUT(counts.shownFolders().contains(last), settleMs);
        QVERIFY(watchesStand(counts));
        QVERIFY(!counts.shownFolders().contains(first));
        QVERIFY(!counts.watchedFolders().contains(first));
        QVERIFY(hub.watchCount(InotifyHub::Share::listings) <= before + 2 + int(counts.shownFolders().size()));
        QTRY_COMPARE_WITH_TIMEOUT(f.model()->folderItemCount(last), std::optional<int>(0), settleMs);
        f.tree.makeFile(QStringLiteral("f1999/new"), "x");
        QTRY_COMPARE_WITH_TIMEOUT(f.model()->folderItemCount(last), std::optional<int>(1), settleMs);

        // Changed while out of sight: counted again when it comes back.
        f.tree.makeFile(QStringLiteral("f0000/new"), "x");
        f.list()->scrollToTop();
        QTRY_COMPARE_WITH_TIMEOUT(f.model()->folderItemCount(first), std::optional<int>(1), settleMs);

        // A hidden list follows nothing.
        f.view->hide();
        QTRY_VERIFY_WITH_TIMEOUT(counts.shownFolders().isEmpty() && counts.watchedFolders().isEmpty(), settleMs);
        QTRY_VERIFY_WITH_TIMEOUT(hub.watchCount(InotifyHub::Share::listings) <= before + 2, settleMs);
    }
};

PELK_TEST_CLASS(FolderCountsTest)
#include "FolderCountsTest.moc"
