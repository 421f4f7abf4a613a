/*
 * Drives a file list model through its public calls and compares the rows it ends up showing with
 * orders worked out by hand. Each test loads entries, changes sorting, filter, listing or row
 * state, waits until the model reports itself settled, and only then reads rows, since changes may
 * be applied later than the call that asks for them. Signal spies and persistent indexes check how
 * a change was announced, not just its result. Tests share no model; what they have in common is
 * the small fixture and date helper below.
 */
#include "TestRegistry.h"
#include "FileListTestSupport.h"

#include "Views/FileList/FileListModel.h"
#include "Views/FileList/FileListRoles.h"

#include <QAbstractItemModelTester>
#include <QRandomGenerator>
#include <QSignalSpy>

#include <algorithm>

using namespace Pelk;
using PelkTest::entry;
using PelkTest::shownNames;

// Lets the test tables carry this enum as a column value. The macro specialises a Qt template, so
// it has to stand outside any namespace and before the first use of the type in addColumn or
// QFETCH.
Q_DECLARE_METATYPE(Pelk::FileListSortKey)
Q_DECLARE_METATYPE(Pelk::FileListSortDirection)

namespace {

// Noon on day d of March 2024; d has to be 1 to 31, or the QDate is invalid. The largest value
// used in these tests is 20.
QDateTime day(int d)
{
    return QDateTime(QDate(2024, 3, d), QTime(12, 0));
}

// The entries hold one deliberate tie and one gap: file10.txt and Notes.MD are both 10 bytes, and
// Notes.MD has no date. The order here matches none of the expected display orders, so a model
// that did not sort would fail every row of the order table.
QList<FileEntry> sortFixture()
{
    return {
        entry(QStringLiteral("file10.txt"), false, 10, day(3)),
        entry(QStringLiteral("Beta"), true, 0, day(5)),
        entry(QStringLiteral("README"), false, 5, day(2)),
        entry(QStringLiteral("Notes.MD"), false, 10, std::nullopt),
        entry(QStringLiteral("file2.txt"), false, 300, day(1)),
        entry(QStringLiteral("alpha"), true, 0, day(4)),
    };
}

} // namespace

