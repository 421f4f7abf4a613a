/*
 * Clicks rows in a real file list in the listColumns style and checks which folder the browser
 * below the list is rooted at, what it lists and what stays untouched, such as the tab's own
 * folder. Each test gets a fresh temporary tree and window from init(), and cleanup() destroys
 * them. Listings arrive through the event loop, so a test waits for the rows it depends on before
 * it clicks or compares.
 */
#include "TestRegistry.h"
#include "StyleViewFixture.h"

#include "Views/FileList/BrowserHeader.h"
#include "Views/FileList/ColumnsView.h"
#include "Views/FileList/ListColumnsView.h"

#include "Platform/UserDefaults.h"

#include <QSignalSpy>

using namespace Pelk;
using namespace PelkTest;

class ListColumnsViewTest : public QObject
{
    Q_OBJECT
private:
    // Optional so that init() can build it anew for each test and cleanup() can destroy it at a
    // set moment.
    std::optional<StyleViewFixture> fixture;
    // Owned by the fixture's file list: it dangles once the fixture is reset, until init() fetches
    // the new one.
    ListColumnsView *view = nullptr;

    // Taken from the URL, so that expected headers need not know what the temporary folder is
    // called.
    QString rootName() const { return fixture->url(QString()).fileName(); }

    // Waits until the lower browser is rooted at path and holds as many entries as the disk shows
    // there. The root alone is not enough, since the old rows can stay while a new listing is
    // under way. Hidden files are not counted: the root gives 4 (A, C, f.txt, g.txt) despite
    // .hidden, and A gives 2.
    bool waitBottom(const QString &path)
    {
        const QUrl folder = fixture->url(path);
        ListColumnsView *v = view;
        const int expected = int(QDir(fixture->tree.path(path)).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).size());
        return waitFor([v, folder, expected] { return v->bottomRoot() == folder && v->bottomEntries().size() == expected; });
    }

