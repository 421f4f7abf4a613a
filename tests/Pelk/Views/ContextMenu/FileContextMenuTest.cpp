/*
 * Checks the context menu of a file by building it for items in a temporary tree, looking entries
 * up by title and triggering them. The effects are read from the sheet state, the application
 * state or the clipboard. Other tests cover what lies behind the menu: the catalog of installed
 * applications, the address handed to a new window, and the opening of files whose names are not
 * UTF-8. Several of them change environment variables or write to the user data folder, and put
 * things back at the end.
 */
#include "TestRegistry.h"
#include "WindowModelStores.h"
#include "TempTree.h"

#include "Models/AppState/AppState.h"
#include "Models/AppState/PaneState.h"
#include "Models/AppState/TabState.h"
#include "Models/FileActions/FileMenuProbes.h"
#include "Models/URLScheme/URLSchemeActions.h"
#include "Platform/BlockingWait.h"
#include "Platform/DesktopEntryCatalog.h"
#include "Platform/DesktopOpener.h"
#include "Platform/FileNameCodec.h"
#include "Views/ContextMenu/FileContextMenu.h"
#include "Views/ContextMenu/OpenActions.h"
#include "Models/AppState/SheetState.h"

#include <QClipboard>
#include <QDir>
#include <QGuiApplication>
#include <QMenu>
#include <QMimeDatabase>
#include <QFileInfo>
#include <QTest>
#include <QUrlQuery>

using namespace Pelk;
using PelkTest::TempTree;

class FileContextMenuTest : public QObject
{
    Q_OBJECT

    struct Built
    {
        // Owns the whole menu, so actions and submenus obtained from it are valid only as long as
        // this object lives.
        std::unique_ptr<QMenu> menu;
        QAction *find(const QString &title) const { return findIn(menu.get(), title); }
        // Searches depth first and returns the first match, so a title used in two submenus yields
        // the earlier one. Null means that no entry has the title, which the tests use to show
        // that an entry is absent.
        static QAction *findIn(QMenu *menu, const QString &title)
        {
            for (QAction *action : menu->actions()) {
                if (action->text() == title)
                    return action;
                if (action->menu())
                    if (QAction *inner = findIn(action->menu(), title))
                        return inner;
            }
            return nullptr;
        }
        QMenu *submenu(const QString &title) const
        {
            // Null both when there is no such entry and when the entry opens no submenu.
            QAction *action = find(title);
            return action ? action->menu() : nullptr;
        }
    };

    // Builds the menu for the item at path. Without urls the item alone is the selection; with
    // urls the item is still the one clicked, and the list is what the menu acts on as a whole.
    static Built build(const QString &path, bool isDirectory, AppState &app, SheetState &sheets, QList<QUrl> urls = {})
    {
        const QUrl url = QUrl::fromLocalFile(path);
        FileContextMenuContext context;
        // The entry is put together from its name with size 0, and whether it is a folder is taken
        // from the caller, not from the disk.
        context.entry = FileEntry(url, url.fileName(), 0, isDirectory);
        // As a listing gives it: a link is marked as one.
        context.entry.setSymbolicLink(QFileInfo(path).isSymLink());
        context.urls = urls.isEmpty() ? QList<QUrl>{url} : urls;
        // Removing the file name leaves a slash at the end and the second flag drops it:
        // "/x/plain/a.txt" becomes "/x/plain", which compares equal to a folder address without a
        // slash.
        context.folder = url.adjusted(QUrl::RemoveFilename | QUrl::StripTrailingSlash);
        context.sheets = &sheets;
        context.app = &app;
        // The installed applications are read afresh for each menu, so entries a test has written
        // just before show up in it.
        const FileContextMenuFacts facts = FileContextMenu::gather(context.entry, DesktopEntryCatalog::read());
        return {std::unique_ptr<QMenu>(FileContextMenu::build(context, facts, nullptr))};
    }

