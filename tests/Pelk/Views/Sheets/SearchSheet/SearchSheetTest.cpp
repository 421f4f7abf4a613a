/*
 * Drives the search sheet through its own controls and checks what comes of them. The controls
 * make up a SearchQuery; the sheet either hands it to its SearchCollector, whose hits fill the
 * results model, or saves it under a name in a SmartFolderStore. Searches over the temporary trees
 * finish in the event loop, so the tests poll isRunning before they read results. The last tests
 * go through the window: a scope URL set on SheetState makes SheetHost bring up the sheet, and
 * closing the sheet clears that URL again.
 */
#include "TempTree.h"
#include "WindowModelStores.h"
#include "TestRegistry.h"

#include "Models/AppState/AppState.h"
#include "Models/AppState/PaneState.h"
#include "Models/AppState/TabState.h"
#include "Platform/BlockingWait.h"
#include "Search/BruteForceBackend.h"
#include "Search/SmartFolderStore.h"
#include "Views/Sheets/SearchSheet/SearchChips.h"
#include "Views/Sheets/SearchSheet/SearchCollector.h"
#include "Views/Sheets/SearchSheet/SearchCommand.h"
#include "Views/Sheets/SearchSheet/SearchResultsModel.h"
#include "Views/Sheets/SearchSheet/SearchResultsView.h"
#include "Views/Sheets/SearchSheet/SearchSheet.h"
#include "Views/Sheets/SheetHost.h"
#include "Models/AppState/SheetState.h"

#include <QAbstractButton>
#include <QAction>
#include <QDir>
#include <QLineEdit>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

using namespace Pelk;

namespace {

constexpr int kWait = 30000; // a bound for the walk on a busy machine, not a measurement

// Spreads the files over folders "0" to "6" by i % 7, so 600 files fill all seven while 3 files
// land in "0", "1" and "2", one in each.
void makeFiles(PelkTest::TempTree &tree, const QString &prefix, int count)
{
    for (int i = 0; i < count; ++i)
        tree.makeFile(QStringLiteral("%1/%2%3.txt").arg(i % 7).arg(prefix).arg(i));
}

// Sorted, so a comparison does not depend on the order in which the walk found the files.
QStringList names(const QList<SearchResult> &results)
{
    QStringList list;
    for (const SearchResult &result : results)
        list << result.url.fileName();
    list.sort();
    return list;
}

} // namespace

class SearchSheetTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void queryFollowsTheControls()
    {
        const QUrl scope = QUrl::fromLocalFile(QStringLiteral("/home/ann/Documents"));
        SearchSheet sheet(scope);
        SearchQuery expected;
        expected.scope = SearchScope::currentFolder(scope);
        QCOMPARE(sheet.currentQuery(), expected);

        // Filters in the order kind, tag, content, whatever order they were set in; texts as
        // typed, spaces included.
        sheet.contentField()->setText(QStringLiteral("needle"));
        sheet.tagField()->setText(QStringLiteral(" Red"));
        sheet.kindChip()->menu()->actions().at(3)->trigger(); // after "Any" and the divider: Video
        sheet.queryField()->setText(QStringLiteral("  "));
        sheet.scopePicker()->setCurrent(1);
        expected.text = QStringLiteral("  ");
        expected.scope = SearchScope::everywhere();
        expected.filters = {SearchFilter::kind(FileKind::video), SearchFilter::tag(QStringLiteral(" Red")),
                            SearchFilter::contentMatch(QStringLiteral("needle"))};
        QCOMPARE(sheet.currentQuery(), expected);
        QCOMPARE(sheet.kindChip()->text(), QStringLiteral("Kind: Video"));
        sheet.kindChip()->menu()->actions().at(0)->trigger();
        QCOMPARE(sheet.kindChip()->text(), QStringLiteral("Kind: Any"));
        // "Any" takes the kind filter out altogether, which leaves the tag and the content filter.
        QCOMPARE(sheet.currentQuery().filters.size(), 2);
        // Nothing runs until asked.
        QVERIFY(!sheet.collector()->isRunning());
    }

    void savesTheQueryAsASmartFolder()
    {
        PelkTest::TempTree tree;
        SmartFolderStore store(tree.path(QStringLiteral("smart-folders.json")));
        SearchSheet sheet(tree.url());
        sheet.setSmartFolderStore(&store);
        sheet.saveNameField()->setText(QStringLiteral("Reports"));
        // The rule the next lines walk through: the button is on when there is a name and also a
        // query text or at least one filter. Each filter is set and cleared alone, so none can
        // hide behind another.
        QVERIFY(!sheet.saveButton()->isEnabled()); // a name, but nothing to search for
        // A filter alone is a search worth keeping: a tag, a kind or a content text.
        sheet.tagField()->setText(QStringLiteral("Red"));
        QVERIFY(sheet.saveButton()->isEnabled());
        sheet.tagField()->clear();
        QVERIFY(!sheet.saveButton()->isEnabled());
        sheet.kindChip()->menu()->actions().at(3)->trigger();
        QVERIFY(sheet.saveButton()->isEnabled());
        sheet.kindChip()->menu()->actions().at(0)->trigger();
        QVERIFY(!sheet.saveButton()->isEnabled());
        // One space counts as content to look for, since texts are kept as typed.
        sheet.contentField()->setText(QStringLiteral(" "));
        QVERIFY(sheet.saveButton()->isEnabled());
        sheet.contentField()->clear();
        sheet.tagField()->setText(QStringLiteral("Red"));
        sheet.queryField()->setText(QStringLiteral(" "));
        QVERIFY(sheet.saveButton()->isEnabled());
        sheet.saveNameField()->clear();
        QVERIFY(!sheet.saveButton()->isEnabled());
        sheet.saveNameField()->setText(QStringLiteral("Reports"));
        sheet.queryField()->setText(QStringLiteral("report"));
        sheet.show();
        QVERIFY(QTest::qWaitForWindowExposed(&sheet));
        const int nameWidth = sheet.saveNameField()->width();

        // Saved twice on purpose, with the same name and query: the second save must add an entry
        // of its own, not replace the first. blockingWait sees each one finished before the next
        // step.
        blockingWait(sheet.saveAsSmartFolder());
        blockingWait(sheet.saveAsSmartFolder());
        QCOMPARE(sheet.savedMessage(), std::optional<QString>(QStringLiteral("Saved Reports")));
        QCOMPARE(sheet.saveNameField()->text(), QStringLiteral("Reports"));
        // "Saved Reports" appears beside the name field, which keeps its width.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        // The pending layout requests were delivered just above; without that the old width could
        // be read here, and the check would pass whatever the message did to the field.
        QCOMPARE(sheet.saveNameField()->width(), nameWidth);
        const QList<SmartFolder> saved = blockingWait(store.all());
        QCOMPARE(saved.size(), 2); // every save is a new smart folder
        QVERIFY(saved.at(0).id != saved.at(1).id);
        QCOMPARE(saved.at(0).name, QStringLiteral("Reports"));
        QCOMPARE(saved.at(0).icon, std::optional<QString>(QStringLiteral("magnifyingglass")));
        QCOMPARE(saved.at(0).query, sheet.currentQuery());
    }

    // Return in the name field saves the smart folder, as its button does; it does not run the
    // search again (the sheet's default button) nor close the sheet.
    void returnInTheNameFieldSaves()
    {
        PelkTest::TempTree tree;
        SmartFolderStore store(tree.path(QStringLiteral("smart-folders.json")));
        SearchSheet sheet(tree.url());
        sheet.setSmartFolderStore(&store);
        sheet.show();
        QVERIFY(QTest::qWaitForWindowExposed(&sheet));
        sheet.queryField()->setText(QStringLiteral("report"));
        // The start or end of a search would show up here, so a count of zero at the end proves
        // that Return did not reach the search button.
        QSignalSpy searches(sheet.collector(), &SearchCollector::runningChanged);
        sheet.saveNameField()->setFocus();
        QTest::keyClick(sheet.saveNameField(), Qt::Key_Return); // no name yet: nothing to save
        QTest::keyClicks(sheet.saveNameField(), QStringLiteral("Reports"));
        QTest::keyClick(sheet.saveNameField(), Qt::Key_Return);
        // A key press gives back nothing to wait on, unlike saveAsSmartFolder, so the test polls
        // for the message.
        QTRY_COMPARE(sheet.savedMessage(), std::optional<QString>(QStringLiteral("Saved Reports")));
        QVERIFY(sheet.isVisible());
        QCOMPARE(searches.count(), 0);
        const QList<SmartFolder> saved = blockingWait(store.all());
        QCOMPARE(saved.size(), 1);
        QCOMPARE(saved.at(0).name, QStringLiteral("Reports"));
    }

    void collectsUpToTheCap()
    {
        PelkTest::TempTree tree;
        makeFiles(tree, QStringLiteral("f"), 600);
        SearchSheet sheet(tree.url());
        // With no query text set every file matches, so the 600 candidates push the run past its
        // cap and the list stops at 501.
        sheet.run();
        QTRY_VERIFY_WITH_TIMEOUT(!sheet.collector()->isRunning(), kWait);
        QCOMPARE(sheet.collector()->results().size(), 501);
        QVERIFY(sheet.progress()->isHidden());
        // 501 rows under their folder headers.
        int rows = 0;
        // The model counts headers as rows, so the hits are added up group by group instead of
        // being read from rowCount.
        for (const auto &[folder, group] : sheet.resultsModel()->groupedResults())
            rows += int(group.size());
        QCOMPARE(rows, 501);
    }

    void anotherRunStartsAfresh()
    {
        PelkTest::TempTree tree;
        makeFiles(tree, QStringLiteral("apple"), 300);
        makeFiles(tree, QStringLiteral("berry"), 3);
        SearchSheet sheet(tree.url());
        sheet.queryField()->setText(QStringLiteral("apple"));
        sheet.run();
        sheet.queryField()->setText(QStringLiteral("berry"));
        // Started with no wait in between, so the first run's 300 hits could still be on their
        // way; the new run has to drop them.
        sheet.run();
        // Hits the new walk already has may arrive at once; none of the earlier run's ever do.
        QTRY_VERIFY_WITH_TIMEOUT(!sheet.collector()->isRunning(), kWait);
        QCOMPARE(names(sheet.collector()->results()), (QStringList{"berry0.txt", "berry1.txt", "berry2.txt"}));
        QCOMPARE(sheet.resultsModel()->rowCount(), 6); // three folders, one result each
    }

    void listsEachFileOnce()
    {
        PelkTest::TempTree tree;
        makeFiles(tree, QStringLiteral("f"), 20);
        SearchCollector collector;
        SearchQuery query;
        // The tree contains folder "1" and is itself named twice. Without merging, the 20 files
        // would come out as 20 + 3 + 20 = 43 hits, the 3 being f1, f8 and f15.
        query.scope = SearchScope::folders({tree.url(), tree.url(QStringLiteral("1")), tree.url()});
        collector.run(query);
        QTRY_VERIFY_WITH_TIMEOUT(!collector.isRunning(), kWait);
        QCOMPARE(collector.results().size(), 20);
        // A set drops equal results, so having the same size as the list means that no hit is in
        // it twice.
        QCOMPARE(QSet<SearchResult>(collector.results().cbegin(), collector.results().cend()).size(), 20);
    }

    void closingStopsTheSearch()
    {
        PelkTest::TempTree tree;
        auto *sheet = new SearchSheet(tree.url());
        // A search that would go on for ever: only closing the sheet can end it.
        std::optional<SearchStream::Writer> producer;
        // The source keeps the writing end in producer and does not finish it, so the stream stays
        // open. A name from a structured binding is not moved on return by itself, hence the
        // explicit std::move.
        sheet->collector()->setStreamSource([&producer](const SearchQuery &) {
            auto [stream, writer] = SearchStream::create();
            producer.emplace(std::move(writer));
            return std::move(stream);
        });
        sheet->run();
        QVERIFY(producer && !producer->isCancelled());
        // isVisibleTo, because the sheet is not shown in this test and isVisible would be false
        // for everything in it.
        QVERIFY(sheet->progress()->isVisibleTo(sheet));
        sheet->closeButton()->click();
        // Checked before the delete, so it is the closing that cancelled the stream and not the
        // sheet's destructor.
        QVERIFY(producer->isCancelled());
        delete sheet;
    }

    void doubleClicksGoToTheDesktopAndLeaveThePanesAlone()
    {
        PelkTest::TempTree tree;
        tree.makeDir(QStringLiteral("found/inner"));
        tree.makeFile(QStringLiteral("found/notes.txt"));
        SearchSheet sheet(tree.url());
        QList<QUrl> opened;
        QList<QUrl> revealed;
        // Both desktop actions are replaced by recorders, so nothing is really opened and the URLs
        // can be compared.
        sheet.setDesktopActions([&opened](const QUrl &url) { opened.push_back(url); },
                                [&revealed](const QUrl &url) { revealed.push_back(url); });
        const QList<QUrl> urls{tree.url(QStringLiteral("found/inner")), tree.url(QStringLiteral("found/notes.txt"))};
        // The hits go straight into the model; no search runs. Both lie in "found", which gives
        // row 0 as its header and rows 1 and 2 in the order of urls.
        sheet.resultsModel()->append({SearchResult{urls.at(0), 1.0, std::nullopt}, SearchResult{urls.at(1), 1.0, std::nullopt}});
        sheet.resultsModel()->applyFacts(SearchResultsModel::readFacts(urls));
        SearchResultsView *view = sheet.resultsView();
        sheet.show();
        // The view has to be laid out first: visualRect gives the places that the clicks below aim
        // at.
        QVERIFY(QTest::qWaitForWindowExposed(&sheet));
        const QModelIndex header = sheet.resultsModel()->index(0);
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(sheet.resultsModel()->index(1)).center());
        QVERIFY(opened.isEmpty()); // a single click does nothing
        QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(sheet.resultsModel()->index(1)).center());
        QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(sheet.resultsModel()->index(2)).center());
        QCOMPARE(opened, urls); // a folder and a file both open with the desktop
        QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(header).center());
        QCOMPARE(revealed, QList<QUrl>{tree.url(QStringLiteral("found"))});
        QVERIFY(sheet.isVisible()); // neither closes the sheet
    }

    void theWindowCommandPresentsTheSheet()
    {
        PelkTest::TempTree tree;
        AppState app(PelkTest::windowStores());
        app.activePane()->activeTab()->navigate(tree.url());
        QWidget window;
        SheetState sheets;
        SheetHost host(sheets, &window, &window);
        QAction *search = SearchCommand::install(&window, &app, host, sheets);
        QCOMPARE(search->shortcut(), QKeySequence(Qt::ControlModifier | Qt::ShiftModifier | Qt::Key_F));
        search->trigger();
        // The command puts the active tab's folder into SheetState, and the host brings up the
        // sheet from that.
        QCOMPARE(sheets.searchScopeURL(), tree.url());
        QTRY_VERIFY(qobject_cast<SearchSheet *>(host.currentSheet()));
        auto *sheet = qobject_cast<SearchSheet *>(host.currentSheet());
        QCOMPARE(sheet->initialScope(), tree.url());
        QCOMPARE(sheet->windowModality(), Qt::WindowModal);
        QCOMPARE(sheet->accessibleName(), QStringLiteral("Search sheet"));
        sheet->reject();
        // Closing has to clear the scope, or SheetState would go on saying that a search is
        // presented.
        QTRY_VERIFY(sheets.searchScopeURL().isEmpty());

        // A remote or non-local tab has no folder to search.
        app.activePane()->activeTab()->navigate(QUrl(QStringLiteral("https://example.com/")));
        QVERIFY(!SearchCommand::requestSearch(&app, sheets));
    }

    // The folder scope says which folder it searches: "This Folder" for the active pane's, the
    // folder's own name for another (a tag row searches the home folder).
    void theFolderScopeNamesAFolderOtherThanThePanes_data()
    {
        QTest::addColumn<bool>("home");
        QTest::addColumn<QString>("tag");
        QTest::addColumn<QString>("label");
        QTest::newRow("the pane's folder") << false << QString() << "This Folder";
        QTest::newRow("a tag over the home folder") << true << "Work" << "Home";
    }
    void theFolderScopeNamesAFolderOtherThanThePanes()
    {
        QFETCH(bool, home);
        QFETCH(QString, tag);
        QFETCH(QString, label);
        PelkTest::TempTree tree;
        AppState app(PelkTest::windowStores());
        app.activePane()->activeTab()->navigate(tree.url());
        QWidget window;
        SheetState sheets;
        SheetHost host(sheets, &window, &window);
        SearchCommand::install(&window, &app, host, sheets);
        // The tag goes in before the scope URL, so it is already there when the URL brings up the
        // sheet.
        sheets.setSearchTag(tag);
        sheets.setSearchScopeURL(home ? QUrl::fromLocalFile(QDir::homePath()) : tree.url());
        QTRY_VERIFY(qobject_cast<SearchSheet *>(host.currentSheet()));
        auto *sheet = qobject_cast<SearchSheet *>(host.currentSheet());
        QCOMPARE(sheet->scopePicker()->segment(0)->text(), label);
        // In both rows the folder segment is the chosen one; only its label differs.
        QCOMPARE(sheet->scopePicker()->current(), int(SearchSheet::ScopeChoice::currentFolder));
        sheet->reject();
    }
};

// The .moc include below is needed because a class with Q_OBJECT is declared in a .cpp file: its
// generated code has to be compiled where the class is visible.
PELK_TEST_CLASS(SearchSheetTest)
#include "SearchSheetTest.moc"