private Q_SLOTS:
    void init()
    {
        StyleViewFixture &f = fixture.emplace();
        f.tree.makeFile(QStringLiteral("A/a1.txt"), "a");
        f.tree.makeDir(QStringLiteral("A/Sub"));
        f.tree.makeFile(QStringLiteral("C/c1.txt"), "c");
        f.tree.makeFile(QStringLiteral("f.txt"), "f");
        f.tree.makeFile(QStringLiteral("g.txt"), "g");
        f.tree.makeFile(QStringLiteral(".hidden"), "h");
        // Returns once the upper list has its rows; the lower browser may still be loading, which
        // is why tests call waitBottom() themselves.
        QVERIFY(f.open(FileViewStyle::listColumns));
        view = f.body<ListColumnsView>();
        QVERIFY(view);
    }

    void cleanup() { fixture.reset(); }

    void startsAtTheTabsFolder()
    {
        QVERIFY(waitBottom(QString()));
        // Folders come before files, each group by name.
        QCOMPARE(namesOf(view->bottomEntries()), (QStringList{"A", "C", "f.txt", "g.txt"}));
        QCOMPARE(view->lowerHeader()->text(), QStringLiteral("Browsing: ") + rootName());
        QCOMPARE(view->lowerBrowser()->rootURL(), fixture->url(QString()));
    }

    // The root moves only when a single folder is chosen. A file, a mixed selection, a second
    // folder or an emptied selection leaves it where it was; an empty root stands for the tab's
    // folder.
    void rooting_data()
    {
        QTest::addColumn<QStringList>("steps"); // "click:", "ctrl:", "double:" or "lower-double:" and a path
        QTest::addColumn<QString>("root");
        QTest::newRow("a folder clicked") << QStringList{"click:A"} << "A";
        QTest::newRow("a folder double-clicked") << QStringList{"double:A"} << "A";
        QTest::newRow("a file clicked") << QStringList{"click:f.txt"} << "";
        QTest::newRow("a file and a folder selected") << QStringList{"click:f.txt", "ctrl:C"} << "";
        QTest::newRow("a second folder added") << QStringList{"click:A", "ctrl:C"} << "A";
        QTest::newRow("nothing selected") << QStringList{"click:A", "ctrl:A"} << "A";
        QTest::newRow("a folder double-clicked below") << QStringList{"lower-double:C"} << "C";
        QTest::newRow("deeper below") << QStringList{"click:A", "lower-double:A/Sub"} << "A/Sub";
    }

    void rooting()
    {
        QFETCH(QStringList, steps);
        QFETCH(QString, root);
        QVERIFY(waitBottom(QString()));
        for (const QString &step : std::as_const(steps)) {
            const QString kind = step.section(QLatin1Char(':'), 0, 0);
            // Everything after the first colon is the path, so "lower-double:A/Sub" gives the kind
            // "lower-double" and the path "A/Sub".
            const QUrl url = fixture->url(step.section(QLatin1Char(':'), 1));
            // Column 0 lists the lower root's own entries, so A/Sub can be clicked there only
            // after an earlier step has rooted the browser at A.
            if (kind == QLatin1String("lower-double"))
                QVERIFY(clickRow(view->lowerBrowser()->columnList(0), url, {}, true));
            else
                QVERIFY(clickRow(view->upperList(), url, kind == QLatin1String("ctrl") ? Qt::ControlModifier : Qt::NoModifier,
                                 kind == QLatin1String("double")));
            // Waits for whatever root the step led to, leaving the verdict to the check after the
            // loop. relativeFilePath() gives "." for the tree's root, which the helpers write as
            // an empty path.
            const QString at = QDir(fixture->tree.root()).relativeFilePath(view->bottomRoot().toLocalFile());
            QVERIFY(waitBottom(at == QLatin1String(".") ? QString() : at)); // its rows are in before the next step
        }
        QVERIFY2(waitBottom(root), qPrintable(view->bottomRoot().toString()));
        // The header shows just the last part of the path: "A/Sub" reads "Browsing: Sub".
        QCOMPARE(view->lowerHeader()->text(), QStringLiteral("Browsing: ") + (root.isEmpty() ? rootName() : root.section('/', -1)));
        QCOMPARE(fixture->tab()->url(), fixture->url(QString())); // nothing here moves the tab
    }

    // Two quick requests: only the later one shows, whichever listing answers first.
    void olderRequestNeverReplacesNewer_data()
    {
        QTest::addColumn<bool>("olderAnswersFirst");
        QTest::newRow("older answers first") << true;
        QTest::newRow("older answers last") << false;
    }

    void olderRequestNeverReplacesNewer()
    {
        QFETCH(bool, olderAnswersFirst);
        QVERIFY(waitBottom(QString()));
        HeldListings held;
        // Put in place after the first listing has arrived, so that only the requests made by the
        // two clicks below are held.
        view->setLister(held.lister());
        QSignalSpy loaded(view, &ListColumnsView::bottomLoaded);
        QVERIFY(clickRow(view->upperList(), fixture->url("A")));
        QCOMPARE(view->lowerHeader()->text(), QStringLiteral("Browsing: A")); // at once; the rows follow
        QCOMPARE(namesOf(view->bottomEntries()), (QStringList{"A", "C", "f.txt", "g.txt"}));
        QVERIFY(clickRow(view->upperList(), fixture->url("C")));
        // Both requests are still open, so the second click did not wait for the first one's
        // answer.
        QCOMPARE(held.pending.size(), 2);
        for (const QString &folder : olderAnswersFirst ? QStringList{"A", "C"} : QStringList{"C", "A"})
            held.answer(fixture->url(folder));
        QVERIFY(waitFor([&] { return loaded.count() == 1; }));
        // One more turn of the event loop, so that a late bottomLoaded for A would be counted
        // before the check that there was just one.
        QCoreApplication::processEvents();
        QCOMPARE(loaded.count(), 1);
        QCOMPARE(loaded.at(0).at(0).toUrl(), fixture->url("C"));
        QCOMPARE(view->bottomRoot(), fixture->url("C"));
        QCOMPARE(namesOf(view->bottomEntries()), QStringList{"c1.txt"});
        QCOMPARE(view->lowerHeader()->text(), QStringLiteral("Browsing: C"));
    }

    void doubleClickedFilesShowTheirPreview_data()
    {
        QTest::addColumn<bool>("below");
        QTest::newRow("upper list") << false;
        QTest::newRow("lower browser") << true;
    }

    void doubleClickedFilesShowTheirPreview()
    {
        QFETCH(bool, below);
        QVERIFY(waitBottom(QString()));
        QAbstractItemView *list = below ? static_cast<QAbstractItemView *>(view->lowerBrowser()->columnList(0))
                                        : view->upperList();
        QVERIFY(clickRow(list, fixture->url("g.txt"), {}, true));
        // The fixture clears this shared URL when it is built, so the value can only come from the
        // double-click.
        QCOMPARE(SheetState::shared().quickLookURL(), fixture->url("g.txt"));
        QCOMPARE(fixture->tab()->url(), fixture->url(QString()));
    }

    void lowerSelectionIsItsOwn()
    {
        QVERIFY(waitBottom(QString()));
        QVERIFY(clickRow(view->upperList(), fixture->url("f.txt")));
        QVERIFY(clickRow(view->lowerBrowser()->columnList(0), fixture->url("g.txt")));
        // The lower selection lives in the view and the upper one in the controller; a click in
        // one must not replace the other.
        QCOMPARE(view->bottomSelection(), QSet<QUrl>{fixture->url("g.txt")});
        QCOMPARE(fixture->controller()->selection(), QSet<QUrl>{fixture->url("f.txt")});
    }

    void followsTheTab()
    {
        QVERIFY(waitBottom(QString()));
        fixture->tab()->navigate(fixture->url("A"));
        // The upper list has to finish loading A first; the lower browser is then expected to
        // follow without a click.
        QVERIFY(fixture->waitLoaded(fixture->url("A")));
        QVERIFY(waitBottom("A"));
    }

    void hiddenItemsFollowTheDefault_data()
    {
        QTest::addColumn<bool>("showHidden");
        QTest::addColumn<QStringList>("names");
        QTest::newRow("hidden") << false << QStringList{"A", "C", "f.txt", "g.txt"};
        // Folders still lead, and .hidden sorts ahead of the other files.
        QTest::newRow("shown") << true << QStringList{"A", "C", ".hidden", "f.txt", "g.txt"};
    }

    void hiddenItemsFollowTheDefault()
    {
        QFETCH(bool, showHidden);
        QFETCH(QStringList, names);
        UserDefaults::standard().setBool(QStringLiteral("showHidden"), showHidden);
        // Asks for the folder again after the default has changed, so that the new listing is made
        // under the new value.
        view->loadBottom(fixture->url(QString()));
        QVERIFY(waitFor([&] { return namesOf(view->bottomEntries()) == names; }));
    }

    // Folder rows that come into sight are counted through the file list, once each.
    void shownFolderRowsGetCounted()
    {
        // Counts arrive later, hence the wait: A holds a1.txt and Sub, which makes 2, and C holds
        // c1.txt alone.
        FileListModel *rows = fixture->controller()->model();
        QVERIFY(waitFor([rows, this] {
            return rows->folderItemCount(fixture->url("A")) == 2 && rows->folderItemCount(fixture->url("C")) == 1;
        }));
    }
};

PELK_TEST_CLASS(ListColumnsViewTest)
#include "ListColumnsViewTest.moc"
