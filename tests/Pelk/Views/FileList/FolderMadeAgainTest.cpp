// A shown folder that is removed, replaced or made again is followed by its path: every list
// on it reads what is there now and goes on hearing its changes. Going to the folder shown
// reads it again, also one that was not there when the list came to it.
#include "TestRegistry.h"
#include "FileListViewFixture.h"

#include <QDir>
#include <QFile>
#include <QScopeGuard>

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

using namespace Pelk;
using PelkTest::FileListFixture;

namespace {

bool shows(const FileListController &list, const QUrl &item)
{
    return list.model()->rowOf(item) >= 0;
}

} // namespace

class FolderMadeAgainTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // `rm -rf F && mkdir F` (a build folder), another folder renamed over it (a tool that
    // writes a new copy and renames it into place), F moved away and another moved in, or
    // removed while something holds it open: one list on it, or two panes sharing its
    // watch. Each shows the new folder's entries, then a file made in it afterwards.
    void followedByItsPath_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<int>("lists");
        QTest::newRow("removed and made again") << "remove" << 1;
        QTest::newRow("removed and made again, two panes") << "remove" << 2;
        QTest::newRow("renamed over") << "over" << 1;
        QTest::newRow("renamed over, two panes") << "over" << 2;
        QTest::newRow("moved away, another moved in") << "move" << 1;
        QTest::newRow("removed while held open") << "held" << 1;
    }
    void followedByItsPath()
    {
        QFETCH(QString, how);
        QFETCH(int, lists);
        FileListFixture f;
        if (how != "over")
            f.tree.makeFile(QStringLiteral("F/one.txt"));
        else
            f.tree.makeDir(QStringLiteral("F"));
        QVERIFY(f.open(QStringLiteral("F")));
        std::unique_ptr<FileListView> second;
        QList<FileListController *> shown{f.controller()};
        if (lists == 2) {
            f.app->setPaneCount(2);
            PaneState *other = f.app->panes().at(1);
            other->activeTab()->navigate(f.url(QStringLiteral("F")));
            second = std::make_unique<FileListView>(other, f.app.get());
            second->show();
            QVERIFY(PelkTest::waitListLoaded(*second->controller(), f.url(QStringLiteral("F"))));
            shown << second->controller();
        }
        const QByteArray folder = QFile::encodeName(f.tree.path(QStringLiteral("F")));
        f.tree.makeFile(QStringLiteral("G/two.txt"));
        const QByteArray made = QFile::encodeName(f.tree.path(QStringLiteral("G")));
        int held = -1;
        const auto closeHeld = qScopeGuard([&held] {
            if (held >= 0)
                ::close(held);
        });
        if (how == "remove") {
            QVERIFY(QDir(f.tree.path(QStringLiteral("F"))).removeRecursively());
            QVERIFY(QDir().mkdir(f.tree.path(QStringLiteral("F"))));
            f.tree.makeFile(QStringLiteral("F/two.txt"));
        } else if (how == "over") {
            QCOMPARE(::rename(made.constData(), folder.constData()), 0);
        } else if (how == "move") {
            QVERIFY(QDir().rename(f.tree.path(QStringLiteral("F")), f.tree.path(QStringLiteral("F.old"))));
            QCOMPARE(::rename(made.constData(), folder.constData()), 0);
        } else {
            held = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            QVERIFY(held >= 0);
            QVERIFY(QDir(f.tree.path(QStringLiteral("F"))).removeRecursively());
            QCOMPARE(::rename(made.constData(), folder.constData()), 0);
        }
        for (FileListController *list : std::as_const(shown)) {
            QTRY_VERIFY(shows(*list, f.url(QStringLiteral("F/two.txt"))));
            QVERIFY(!shows(*list, f.url(QStringLiteral("F/one.txt"))));
        }
        f.tree.makeFile(QStringLiteral("F/three.txt"));
        for (FileListController *list : std::as_const(shown)) {
            QTRY_VERIFY(shows(*list, f.url(QStringLiteral("F/three.txt"))));
            QVERIFY(!list->loadError());
        }
        second.reset();
    }

    // A folder that was not there when the list came to it has nothing watching it: going to
    // it again (the same path typed in the address bar) reads it, and from then on its changes
    // show.
    void goingToTheFolderShownReadsItAgain()
    {
        FileListFixture f;
        QVERIFY(f.open());
        QVERIFY(f.navigate(QStringLiteral("later")));
        QVERIFY(f.controller()->loadError().has_value());
        f.tree.makeFile(QStringLiteral("later/made.txt"));
        const qsizetype steps = f.tab()->history().size();
        f.tab()->navigate(f.url(QStringLiteral("later")));
        QTRY_VERIFY(shows(*f.controller(), f.url(QStringLiteral("later/made.txt"))));
        QVERIFY(!f.controller()->loadError());
        QCOMPARE(f.tab()->history().size(), steps); // the same place, not another step back
        f.tree.makeFile(QStringLiteral("later/after.txt"));
        QTRY_VERIFY(shows(*f.controller(), f.url(QStringLiteral("later/after.txt"))));
    }
};

PELK_TEST_CLASS(FolderMadeAgainTest)
#include "FolderMadeAgainTest.moc"