    // Gives a chain of folders: nested(3) is "d1/d2/d3".
    static QString nested(int depth)
    {
        QStringList parts;
        for (int i = 1; i <= depth; ++i)
            parts << QStringLiteral("d%1").arg(i);
        return parts.join(QLatin1Char('/'));
    }

private Q_SLOTS:
    void gitSubmenuWithinThirtyTwoFolders()
    {
        TempTree tree;
        // An empty folder of this name is enough; the menu needs no working repository.
        tree.makeDir(QStringLiteral("repo/.git"));
        AppState app(PelkTest::windowStores());
        SheetState sheets;
        // The .git folder in the 31st folder above the file's own folder is found; in the 32nd not.
        const QString near = tree.makeFile(QStringLiteral("repo/") + nested(31) + QStringLiteral("/file.txt"));
        QVERIFY(build(near, false, app, sheets).submenu(QStringLiteral("Git")));
        // One folder deeper. From d31 the repo folder is 31 steps up, so 32 folders are looked at
        // with the file's own; from d32 it would be the 33rd.
        const QString far = tree.makeFile(QStringLiteral("repo/") + nested(32) + QStringLiteral("/file.txt"));
        QVERIFY(!build(far, false, app, sheets).submenu(QStringLiteral("Git")));
        // A .git file (a linked worktree) counts too; Stashes… names the root.
        const QString worktree = tree.makeFile(QStringLiteral("wt/.git"), "gitdir: /elsewhere");
        const QString inside = tree.makeFile(QStringLiteral("wt/src/a.txt"));
        Built menu = build(inside, false, app, sheets);
        QVERIFY(menu.submenu(QStringLiteral("Git")));
        menu.find(QStringLiteral("Stashes…"))->trigger();
        // The root is the folder that holds the .git file, not the path written inside it.
        QCOMPARE(sheets.stashRepo(), QUrl::fromLocalFile(QFileInfo(worktree).absolutePath()));
        menu.find(QStringLiteral("View Diff"))->trigger();
        QCOMPARE(sheets.diffURL(), QUrl::fromLocalFile(inside));
        QCOMPARE(sheets.diffRepo(), sheets.stashRepo());
        menu.find(QStringLiteral("Staging…"))->trigger();
        menu.find(QStringLiteral("Commit…"))->trigger();
        QCOMPARE(sheets.stagingRepo(), sheets.stashRepo());
        QCOMPARE(sheets.commitRepo(), sheets.stashRepo());
        // The stash entry takes the whole selection and says so.
        QVERIFY(menu.find(QStringLiteral("Stash This File")));
        const QString other = tree.makeFile(QStringLiteral("wt/src/b.txt"));
        // The clicked item is the same as before; only the selection has grown, and that alone
        // changes the title.
        Built two = build(inside, false, app, sheets, {QUrl::fromLocalFile(inside), QUrl::fromLocalFile(other)});
        QVERIFY(two.find(QStringLiteral("Stash These Files")));
        QVERIFY(!two.find(QStringLiteral("Stash This File")));
        QVERIFY(!build(tree.makeFile(QStringLiteral("plain/x.txt")), false, app, sheets).submenu(QStringLiteral("Git")));
    }

