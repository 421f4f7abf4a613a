/*
 * Checks how typed text becomes a folder URL, which URLs count as existing folders, and how
 * earlier entries are remembered and stored. The expected paths are built on the current home
 * folder. Remembering works on a plain list that is passed in and returned, while loading and
 * storing go through the standard user defaults, which are reset before each test.
 */
#include "TestRegistry.h"

#include "../ModelTestSupport.h"

#include "Models/Navigation/GoToFolder.h"
#include "Models/Navigation/PathExpansion.h"
#include "Platform/UserDefaults.h"

#include <QFile>
#include <QJsonArray>
#include <QTemporaryDir>
#include <QTest>

using namespace Pelk;

// How a typed location is resolved and how the recent entries are kept.
class GoToFolderTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The stored history test depends on this: its first check expects no history at all.
    void init() { PelkTest::resetStandardDefaults(); }

    void resolve_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("path");
        const QString home = PathExpansion::homeFolder();
        QTest::newRow("tilde") << "~" << home;
        QTest::newRow("relative to home") << "Documents" << home + "/Documents";
        QTest::newRow("braced variable") << "${HOME}/Projects" << home + "/Projects";
        QTest::newRow("bare variable") << "$HOME/Projects" << home + "/Projects";
        // Names are case-sensitive, so "$home" is no variable and stays as an ordinary folder name
        // below home.
        QTest::newRow("lower case does not match") << "$home/Projects" << home + "/$home/Projects";
        QTest::newRow("undefined variable") << "$NOPE/x" << home + "/$NOPE/x";
        // The variable holds "~", set in resolve(). The row passes because variables are expanded
        // before the tilde; the other way round, "~" would be left as a folder name.
        QTest::newRow("variable then tilde") << "$PELK_TILDE/x" << home + "/x";
        QTest::newRow("absolute") << "/tmp" << "/tmp";
        QTest::newRow("two leading slashes are one folder") << "//tmp/x" << "/tmp/x";
        // A file URL is taken literally, so "$HOME" in it is not expanded.
        QTest::newRow("file URL as it is") << "file:///tmp/$HOME" << "/tmp/$HOME";
        // The open bracket makes the host invalid. The text is then treated as a relative path
        // below home, where the two slashes after "file:" become one.
        QTest::newRow("unparsable file URL is a path") << "file://[bad/x" << home + "/file:/[bad/x";
    }
    void resolve()
    {
        QFETCH(QString, text);
        QFETCH(QString, path);
        qputenv("PELK_TILDE", "~");
        const QUrl url = GoToFolder::resolve(text);
        QVERIFY(url.isLocalFile());
        // The fully decoded form is compared, so percent-encoding in the URL cannot make a plain
        // expected path differ.
        QCOMPARE(url.path(QUrl::FullyDecoded), path);
    }

    void notFoundNamesTheResolvedPath()
    {
        const QUrl url = GoToFolder::resolve(QStringLiteral("$NOPE/x"));
        // The message shows the full resolved path and not the text as typed, so the user can see
        // where the folder was looked for.
        QCOMPARE(GoToFolder::notFoundMessage(url), QStringLiteral("Folder not found: ") + PathExpansion::homeFolder() + QStringLiteral("/$NOPE/x"));
    }

    void onlyExistingFoldersCount()
    {
        QTemporaryDir dir;
        QFile file(dir.filePath(QStringLiteral("file.txt")));
        // Opening for writing creates the file, so it is refused below for being a file and not
        // for being absent.
        QVERIFY(file.open(QIODevice::WriteOnly));
        QVERIFY(GoToFolder::isExistingFolder(QUrl::fromLocalFile(dir.path())));
        QVERIFY(!GoToFolder::isExistingFolder(QUrl::fromLocalFile(file.fileName())));
        QVERIFY(!GoToFolder::isExistingFolder(QUrl::fromLocalFile(dir.filePath(QStringLiteral("missing")))));
        // Another machine's file URL is never taken for a local folder of the same path.
        QVERIFY(!GoToFolder::isExistingFolder(QUrl(QStringLiteral("file://elsewhere") + dir.path())));
        // "localhost" names this machine, so the host is accepted here, unlike the one above.
        QVERIFY(GoToFolder::isExistingFolder(QUrl(QStringLiteral("file://localhost") + dir.path())));
    }

    void historyKeepsTwentyNewestFirst()
    {
        QStringList history;
        // One entry more than the list holds: "/entry/1" is pushed out, which leaves 21 first and
        // 2 last.
        for (int i = 1; i <= 21; ++i)
            history = GoToFolder::remembered(history, QStringLiteral("/entry/%1").arg(i));
        QCOMPARE(history.size(), 20);
        QCOMPARE(history.first(), QStringLiteral("/entry/21"));
        QCOMPARE(history.last(), QStringLiteral("/entry/2"));
        // An entry already there moves to the top instead of appearing twice.
        history = GoToFolder::remembered(history, QStringLiteral("/entry/10"));
        QCOMPARE(history.size(), 20);
        QCOMPARE(history.first(), QStringLiteral("/entry/10"));
        QCOMPARE(history.count(QStringLiteral("/entry/10")), 1);
        // Entries are compared exactly.
        QCOMPARE(GoToFolder::remembered({QStringLiteral("~/A")}, QStringLiteral("~/a")), (QStringList{"~/a", "~/A"}));
    }

    void storedHistoryIsReadOnlyWhenItIsTexts()
    {
        UserDefaults &defaults = UserDefaults::standard();
        QCOMPARE(GoToFolder::loadHistory(), QStringList());
        GoToFolder::storeHistory({QStringLiteral("~/b"), QStringLiteral("$HOME/a")});
        // Entries come back as they were typed, with "~" and "$HOME" unexpanded.
        QCOMPARE(GoToFolder::loadHistory(), (QStringList{"~/b", "$HOME/a"}));
        // One element that is not text makes the whole array unusable; the "/a" in it is not
        // rescued.
        defaults.setValue(GoToFolder::historyKey(), QJsonArray{QStringLiteral("/a"), 3});
        QCOMPARE(GoToFolder::loadHistory(), QStringList());
        // A bare text is not taken for a list with one entry.
        defaults.setValue(GoToFolder::historyKey(), QStringLiteral("/a"));
        QCOMPARE(GoToFolder::loadHistory(), QStringList());
    }
};

PELK_TEST_CLASS(GoToFolderTest)
#include "GoToFolderTest.moc"
