/*
 * Checks the launcher's search engine by giving it a fixed set of inputs and comparing the ranked
 * rows as short text lines. Most tests call setInputs and then rankCached, which answers at once
 * from those inputs; the file test uses search, whose result is waited for and also holds rows
 * from a plocate index. The expected scores follow one scale: 800 for a match at the start of a
 * name, 600 at the start of a later word, 400 inside a word, with 50 added for recents and 30 for
 * applications. The last two tests build real files, an index and desktop entries, and start a
 * program.
 */
#include "TempTree.h"
#include "TestRegistry.h"

#include "Models/Launcher/LauncherSearchEngine.h"

#include "Platform/BlockingWait.h"
#include "Platform/DesktopApplications.h"
#include "Platform/DesktopLauncher.h"
#include "Platform/ProcessRunner.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>

using namespace Pelk;

namespace {

using Engine = LauncherSearchEngine;

// Turns each row into "category title score", so one list comparison checks the order, the ranking
// and the absence of further rows. The score goes into the lowest marker left after the title is
// filled in, so test titles must not contain a percent sign followed by a digit.
QStringList describe(const QList<LauncherResult> &rows)
{
    QStringList lines;
    for (const LauncherResult &row : rows)
        lines << QStringLiteral("%1 %2 %3").arg(LauncherResultCategories::rawValue(row.category), row.title).arg(row.score);
    return lines;
}

// The id is random on each call, so two connections made with the same name and kind still differ
// by id.
Connection connection(const QString &name, ConnectionKind kind)
{
    Connection made;
    made.id = QUuid::createUuid();
    made.name = name;
    made.kind = kind;
    made.sftpHost = QStringLiteral("host.test");
    return made;
}

// A command with globalSafe false is offered only while the window is open.
LauncherCommand command(const QString &title, bool globalSafe, std::optional<QString> subtitle = std::nullopt)
{
    return LauncherCommand{QUuid::createUuid(), title, std::move(subtitle), QStringLiteral("gear"), globalSafe, {}};
}

// Fills every source used by the ranking tests except the clipboard, and leaves the window closed.
// Expected lists below depend on these names and paths, so a new entry here can add rows to
// several tests.
Engine::Inputs everything()
{
    Engine::Inputs inputs;
    // One path ends in a slash and one doesn't; both must give their last folder name as the
    // title, "app" and "data".
    inputs.recents = {QUrl::fromLocalFile(QStringLiteral("/home/u/Projects/app")), QUrl::fromLocalFile(QStringLiteral("/srv/data/"))};
    inputs.favorites = {Favorite{QUuid::createUuid(), QStringLiteral("Documents"), QStringLiteral("doc"),
                                 QUrl::fromLocalFile(QStringLiteral("/home/u/Documents"))}};
    SmartFolder smart;
    smart.name = QStringLiteral("Big files");
    inputs.smartFolders = {smart};
    DiscoveredRepo repo = DiscoveredRepo::unread(QUrl::fromLocalFile(QStringLiteral("/home/u/code/pelk/")), false);
    repo.name = QStringLiteral("pelk");
    repo.branch = QStringLiteral("main");
    inputs.repos = {repo};
    inputs.connections = {connection(QStringLiteral("Work"), ConnectionKind::sftp), connection(QStringLiteral("Nas"), ConnectionKind::smb)};
    inputs.commands = {command(QStringLiteral("Open Settings"), true), command(QStringLiteral("New Tab"), false)};
    inputs.apps = {Engine::InstalledApp{QStringLiteral("Text Editor"), QStringLiteral("editor.desktop")}};
    return inputs;
}

} // namespace

class LauncherSearchEngineTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // With no query each row has a base score of 1, so recents get 1 + 50 = 51 and applications 1
    // + 30 = 31. The others tie at 1, and the order of their sources decides. "New Tab" is missing
    // because the window is closed.
    void emptyQueryListsEverySourceInTieOrder()
    {
        Engine engine;
        engine.setInputs(everything());
        const QStringList expected{"recent app 51", "recent data 51", "app Text Editor 31", "favorite Documents 1",
                                   "command Open Settings 1", "repo pelk (main) 1", "smartFolder Big files 1",
                                   "remote Work 1", "remote Nas 1"};
        QCOMPARE(describe(engine.rankCached(QString())), expected);
        // A query of blanks only counts as empty.
        QCOMPARE(describe(engine.rankCached(QStringLiteral(" \t "))), expected);
        // With the window open, every command qualifies.
        Engine::Inputs inputs = everything();
        inputs.windowIsOpen = true;
        engine.setInputs(inputs);
        QVERIFY(describe(engine.rankCached(QString())).contains(QStringLiteral("command New Tab 1")));
    }

    void rowsOfEachSource_data()
    {
        QTest::addColumn<QString>("query");
        QTest::addColumn<QStringList>("expected");
        // "projects" is in the path of the recent folder but not in its title "app": 600 for a
        // word start, less 30 for a path match, plus 50 for a recent gives 620.
        QTest::newRow("path match ranks 30 below, recents 50 above")
            << "projects" << QStringList{"recent app 620"};
        QTest::newRow("connection by kind") << "sftp" << QStringList{"remote Work 600"};
        // Even a query equal to the whole title finds nothing while the window is closed.
        QTest::newRow("command needs the window") << "new tab" << QStringList{};
        QTest::newRow("favourite by name") << "doc" << QStringList{"favorite Documents 800"};
        // Only the path holds "code", so the row gets 600 - 30 = 570, with no bonus for a
        // repository.
        QTest::newRow("repository by path") << "code" << QStringList{"repo pelk (main) 570"};
        QTest::newRow("calculator first") << "2+2" << QStringList{"calculator 4 1500"};
        QTest::newRow("web search") << "?weather" << QStringList{"web Search the web for weather 1400"};
        // "edit" starts the second word of "Text Editor": 600 + 30 = 630.
        QTest::newRow("application") << "edit" << QStringList{"app Text Editor 630"};
    }

    void rowsOfEachSource()
    {
        QFETCH(QString, query);
        QFETCH(QStringList, expected);
        Engine engine;
        engine.setInputs(everything());
        QCOMPARE(describe(engine.rankCached(query)), expected);
    }

    void rowFields()
    {
        Engine engine;
        engine.setInputs(everything());
        const QList<LauncherResult> calculation = engine.rankCached(QStringLiteral("2+2"));
        QCOMPARE(calculation.first().subtitle, QStringLiteral("2+2 — copy result"));
        QCOMPARE(calculation.first().icon, QStringLiteral("equal.circle"));
        const QList<LauncherResult> rows = engine.rankCached(QString());
        // Looks a row up by title and dereferences the result directly, so the title asked for
        // must be among the rows.
        const auto find = [&rows](const QString &title) {
            return *std::find_if(rows.cbegin(), rows.cend(), [&title](const LauncherResult &row) { return row.title == title; });
        };
        QCOMPARE(find(QStringLiteral("Nas")).icon, QStringLiteral("server.rack"));
        QCOMPARE(find(QStringLiteral("Work")).icon, QStringLiteral("terminal"));
        // The expected text comes from a second connection with another random id, so the subtitle
        // must not depend on the id.
        QCOMPARE(find(QStringLiteral("Work")).subtitle, connection(QStringLiteral("Work"), ConnectionKind::sftp).subtitle());
        QCOMPARE(find(QStringLiteral("Big files")).subtitle, QStringLiteral("Smart Folder"));
        QCOMPARE(find(QStringLiteral("Big files")).icon, QStringLiteral("magnifyingglass"));
        QCOMPARE(find(QStringLiteral("Text Editor")).subtitle, QStringLiteral("Application"));
        QCOMPARE(find(QStringLiteral("data")).subtitle, QStringLiteral("/srv/data/"));
        QCOMPARE(find(QStringLiteral("pelk (main)")).subtitle, QStringLiteral("/home/u/code/pelk/"));
        // Both sides are the row for the recent folder "app", taken from two rankings. Row ids are
        // made anew for each ranking, so they can't identify an item across searches.
        QVERIFY(find(QStringLiteral("app")).id != engine.rankCached(QString()).first().id);
    }

    // The list is given newest first, and equal scores keep that order.
    void clipboardGivesTheFiveNewestMatches()
    {
        Engine::Inputs inputs;
        for (int i = 1; i <= 8; ++i)
            inputs.clipboardTexts << QStringLiteral("token %1\nline two").arg(i);
        // Sits among the first five entries, so the limit of five has to count matches and not
        // entries looked at.
        inputs.clipboardTexts.insert(2, QStringLiteral("unrelated"));
        inputs.clipboardTexts << QStringLiteral("token ") + QString(100, QLatin1Char('x'));
        Engine engine;
        engine.setInputs(inputs);
        QVERIFY(engine.rankCached(QString()).isEmpty()); // never for an empty query
        const QList<LauncherResult> rows = engine.rankCached(QStringLiteral("token"));
        QCOMPARE(rows.size(), 5);
        QStringList titles;
        for (const LauncherResult &row : rows) {
            titles << row.title;
            QCOMPARE(row.subtitle, QStringLiteral("Clipboard — copy back"));
        }
        // The line break in each text becomes a space, which keeps a title on one line.
        QCOMPARE(titles, (QStringList{"token 1 line two", "token 2 line two", "token 3 line two", "token 4 line two",
                                      "token 5 line two"}));
        const QList<LauncherResult> long_ = engine.rankCached(QStringLiteral("xxxx"));
        QCOMPARE(long_.size(), 1);
        // Titles are cut to 60 characters: the 6 of "token " and 54 of the 100 x's.
        QCOMPARE(long_.first().title, QStringLiteral("token ") + QString(54, QLatin1Char('x')));
    }

    // Builds an index over a temporary tree, so results don't depend on the machine's own locate
    // database. Skipped where the tools are missing.
    void filesFromThePrivateDatabase()
    {
        const QString updatedb = ProcessRunner::findExecutable(QStringLiteral("updatedb"));
        if (updatedb.isEmpty() || ProcessRunner::findExecutable(QStringLiteral("plocate")).isEmpty())
            QSKIP("plocate and its updatedb are not installed");
        PelkTest::TempTree tree;
        for (int i = 1; i <= 20; ++i)
            tree.makeFile(QStringLiteral("home/notes/report-%1.txt").arg(i, 2, 10, QLatin1Char('0')));
        // The names hold characters that are special in a glob. "xa-y.txt" is the decoy: it would
        // turn up if "[a]*" or "a?y" were taken as a pattern.
        tree.makeFile(QStringLiteral("home/odd/x[a]*y.txt"));
        tree.makeFile(QStringLiteral("home/odd/xa-y.txt"));
        tree.makeFile(QStringLiteral("home/odd/[b].txt"));
        tree.makeFile(QStringLiteral("home/odd/back\\slash"));
        // Contains "report" only inside a word, so it scores 400 and must lose its place to the
        // files that score 800.
        tree.makeFile(QStringLiteral("home/odd/Zreport"));
        const QString database = tree.path(QStringLiteral("index.db"));
        // The empty prune lists override the system's settings, which often leave out temporary
        // folders and would give an empty index. The last option turns off the visibility check
        // for this database.
        QCOMPARE(PelkTest::runTool(updatedb, {QStringLiteral("-o"), database, QStringLiteral("-U"), tree.path(QStringLiteral("home")),
                                              QStringLiteral("--prunepaths"), QString(), QStringLiteral("--prunefs"), QString(),
                                              QStringLiteral("-l"), QStringLiteral("no")}),
                 0);
        Engine::FileSearch files;
        files.scopes = {tree.path(QStringLiteral("home"))};
        files.locateDatabase = database;
        // The launcher gives the index 200 ms; a busy machine may need more to start locate.
        files.timeLimitMs = 20000;
        Engine engine(files);
        Engine::Inputs inputs;
        inputs.recents = {QUrl::fromLocalFile(QStringLiteral("/srv/reports"))};
        engine.setInputs(inputs);

        // search also returns rows from the cached sources, such as the recent folder above, so
        // only the file rows are kept.
        const auto fileRows = [&engine](const QString &query) {
            QList<LauncherResult> found;
            for (const LauncherResult &row : blockingWait(engine.search(query)))
                if (row.category == LauncherResultCategory::file)
                    found << row;
            return found;
        };
        const QList<LauncherResult> reports = fileRows(QStringLiteral("report"));
        // Twenty-one names match, but at most 12 file rows are returned. The loop below shows that
        // all of them come from the notes folder, so "Zreport" was ranked out.
        QCOMPARE(reports.size(), 12);
        for (const LauncherResult &row : reports) {
            QCOMPARE(row.icon, QStringLiteral("doc"));
            QCOMPARE(row.subtitle, tree.path(QStringLiteral("home/notes")));
        }
        // A folder found is labelled and opened as one (the launcher opens it by its key).
        const QList<LauncherResult> folders = fileRows(QStringLiteral("odd"));
        // The files inside "odd" have the word in their path too; one row shows that only the file
        // name is matched.
        QCOMPARE(folders.size(), 1);
        QCOMPARE(folders.first().icon, QStringLiteral("folder"));
        QCOMPARE(folders.first().badge, std::optional<QString>(QStringLiteral("Folder")));
        QCOMPARE(QUrl(folders.first().key, QUrl::StrictMode), QUrl::fromLocalFile(tree.path(QStringLiteral("home/odd"))));
        QCOMPARE(folders.first().subtitle, tree.path(QStringLiteral("home")));
        // The row has no action of its own; its key, a URL in text form, says what to open.
        QVERIFY(!folders.first().action);
        QCOMPARE(reports.first().badge, std::nullopt);
        const QList<LauncherResult> all = blockingWait(engine.search(QStringLiteral("report")));
        QCOMPARE(all.first().category, LauncherResultCategory::recent); // 800 + 50 beats the files' 800

        QCOMPARE(describe(fileRows(QStringLiteral("[a]*"))), QStringList{"file x[a]*y.txt 400"});
        QCOMPARE(describe(fileRows(QStringLiteral("[b]"))), QStringList{"file [b].txt 800"});
        // The query is the three characters k, backslash and s; the backslash must match itself
        // and not escape the s.
        QCOMPARE(describe(fileRows(QStringLiteral("k\\s"))), QStringList{"file back\\slash 400"});
        QCOMPARE(describe(fileRows(QStringLiteral("a?y"))), QStringList{});
        QVERIFY(fileRows(QStringLiteral("  ")).isEmpty());
        // Each special character is put in a bracket class of its own: "[" becomes "[[]", "]"
        // becomes "[]]" and "*" becomes "[*]". The outer stars let the text stand anywhere in the
        // name.
        QCOMPARE(Engine::fileNameGlob(QStringLiteral("[a]*")), QStringLiteral("*[[]a[]][*]*"));
    }

    // Follows an application from its desktop entry through the list of installed ones and the
    // ranking to a started process.
    void applicationsFromDesktopEntries()
    {
        const QString dataHome = qEnvironmentVariable("XDG_DATA_HOME");
        // The run's own, beside its temporary folder: never the user's.
        QVERIFY(dataHome.startsWith(QFileInfo(QDir::tempPath()).path() + QLatin1Char('/')));
        QDir().mkpath(dataHome + QStringLiteral("/applications"));
        PelkTest::TempTree tree;
        const QString marker = tree.path(QStringLiteral("started"));
        // The script writes its argument count and arguments to a side file and then renames it to
        // the marker. Both are in the same tree, so once the marker exists its content is
        // complete.
        const QString script = tree.makeFile(QStringLiteral("app.sh"),
                                             "#!/bin/sh\nprintf '%s|' \"$#\" \"$@\" > \"$0.out\"\nmv \"$0.out\" " + QFile::encodeName(marker) + "\n");
        QFile::setPermissions(script, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        // QVERIFY leaves the enclosing function with a plain return, so this lambda must return
        // void. The file is closed when the lambda ends, so the entry is on disk before the
        // applications are listed.
        const auto writeEntry = [&dataHome](const QString &id, const QByteArray &body) {
            QFile file(dataHome + QStringLiteral("/applications/") + id);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("[Desktop Entry]\nType=Application\n" + body);
        };
        writeEntry(QStringLiteral("pelk-test-viewer.desktop"),
                   "Name=Pelk Test Viewer\nExec=" + QFile::encodeName(script) + " --new-window %U\n");
        // NoDisplay=true must keep an otherwise valid entry out of the list.
        writeEntry(QStringLiteral("pelk-test-hidden.desktop"), "Name=Pelk Test Hidden\nExec=/bin/true\nNoDisplay=true\n");

        const QList<Engine::InstalledApp> apps = DesktopLauncher::installedApps();
        QVERIFY(apps.contains(Engine::InstalledApp{QStringLiteral("Pelk Test Viewer"), QStringLiteral("pelk-test-viewer.desktop")}));
        QVERIFY(std::none_of(apps.cbegin(), apps.cend(), [](const Engine::InstalledApp &app) {
            return app.name == QLatin1String("Pelk Test Hidden");
        }));

        Engine engine(Engine::FileSearch{}, DesktopLauncher::actions());
        Engine::Inputs inputs;
        inputs.apps = apps;
        engine.setInputs(inputs);
        const QList<LauncherResult> rows = engine.rankCached(QStringLiteral("pelk test v"));
        // The query is the start of the name apart from case: 800 + 30 = 830.
        QCOMPARE(describe(rows), QStringList{"app Pelk Test Viewer 830"});
        rows.first().action();
        // Started by argument vector, with no argument for the file field.
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(marker), 10000);
        QFile output(marker);
        QVERIFY(output.open(QIODevice::ReadOnly));
        // One argument was passed: "%U" was removed, not handed over as text or as an empty
        // argument, which would have made the count 2.
        QCOMPARE(output.readAll(), QByteArray("1|--new-window|"));
    }
};

PELK_TEST_CLASS(LauncherSearchEngineTest)
#include "LauncherSearchEngineTest.moc"