// Qt Test runs each private slot as a test and feeds it the rows of the slot with the same name
// plus _data, so the two names have to change together.
class FileListModelTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void displayOrder_data()
    {
        // QFETCH looks columns up by these names and checks their types, so both must match the
        // fetching slot.
        QTest::addColumn<FileListSortKey>("key");
        QTest::addColumn<FileListSortDirection>("direction");
        QTest::addColumn<QStringList>("expected");
        const auto asc = FileListSortDirection::ascending;
        const auto desc = FileListSortDirection::descending;
        // Folders stay on top for name and kind in both directions; numbers in names count by
        // value; ties fall back to the name, whatever the direction.
        QTest::newRow("name ascending") << FileListSortKey::name << asc
                                        << QStringList{"alpha", "Beta", "file2.txt", "file10.txt", "Notes.MD", "README"};
        // Each group is reversed by itself: Beta comes before alpha, then the files run from
        // README down to file2.txt, but no file rises above a folder.
        QTest::newRow("name descending") << FileListSortKey::name << desc
                                         << QStringList{"Beta", "alpha", "README", "Notes.MD", "file10.txt", "file2.txt"};
        QTest::newRow("size ascending") << FileListSortKey::size << asc
                                        << QStringList{"alpha", "Beta", "README", "file10.txt", "Notes.MD", "file2.txt"};
        // Folders are not held on top for size. The files run 300, 10, 10, 5 and the folders, at
        // 0, come last. Among equals the name still ascends: file10.txt before Notes.MD, alpha
        // before Beta.
        QTest::newRow("size descending") << FileListSortKey::size << desc
                                         << QStringList{"file2.txt", "file10.txt", "Notes.MD", "README", "alpha", "Beta"};
        QTest::newRow("kind ascending") << FileListSortKey::kind << asc
                                        << QStringList{"alpha", "Beta", "README", "Notes.MD", "file2.txt", "file10.txt"};
        // Only the kinds are reversed: txt, then md, then README without an extension. Inside txt,
        // file2.txt stays ahead of file10.txt, because equal kinds fall back to the ascending
        // name.
        QTest::newRow("kind descending") << FileListSortKey::kind << desc
                                         << QStringList{"alpha", "Beta", "file2.txt", "file10.txt", "Notes.MD", "README"};
        QTest::newRow("modified ascending, no date oldest")
            << FileListSortKey::modified << asc << QStringList{"Notes.MD", "file2.txt", "README", "file10.txt", "alpha", "Beta"};
        // No two entries share a date, so this is the exact reverse of the ascending row: days 5,
        // 4, 3, 2, 1, then the entry without a date. Folders mix with files here.
        QTest::newRow("modified descending") << FileListSortKey::modified << desc
                                             << QStringList{"Beta", "alpha", "file10.txt", "README", "file2.txt", "Notes.MD"};
    }

    void displayOrder()
    {
        QFETCH(FileListSortKey, key);
        QFETCH(FileListSortDirection, direction);
        QFETCH(QStringList, expected);
        FileListModel model;
        // The tester listens to the model's signals and checks its structure at each change, so it
        // is attached before any entries are loaded. A breach counts as a failure of the running
        // test.
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        model.setSortOrder({key, direction});
        model.setEntries(sortFixture());
        QVERIFY(PelkTest::waitSettled(model));
        QCOMPARE(shownNames(model), expected);
        PELK_CHECK_INVARIANTS(model);
        // The loaded entries keep their loading order whatever the display order.
        QCOMPARE(model.entries(), sortFixture());
    }

    // A.TXT and b.txt form one group, ordered by name inside it. Were case to count, a plain
    // character comparison would put "TXT" before "md" and move A.TXT ahead of c.md.
    void kindGroupsExtensionsIgnoringCase()
    {
        FileListModel model;
        model.setSortOrder({FileListSortKey::kind, FileListSortDirection::ascending});
        model.setEntries({entry("b.txt"), entry("c.md"), entry("A.TXT"), entry(".gitignore")});
        QVERIFY(PelkTest::waitSettled(model));
        QCOMPARE(shownNames(model), (QStringList{".gitignore", "c.md", "A.TXT", "b.txt"}));
    }

    void filter_data()
    {
        QTest::addColumn<QString>("query");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("spaces only filter nothing") << "   " << QStringList{"alpha", "Beta", "file2.txt", "file10.txt", "Notes.MD", "README"};
        QTest::newRow("capitals match any case") << "FILE" << QStringList{"file2.txt", "file10.txt"};
        // Trimming leaves "e1", which occurs in file10.txt but not in file2.txt. Untrimmed, the
        // query with its spaces and line break would match no name.
        QTest::newRow("trimmed, anywhere in the name") << " e1 \n" << QStringList{"file10.txt"};
        QTest::newRow("nothing matches") << "zzz" << QStringList{};
    }

    void filter()
    {
        QFETCH(QString, query);
        QFETCH(QStringList, expected);
        // No sort order is set, so the expected lists rest on the model's default, which is the
        // same order as in the "name ascending" row above.
        FileListModel model;
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        model.setEntries(sortFixture());
        model.setFilterQuery(query);
        QVERIFY(PelkTest::waitSettled(model));
        QCOMPARE(shownNames(model), expected);
        // The query is handed back as it was given, spaces included; trimming affects the matching
        // only.
        QCOMPARE(model.filterQuery(), query);
        // The count covers loaded entries, hidden ones too: it stays 6 even for "zzz", which shows
        // no row.
        QCOMPARE(model.entryCount(), 6);
        PELK_CHECK_INVARIANTS(model);
    }

    // Each batch is announced as one inserted range (then one layout change), never per row;
    // batches that arrive in one turn of the event loop are ordered together.
    void batchesMergeAsRanges()
    {
        FileListModel model;
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        // Both spies exist before the first load, so the single reset counted below is the one
        // from setEntries; appending must not add another.
        QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
        QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
        model.setEntries({entry("m1"), entry("m5")});
        QVERIFY(PelkTest::waitSettled(model));
        QCOMPARE(resets.count(), 1);
        // Held across both merges: m5 starts at row 1, moves to row 3 after the first batch and to
        // row 5 after the second.
        const QPersistentModelIndex m5 = model.indexOf(QUrl::fromLocalFile("/data/m5"));

        model.appendEntries({entry("m3"), entry("m9"), entry("m0")});
        QVERIFY(PelkTest::waitSettled(model));
        QCOMPARE(inserted.count(), 1);
        // Arguments 1 and 2 of rowsInserted are the first and last row, both inclusive, hence the
        // + 1. The three names end up at rows 0, 2 and 4, yet they have to be announced as one
        // unbroken range.
        QCOMPARE(inserted.at(0).at(2).toInt() - inserted.at(0).at(1).toInt() + 1, 3);
        QCOMPARE(shownNames(model), (QStringList{"m0", "m1", "m3", "m5", "m9"}));
        QCOMPARE(m5.data().toString(), QStringLiteral("m5")); // persistent indexes follow their rows

        // The event loop does not run between these two calls, so they must share one insertion:
        // the count goes from 1 to 2, not to 3.
        model.appendEntries({entry("m2")});
        model.appendEntries({entry("m7"), entry("m4")});
        QVERIFY(PelkTest::waitSettled(model));
        QCOMPARE(inserted.count(), 2);
        QCOMPARE(resets.count(), 1);
        QCOMPARE(shownNames(model), (QStringList{"m0", "m1", "m2", "m3", "m4", "m5", "m7", "m9"}));
        PELK_CHECK_INVARIANTS(model);
    }

    // Large work runs off the main thread; changes made meanwhile are applied after it, in
    // order, and the rows end consistent with all of them.
    void largeWorkStaysConsistent()
    {
        FileListModel model;
        // All three batches below, of 6000, 3000 and 2000 entries, are above this threshold.
        model.setAsyncThreshold(500);
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        // A fixed seed gives the same names and sizes on each run, so a failure can be repeated.
        QRandomGenerator random(42);
        auto batch = [&random](int count, const QString &prefix) {
            QList<FileEntry> list;
            for (int i = 0; i < count; ++i) {
                const QString name = prefix + QString::number(random.bounded(100000));
                // The index at the end keeps names unique when the random number repeats, and the
                // prefix keeps batches apart. Unique names matter because entries are looked up by
                // URL. Sizes stay below 5000, so 6000 entries are bound to contain ties.
                list << entry(name + QLatin1Char('-') + QString::number(i), i % 7 == 0, random.bounded(5000), day(1 + i % 20));
            }
            return list;
        };
        const QList<FileEntry> first = batch(6000, QStringLiteral("first"));
        model.setEntries(first);
        // Asked for before the load has settled, so the new order has to reach entries whose
        // loading is still under way.
        model.setSortOrder({FileListSortKey::size, FileListSortDirection::descending});
        QVERIFY(PelkTest::waitSettled(model));
        PELK_CHECK_INVARIANTS(model);
        QCOMPARE(model.rowCount(), 6000);
        QVERIFY(model.entries() == first); // a large batch is worked on in pieces, yet kept whole and in order
        QCOMPARE(model.entry(first.constLast().url()), std::optional<FileEntry>(first.constLast()));

        // Row 1234 of the size order is remembered both by URL and by index. After 3000 more
        // entries and a change to name order, the index may be at another row but must still lead
        // to this URL.
        const QUrl tracked = model.urlAt(1234);
        const QPersistentModelIndex persistent = model.index(1234);
        model.appendEntries(batch(3000, QStringLiteral("second")));
        model.setSortOrder({FileListSortKey::name, FileListSortDirection::ascending});
        // Makes sure that work is really pending at this point; otherwise the checks after the
        // wait would not cover changes that overlap.
        QVERIFY(!model.isSettled());
        QVERIFY(PelkTest::waitSettled(model));
        PELK_CHECK_INVARIANTS(model);
        QCOMPARE(model.rowCount(), 9000);
        QCOMPARE(model.urlAt(persistent.row()), tracked);

        // The filter is set first and the entries are replaced straight after, so it has to hold
        // for the new set as well: 2000 loaded, fewer shown.
        model.setFilterQuery(QStringLiteral("7"));
        model.setEntries(batch(2000, QStringLiteral("third")));
        QVERIFY(PelkTest::waitSettled(model));
        PELK_CHECK_INVARIANTS(model);
        QCOMPARE(model.entryCount(), 2000);
        QVERIFY(model.rowCount() < 2000);
    }

    // A new listing of what is shown is applied as its differences, sync and async alike: no
    // reset, every row that stays keeps its persistent index, the rows end in display order.
    void updatesAreDifferences_data()
    {
        // With 60 entries, a threshold of 100000 keeps the work on the calling thread, while 1
        // sends it to the pool. Both roads must give the same result.
        QTest::addColumn<int>("asyncThreshold");
        QTest::addColumn<int>("sortKey");
        QTest::addColumn<QString>("filter");
        QTest::newRow("at once, by name") << 100000 << int(FileListSortKey::name) << QString();
        QTest::newRow("on the pool, by name") << 1 << int(FileListSortKey::name) << QString();
        QTest::newRow("by size: a changed size moves") << 100000 << int(FileListSortKey::size) << QString();
        // Of f00 to f59, 15 names contain a 1, so most of the entries are loaded but hidden while
        // the differences are applied.
        QTest::newRow("filtered") << 1 << int(FileListSortKey::name) << QStringLiteral("1");
    }

    void updatesAreDifferences()
    {
        QFETCH(int, asyncThreshold);
        QFETCH(int, sortKey);
        QFETCH(QString, filter);
        FileListModel model;
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        model.setAsyncThreshold(asyncThreshold);
        model.setSortOrder({FileListSortKey(sortKey), FileListSortDirection::ascending});
        model.setFilterQuery(filter);
        QList<FileEntry> listing;
        for (int i = 0; i < 60; ++i)
            listing << entry(QStringLiteral("f%1.txt").arg(i, 2, 10, QLatin1Char('0')), false, i * 10);
        model.setEntries(listing);
        QVERIFY(PelkTest::waitSettled(model));
        // f31 suits every row of the table: it is neither removed nor changed below, and its name
        // passes the filter "1".
        const QUrl kept = listing.at(31).url();
        const QPersistentModelIndex keptIndex = model.indexOf(kept);
        QVERIFY(keptIndex.isValid());

        // The spies start after the first load, so its reset is not counted.
        QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
        QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
        QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
        // The same listing again, in another order: nothing changes.
        QList<FileEntry> again = listing;
        std::reverse(again.begin(), again.end());
        model.updateEntries(again);
        QVERIFY(PelkTest::waitSettled(model));
        QCOMPARE(resets.count() + removed.count() + inserted.count(), 0);

        // Two gone, one new, one grown past every other.
        QList<FileEntry> next = listing;
        // The higher index goes first, so that 40 still means f40.txt afterwards. Index 11 lies
        // below both and is not shifted.
        next.removeAt(41);
        next.removeAt(40);
        next << entry(QStringLiteral("f10b.txt"), false, 5);
        // Sizes otherwise end at 590, so by size this entry moves from row 11 to the last row; by
        // name it stays where it is. Its URL is the same, so it must count as a change and not as
        // a new entry.
        next[11] = entry(QStringLiteral("f11.txt"), false, 100000);
        model.updateEntries(next);
        QVERIFY(PelkTest::waitSettled(model));
        PELK_CHECK_INVARIANTS(model);
        QCOMPARE(resets.count(), 0);
        // 60 less 2 plus 1, whether or not a filter hides some of them.
        QCOMPARE(model.entryCount(), 59);
        QCOMPARE(model.entry(listing.at(11).url())->size(), 100000);
        QVERIFY(!model.containsEntry(listing.at(40).url()));
        QVERIFY(keptIndex.isValid());
        QCOMPARE(model.urlAt(keptIndex.row()), kept);
    }

    // Changes scattered over very many places are applied in a few steps, never as a reset or
    // a removal of every row (the list would show nothing for a moment); what stays keeps its
    // index.
    void scatteredChangesNeverBlankTheRows()
    {
        FileListModel model;
        QList<FileEntry> listing;
        for (int i = 0; i < 2000; ++i)
            listing << entry(QStringLiteral("n%1").arg(i, 4, 10, QLatin1Char('0')));
        model.setEntries(listing);
        QVERIFY(PelkTest::waitSettled(model));
        QList<FileEntry> next;
        // Every odd entry goes, leaving 1000, and each fourth one gains a new neighbour, adding
        // 500: 1500 rows, with the removals spread as 1000 separate single rows.
        for (int i = 0; i < listing.size(); i += 2) {
            next << listing.at(i);
            if (i % 4 == 0)
                next << entry(QStringLiteral("n%1b").arg(i, 4, 10, QLatin1Char('0')));
        }
        // Entry 1000 is even, so it stays. In name order it moves from row 1000 to row 750, behind
        // 500 kept and 250 new entries.
        const QPersistentModelIndex kept = model.index(model.rowOf(listing.at(1000).url()));
        QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
        int emptied = 0;
        // This signal comes before the rows go, so rowCount() still includes them, and a range
        // from 0 to rowCount() - 1 means that the whole list would vanish.
        connect(&model, &QAbstractItemModel::rowsAboutToBeRemoved, &model,
                [&](const QModelIndex &, int first, int last) { emptied += first == 0 && last == model.rowCount() - 1; });
        model.updateEntries(next);
        QVERIFY(PelkTest::waitSettled(model));
        QCOMPARE(resets.count(), 0);
        QCOMPARE(emptied, 0);
        PELK_CHECK_INVARIANTS(model);
        QCOMPARE(model.rowCount(), 1500);
        QVERIFY(kept.isValid());
        QCOMPARE(model.urlAt(kept.row()), listing.at(1000).url());
    }

    // Items of entries no longer listed go once many have gathered; the rows do not move.
    void droppedItemsAreCompacted()
    {
        FileListModel model;
        QList<FileEntry> listing;
        for (int i = 0; i < 3000; ++i)
            listing << entry(QStringLiteral("c%1").arg(i, 4, 10, QLatin1Char('0')), false, 1);
        model.setEntries(listing);
        QVERIFY(PelkTest::waitSettled(model));
        for (FileEntry &e : listing)
            e.setSize(2); // every entry changed: each gets a new item
        model.updateEntries(listing);
        QVERIFY(PelkTest::waitSettled(model));
        // Without compaction the model would hold 6000 items here, the 3000 old ones beside the
        // 3000 new.
        QCOMPARE(model.heldItemCount(), 3000); // the changed ones' old items went
        // Size 2 shows that the rows lead to the new items after the old ones were dropped.
        QCOMPARE(model.entryAt(0).size(), 2);
        PELK_CHECK_INVARIANTS(model);
    }

    // Rows put back for a tab (the tab switched to again) are the model's whole state: its
    // entries are that tab's, and the next listing of the folder applies to them. Before, the
    // loaded items still named the other folder's, whose blocks had gone with the rows: the
    // next update read freed memory (the crash of a walk through the window).
    void restoredRowsAreTheWholeState()
    {
        FileListModel model;
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        model.setFilterQuery(QStringLiteral("a")); // hides some loaded items: rows are not all
        QList<FileEntry> first;
        for (int i = 0; i < 30; ++i)
            first << entry(QStringLiteral("%1-%2.txt").arg(i % 2 ? QStringLiteral("a") : QStringLiteral("b")).arg(i), false, i,
                           day(1 + i % 20), QStringLiteral("/first"));
        model.setEntries(first);
        QVERIFY(PelkTest::waitSettled(model));
        // Taken while settled, with the 15 "a-" entries shown and the 15 "b-" entries hidden by
        // the filter.
        const std::optional<FileListModel::Shown> firstShown = model.shown();
        QVERIFY(firstShown);

        QList<FileEntry> second;
        for (int i = 0; i < 40; ++i)
            second << entry(QStringLiteral("a-%1.md").arg(i), false, i, day(2), QStringLiteral("/second"));
        model.setEntries(second);
        QVERIFY(PelkTest::waitSettled(model));
        QVERIFY(model.restoreShown(*firstShown));
        // All 30 entries have to come back, not just the 15 shown, so the saved state must cover
        // the hidden ones too.
        QCOMPARE(model.entryCount(), 30);
        QCOMPARE(model.entries().size(), 30);
        QCOMPARE(model.entries().first().folderURL(), QUrl::fromLocalFile(QStringLiteral("/first")));
        PELK_CHECK_INVARIANTS(model);

        // The folder listed again: one gone, one new.
        QList<FileEntry> again = first;
        // Index 3 is a-3.txt, which the filter shows, as it does the new a-new.txt. One out and
        // one in leaves the count at 30, so the two lookups by URL below are what prove the
        // update.
        again.removeAt(3);
        again << entry(QStringLiteral("a-new.txt"), false, 1, day(3), QStringLiteral("/first"));
        model.updateEntries(again);
        QVERIFY(PelkTest::waitSettled(model));
        QCOMPARE(model.entryCount(), 30);
        QVERIFY(model.containsEntry(again.last().url()));
        QVERIFY(!model.containsEntry(first.at(3).url()));
        PELK_CHECK_INVARIANTS(model);
    }

    void rowStateRoles()
    {
        FileListModel model;
        const FileEntry folder = entry("Docs", true);
        const FileEntry file = entry("a.txt", false, 1200);
        model.setEntries({folder, file});
        QVERIFY(PelkTest::waitSettled(model));
        QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
        const QModelIndex folderIndex = model.indexOf(folder.url());
        const QModelIndex fileIndex = model.indexOf(file.url());
        // A count that is not known yet is an invalid value, not 0, so an uncounted folder can be
        // told from an empty one.
        QVERIFY(!folderIndex.data(FileListRole::FolderItemCount).isValid());

        model.setFolderItemCount(folder.url(), 3);
        // Setting one folder's count must announce exactly one change, for that folder's row.
        QCOMPARE(changed.count(), 1);
        QCOMPARE(changed.at(0).at(0).toModelIndex(), folderIndex);
        QCOMPARE(folderIndex.data(FileListRole::FolderItemCount).toInt(), 3);
        QCOMPARE(folderIndex.data(FileListRole::RowTexts).value<FileRowTexts>().size, QStringLiteral("3 items"));
        model.setFolderSize(folder.url(), 4096);
        QCOMPARE(folderIndex.data(FileListRole::CalculatedFolderSize).toLongLong(), 4096);

        model.setDraggingURLs({file.url()});
        QVERIFY(fileIndex.data(FileListRole::Dragging).toBool());
        QVERIFY(!folderIndex.data(FileListRole::Dragging).toBool());
        // The given set replaces the earlier one, so an empty set ends the dragging state.
        model.setDraggingURLs({});
        QVERIFY(!fileIndex.data(FileListRole::Dragging).toBool());

        model.setRenamingURL(file.url());
        QVERIFY(fileIndex.data(FileListRole::Renaming).toBool());
        // Applies to the whole model, so the folder and the file both report it.
        model.setStale(true);
        QVERIFY(folderIndex.data(FileListRole::Stale).toBool() && fileIndex.data(FileListRole::Stale).toBool());

        GitFileEntry git{file.url(), GitFileStatus::unmodified, GitFileStatus::modified};
        // The map is keyed by local path, not by URL. Docs has no entry in it and so reports no
        // git entry, yet it still counts as inside the repository, because the second argument
        // holds for all rows.
        model.setGitStatus({{file.url().toLocalFile(), git}}, true);
        QCOMPARE(fileIndex.data(FileListRole::GitEntry).value<GitFileEntry>(), git);
        QVERIFY(!folderIndex.data(FileListRole::GitEntry).isValid());
        QVERIFY(folderIndex.data(FileListRole::InRepo).toBool());

        // Takes the item count back to the invalid value it had before it was set.
        model.clearFolderMetrics();
        QVERIFY(!folderIndex.data(FileListRole::FolderItemCount).isValid());
        QVERIFY(folderIndex.data(Qt::AccessibleTextRole).toString().startsWith(QStringLiteral("Folder: Docs")));
        QVERIFY(fileIndex.data(Qt::AccessibleTextRole).toString().startsWith(QStringLiteral("File: a.txt, ")));
    }
};

// The .moc file is included after the class because Q_OBJECT stands in a .cpp file: the generated
// code needs the full class definition in the same unit.
PELK_TEST_CLASS(FileListModelTest)
#include "FileListModelTest.moc"