    void entriesFollowTheItemAndTheWindow()
    {
        TempTree tree;
        AppState app(PelkTest::windowStores());
        SheetState sheets;
        // Set outright, because the entry for the other pane depends on the number of panes.
        app.setPaneCount(1);
        const QString photo = tree.makeFile(QStringLiteral("photo.JPG"));
        Built one = build(photo, false, app, sheets);
        QVERIFY(!one.find(QStringLiteral("Open in Other Pane")));
        // The extension is shown in lower case although the file is named photo.JPG.
        QVERIFY(one.find(QStringLiteral("Same Extension (.jpg)")));
        QVERIFY(one.find(QStringLiteral("Same Extension (.jpg)"))->isEnabled());
        QVERIFY(!one.find(QStringLiteral("Extract Here")));
        // Return renames in the list: Open shows a key of its own, and no key is shown twice.
        QCOMPARE(one.find(QStringLiteral("Open"))->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_O));
        QCOMPARE(one.find(QStringLiteral("Rename"))->shortcut(), QKeySequence(Qt::Key_Return));
        QCOMPARE(one.find(QStringLiteral("Delete Immediately…"))->shortcut(), QKeySequence(Qt::SHIFT | Qt::Key_Delete));
        QCOMPARE(one.find(QStringLiteral("Move to Trash"))->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Backspace));
        QVERIFY(one.find(QStringLiteral("Reveal in the file manager")));
        QVERIFY(one.find(QStringLiteral("Nearby Sharing…")));
        // For an item that is not a link the entry is there but disabled, so find() must not
        // return null here.
        QVERIFY(!one.find(QStringLiteral("Show Original"))->isEnabled());
        app.setPaneCount(2);
        // A menu reflects the state at the time it is built, so a new one is needed after the pane
        // count has changed.
        QVERIFY(build(photo, false, app, sheets).find(QStringLiteral("Open in Other Pane")));

        Built bare = build(tree.makeFile(QStringLiteral("README")), false, app, sheets);
        // Without an extension the title has nothing after the dot, and the entry stays visible
        // but disabled.
        QVERIFY(!bare.find(QStringLiteral("Same Extension (.)"))->isEnabled());
        // Covers a double extension and one in upper case besides the plain ones.
        for (const char *name : {"backup.tar.bz2", "backup.TAR", "a.zip", "b.7z"})
            QVERIFY2(build(tree.makeFile(QString::fromLatin1(name)), false, app, sheets).find(QStringLiteral("Extract Here")), name);
        QVERIFY(build(tree.makeLink(QStringLiteral("link"), photo), false, app, sheets).find(QStringLiteral("Show Original"))->isEnabled());
    }

    void entriesActOnTheTargets()
    {
        TempTree tree;
        AppState app(PelkTest::windowStores());
        SheetState sheets;
        // The list is deliberately unsorted and the clicked item is the middle one, so the checks
        // can tell the given order from a sorted one, and the whole selection from the clicked
        // item.
        const QList<QUrl> three{tree.url("c.txt"), tree.url("a b.txt"), tree.url("b.txt")};
        for (const QUrl &u : three)
            tree.makeFile(u.fileName());
        Built menu = build(three.at(1).toLocalFile(), false, app, sheets, three);
        menu.find(QStringLiteral("Copy Path"))->trigger();
        const QString paths = QGuiApplication::clipboard()->text();
        // One path to a line, with no line break at the end, and the space in "a b.txt" is neither
        // quoted nor escaped.
        QCOMPARE(paths, three.at(0).toLocalFile() + "\n" + three.at(1).toLocalFile() + "\n" + three.at(2).toLocalFile());
        menu.find(QStringLiteral("Copy as POSIX Path"))->trigger();
        QCOMPARE(QGuiApplication::clipboard()->text(), paths);
        menu.find(QStringLiteral("Bulk Rename…"))->trigger();
        QCOMPARE(sheets.bulkRenameURLs(), three); // in the order given
        menu.find(QStringLiteral("Rename"))->trigger();
        // Rename uses the same sheet field as Bulk Rename but puts only the clicked item in it,
        // even with three selected.
        QCOMPARE(sheets.bulkRenameURLs(), QList<QUrl>{three.at(1)});
        menu.find(QStringLiteral("Folder Sizes…"))->trigger();
        // The sheet gets the folder the item lies in, not the item.
        QCOMPARE(sheets.sizesRoot(), tree.url());
        menu.find(QStringLiteral("Edit Tags…"))->trigger();
        // Editing tags happens in the inspector, so the entry narrows the selection to the clicked
        // item and shows the inspector.
        QCOMPARE(app.selectedURLs(), QSet<QUrl>{three.at(1)});
        QVERIFY(app.inspectorVisible());
        menu.find(QStringLiteral("Cut"))->trigger();
        // Whether Paste is enabled is settled when the menu is built, so a new menu is built after
        // the cut and another after the clipboard is cleared.
        QVERIFY(build(three.at(1).toLocalFile(), false, app, sheets).find(QStringLiteral("Paste"))->isEnabled());
        QGuiApplication::clipboard()->clear();
        QVERIFY(!build(three.at(1).toLocalFile(), false, app, sheets).find(QStringLiteral("Paste"))->isEnabled());
    }

    void openWithListsTheDefaultAndTwentyMore()
    {
        // Without this type in the MIME database the entries written below could not be matched to
        // the file.
        if (QMimeDatabase().mimeTypeForFile(QStringLiteral("x.pdf"), QMimeDatabase::MatchExtension).name() != QLatin1String("application/pdf"))
            QSKIP("the MIME database does not know PDF files here");
        TempTree tree;
        const QByteArray savedDirs = qgetenv("XDG_DATA_DIRS");
        // Points the system folders at an empty one, so that applications installed on the machine
        // do not get into the list.
        qputenv("XDG_DATA_DIRS", QFile::encodeName(tree.makeDir(QStringLiteral("system"))));
        // The whole folder is deleted at the end, so XDG_DATA_HOME must name a folder that belongs
        // to the test run.
        const QString applications = QDir(qEnvironmentVariable("XDG_DATA_HOME")).filePath(QStringLiteral("applications"));
        QDir().mkpath(applications);
        // 26 viewers are more than the menu lists, so the cut shows. The numbers are padded to two
        // digits, 5 becoming "05", so order by name and order by number agree.
        for (int i = 0; i < 26; ++i) {
            QFile entry(applications + QStringLiteral("/pelktest%1.desktop").arg(i, 2, 10, QLatin1Char('0')));
            QVERIFY(entry.open(QIODevice::WriteOnly));
            // Only %1 is replaced by arg(); %f stays in the text, where the desktop entry format
            // uses it for the file to open.
            entry.write(QStringLiteral("[Desktop Entry]\nType=Application\nName=Viewer %1\nExec=/bin/true %f\nMimeType=application/pdf;\n")
                            .arg(i, 2, 10, QLatin1Char('0')).toUtf8());
        }
        const QString config = qEnvironmentVariable("XDG_CONFIG_HOME");
        QDir().mkpath(config);
        QFile defaults(config + QStringLiteral("/mimeapps.list"));
        QVERIFY(defaults.open(QIODevice::WriteOnly));
        defaults.write("[Default Applications]\napplication/pdf=pelktest05.desktop\n");
        // Closed by hand because the object lives on to the end of the test, and the text must be
        // on disk before the menu reads it.
        defaults.close();

        AppState app(PelkTest::windowStores());
        SheetState sheets;
        const Built built = build(tree.makeFile(QStringLiteral("doc.pdf")), false, app, sheets);
        QMenu *openWith = built.submenu(QStringLiteral("Open With"));
        QStringList titles;
        for (QAction *action : openWith->actions())
            titles << (action->isSeparator() ? QStringLiteral("-") : action->text());
        QStringList expected{QStringLiteral("Viewer 05 (default)"), QStringLiteral("-")};
        // Twenty titles: 00 to 20 without 05, which already stands at the top as the default.
        // Viewers 21 to 25 are cut off.
        for (int i = 0; i <= 20; ++i) {
            if (i != 5)
                expected << QStringLiteral("Viewer %1").arg(i, 2, 10, QLatin1Char('0'));
        }
        expected << QStringLiteral("-") << QStringLiteral("Choose Application…");
        QCOMPARE(titles, expected);

        QDir(applications).removeRecursively();
        QFile::remove(defaults.fileName());
        qputenv("XDG_DATA_DIRS", savedDirs);
    }

    // The installed applications are read once, asked as often as the menus like, and read
    // again when an entry is added to their folder; the snapshot taken before stays as it was.
    void desktopEntriesAreReadOncePerChange()
    {
        TempTree tree;
        const QByteArray savedDirs = qgetenv("XDG_DATA_DIRS");
        qputenv("XDG_DATA_DIRS", QFile::encodeName(tree.makeDir(QStringLiteral("system"))));
        const QString applications = QDir(qEnvironmentVariable("XDG_DATA_HOME")).filePath(QStringLiteral("applications"));
        QDir().mkpath(applications);
        // The file is closed when the lambda returns, so the entry is complete on disk by then.
        const auto install = [&applications](const QString &id) {
            QFile entry(applications + QLatin1Char('/') + id);
            QVERIFY(entry.open(QIODevice::WriteOnly));
            entry.write("[Desktop Entry]\nType=Application\nName=Reader\nExec=/bin/true %f\nMimeType=text/plain;\n");
        };
        install(QStringLiteral("pelkreader.desktop"));
        {
            // The inner block ends the catalog before the folder it reads is removed.
            DesktopEntryCatalog catalog;
            // The first read does not have to be finished when the constructor returns, so the
            // count is waited for.
            QTRY_COMPARE(catalog.readCount(), quint64(1));
            const DesktopEntryCatalog::SnapshotPtr before = catalog.source()->snapshot();
            QVERIFY(before->byId(QStringLiteral("pelkreader.desktop")));
            // The same pointer five times over shows that asking neither reads the folder again
            // nor copies the snapshot.
            for (int i = 0; i < 5; ++i)
                QCOMPARE(catalog.source()->snapshot(), before);
            QCOMPARE(catalog.readCount(), quint64(1));

            install(QStringLiteral("pelkwriter.desktop"));
            QTRY_VERIFY(catalog.source()->snapshot()->byId(QStringLiteral("pelkwriter.desktop")));
            // A lower bound only, since one new file may be noticed in more than one step, such as
            // its creation and its writing.
            QVERIFY(catalog.readCount() >= 2);
            QVERIFY(!before->byId(QStringLiteral("pelkwriter.desktop")));
            QCOMPARE(catalog.source()->snapshot()->allFor(QStringLiteral("text/plain")).size(), 2);
        }
        QDir(applications).removeRecursively();
        qputenv("XDG_DATA_DIRS", savedDirs);
    }

    void newWindowGetsTheWholePath()
    {
        // The name is full of characters with a meaning in an address. The "%20" is part of the
        // name and must come back as these three characters, not as a space.
        const QString path = QStringLiteral("/tmp/A & B #1/ü+%20?x=y");
        const QUrl url = OpenActions::openURL(QUrl::fromLocalFile(path));
        QCOMPARE(url.scheme(), QStringLiteral("pelk"));
        QCOMPARE(url.host(), QStringLiteral("open"));
        QCOMPARE(QUrlQuery(url).queryItemValue(QStringLiteral("path"), QUrl::FullyDecoded), path);
        QUrl handed;
        OpenActions::setURLHandler([&handed](const QUrl &u) { handed = u; });
        OpenActions::openInNewWindow(QUrl::fromLocalFile(path));
        // The handler refers to a local variable, so it is taken out before the test ends.
        OpenActions::setURLHandler({});
        QCOMPARE(handed, url);
    }

    // A folder whose name is not UTF-8 reaches a new window under its own bytes, and an item
    // so named goes to the opener as those bytes (a stand-in xdg-open records its argument).
    void namesThatAreNotUtf8AreHandedOnAsTheirBytes()
    {
        TempTree tree;
        // The byte E9 on its own is not valid UTF-8.
        const QString folder = tree.makeRawDir("d\xe9");
        const QUrl url = OpenActions::openURL(FileNameCodec::fileUrl(folder));
        // The address carries the single byte E9, not the two bytes C3 A9 that é has in UTF-8.
        QVERIFY(url.toString().endsWith(QStringLiteral("/d%E9")));
        const std::optional<URLSchemeActions::Request> request = URLSchemeActions::parse(url.toString());
        QVERIFY(request);
        // The way back: parsing the address gives the same path text that makeRawDir() returned.
        QCOMPARE(request->argument(QStringLiteral("path")), std::optional<QString>(folder));

        const QString record = tree.path(QStringLiteral("argument"));
        // printf adds no line break, so the recorded file holds the argument byte for byte.
        const QString opener = tree.makeFile(QStringLiteral("bin/xdg-open"),
                                             "#!/bin/sh\nprintf '%s' \"$1\" > '" + QFile::encodeName(record) + "'\n");
        QFile::setPermissions(opener, QFileDevice::ReadOwner | QFileDevice::ExeOwner | QFileDevice::WriteOwner);
        const QByteArray savedPath = qgetenv("PATH");
        // The folder is put in front of the old value, so this xdg-open is found before one
        // installed on the system.
        qputenv("PATH", QFile::encodeName(tree.path(QStringLiteral("bin"))) + ':' + savedPath);
        const QString file = tree.makeRawFile("d\xe9/caf\xe9.txt", "x");
        const bool opened = blockingWait(DesktopOpener::open(FileNameCodec::fileUrl(file)));
        // Restored before the result is checked, so a failed open does not leave the changed PATH
        // to later tests.
        qputenv("PATH", savedPath);
        QVERIFY(opened);
        // The opener gets a plain path, not an address. In the literal each \xe9 must be followed
        // by a character that is no hex digit, as "/" and "." are, or the escape would run on.
        QCOMPARE(tree.read(QStringLiteral("argument")), QFile::encodeName(tree.root()) + "/d\xe9/caf\xe9.txt");
    }

    void otherPaneGetsTheFolder()
    {
        AppState app(PelkTest::windowStores());
        // Starting from one pane shows that the call adds the missing second pane itself before it
        // opens the folder there.
        app.setPaneCount(1);
        TempTree tree;
        OpenActions::openInOtherPane(app, tree.url());
        QCOMPARE(app.paneCount(), 2);
        QVERIFY(app.otherPane());
        QCOMPARE(app.otherPane()->activeTab()->url(), tree.url());
    }
};

PELK_TEST_CLASS(FileContextMenuTest)
#include "FileContextMenuTest.moc"
