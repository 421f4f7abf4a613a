/*
 * Runs the duplicates, folder sizes and permissions sheets over real files, and checks how a host
 * ties sheets to the fields of SheetState. The three sheets work asynchronously: a call or click
 * starts a scan, read or write, and a signal spy tells when it has ended, after which the figures
 * and the disk are compared. Much of the care goes into timing, as a cancelled or replaced scan
 * must not publish anything, and a permissions write must not follow a failed read. The spies keep
 * counting over a test, so later waits expect 2 or 3 signals rather than 1.
 */
#include "TempTree.h"
#include "WindowModelStores.h"
#include "TestRegistry.h"

#include "Models/AppState/AppState.h"
#include "Platform/Paths.h"
#include "Views/Sheets/FileOperations/DuplicatesSheet.h"
#include "Views/Sheets/FileOperations/FileOperationSheets.h"
#include "Views/Sheets/FileOperations/NewFileSheet.h"
#include "Views/Sheets/FileOperations/PermissionsSheet.h"
#include "Views/Sheets/FileOperations/SizesSheet.h"
#include "Views/Sheets/FileOperations/SizesTreeView.h"
#include "Views/Sheets/SheetHost.h"
#include "Models/AppState/SheetState.h"

#include <QCheckBox>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <sys/stat.h>

using namespace Pelk;

namespace {

// The three x.txt files share a name and a size of 5 bytes, but only a and b share their content.
// Grouping without reading the bytes therefore finds three copies and hashing finds two;
// unique.txt belongs to no group.
void makeDuplicates(PelkTest::TempTree &tree)
{
    tree.makeFile(QStringLiteral("a/x.txt"), "hello");
    tree.makeFile(QStringLiteral("b/x.txt"), "hello");
    tree.makeFile(QStringLiteral("c/x.txt"), "world");
    tree.makeFile(QStringLiteral("c/unique.txt"), "only one");
}

mode_t modeOf(const QString &path)
{
    struct stat st {};
    ::stat(QFile::encodeName(path).constData(), &st);
    // The mask drops the file type bits but keeps set-user-ID, set-group-ID and sticky, so a
    // leftover 04000 would show in a comparison.
    return st.st_mode & 07777;
}

} // namespace

// The duplicates, folder sizes and permissions sheets over real trees, and the host that
// presents every file-operation sheet from its field.
class ScanSheetsTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void duplicatesByStrategy()
    {
        PelkTest::TempTree tree;
        makeDuplicates(tree);
        DuplicatesSheet sheet(nullptr, tree.url());
        sheet.show();
        QCOMPARE(sheet.statusText(), QStringLiteral("No duplicates yet."));
        QCOMPARE(sheet.summary(), QStringLiteral("0 groups · Zero KB reclaimable"));
        QSignalSpy finished(&sheet, &DuplicatesSheet::scanFinished);
        QTest::mouseClick(sheet.scanButton(), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(!finished.isEmpty(), 10000);
        // The starting strategy does not compare content: c/x.txt says "world" and is still
        // counted as the third copy.
        QCOMPARE(sheet.groups().size(), 1);
        QCOMPARE(sheet.groups().first().entries.size(), 3);
        QCOMPARE(DuplicatesSheet::groupHeader(sheet.groups().first()), QStringLiteral("3 copies"));
        // The files hold 15 bytes together, so 1 KB here is a tiny amount rounded up, not a real
        // kilobyte.
        QCOMPARE(sheet.summary(), QStringLiteral("1 groups · 1 KB reclaimable"));
        QCOMPARE(sheet.scanButton()->text(), QStringLiteral("Scan"));

        sheet.setStrategy(DuplicatesService::Strategy::ContentHash);
        sheet.run();
        QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 2, 10000);
        QCOMPARE(sheet.groups().size(), 1);
        // The list is compared as a whole, so the order, a before b, is part of what is expected.
        QCOMPARE(sheet.groups().first().entries,
                 (QList<QUrl>{tree.url(QStringLiteral("a/x.txt")), tree.url(QStringLiteral("b/x.txt"))}));

        // Trashing one of two copies rescans: the group is gone.
        QSignalSpy trashed(&sheet, &DuplicatesSheet::trashFinished);
        sheet.trash(tree.url(QStringLiteral("b/x.txt")));
        QTRY_VERIFY_WITH_TIMEOUT(!trashed.isEmpty(), 10000);
        QVERIFY(!tree.exists(QStringLiteral("b/x.txt")));
        // Nothing here calls run() again; the third finish comes from the rescan that the trashing
        // starts by itself.
        QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 3, 10000);
        QVERIFY(sheet.groups().isEmpty());
        QCOMPARE(sheet.errorText(), QString());
    }

    // Only the current scan speaks: a cancelled one neither shows its groups nor ends the
    // running state of the scan that replaced it. Hashing large copies keeps each scan busy
    // long enough to be replaced while it runs.
    void duplicatesStaleScansStaySilent()
    {
        PelkTest::TempTree tree;
        // Each copy is 24 MiB and equal in size to the others, so size alone cannot rule any of
        // them out before hashing.
        const QByteArray large(24 * 1024 * 1024, 'z');
        for (const char *name : {"a/big.bin", "b/big.bin", "c/big.bin"})
            tree.makeFile(QString::fromLatin1(name), large);
        DuplicatesSheet sheet(nullptr, tree.url());
        sheet.setStrategy(DuplicatesService::Strategy::ContentHash);
        sheet.show();
        QSignalSpy finished(&sheet, &DuplicatesSheet::scanFinished);
        QTest::mouseClick(sheet.scanButton(), Qt::LeftButton);
        QVERIFY(sheet.isRunning());
        QCOMPARE(sheet.scanButton()->text(), QStringLiteral("Cancel"));
        QCOMPARE(sheet.statusText(), QStringLiteral("Scanning…"));
        // The same button starts and cancels, so a second click during a scan stops it at once,
        // without waiting for the worker.
        QTest::mouseClick(sheet.scanButton(), Qt::LeftButton);
        QVERIFY(!sheet.isRunning());
        QCOMPARE(sheet.scanButton()->text(), QStringLiteral("Scan"));
        sheet.run();
        // The second call replaces the scan begun by the first. With the cancelled one, three
        // scans were started, yet a single scanFinished is expected, from the last.
        sheet.run();
        QVERIFY(sheet.isRunning());
        QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, 60000);
        QVERIFY(!sheet.isRunning());
        QCOMPARE(sheet.groups().size(), 1);
        QCOMPARE(sheet.groups().first().entries.size(), 3);
        QCOMPARE(sheet.errorText(), QString());
    }

    void sizesTotals()
    {
        PelkTest::TempTree tree;
        for (int i = 0; i < 3; ++i)
            tree.makeFile(QStringLiteral("big/f%1.bin").arg(i), QByteArray(1000, 'x'));
        tree.makeFile(QStringLiteral("small.txt"), QByteArray(10, 'y'));
        SizesSheet sheet(tree.url());
        sheet.show();
        QCOMPARE(sheet.placeholderText(), QStringLiteral("Press Scan to compute sizes."));
        QSignalSpy finished(&sheet, &SizesSheet::scanFinished);
        QTest::mouseClick(sheet.scanButton(), Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, 10000);
        QVERIFY(sheet.sizeTree().has_value());
        // Three files of 1000 bytes and one of 10 make 3010. The footer's 5 items are those four
        // files and the folder big; the root is not counted.
        QCOMPARE(sheet.sizeTree()->root().totalBytes(), 3010);
        QCOMPARE(sheet.footerText(), QStringLiteral("Total: 3 KB · 5 items"));
        QCOMPARE(sheet.progressText(), QString());
        QCOMPARE(sheet.placeholderText(), QString());
        QCOMPARE(SizesTreeView::fraction(1000, 4000), 0.25);
        // An empty parent would mean dividing zero by zero; the expected share is 0.
        QCOMPARE(SizesTreeView::fraction(0, 0), 0.0);

        // Changing the root drops the old figures at once, before a new scan, so they are not
        // shown for the wrong folder.
        sheet.setRoot(tree.url(QStringLiteral("absent")));
        QVERIFY(!sheet.sizeTree().has_value());
        QCOMPARE(sheet.footerText(), QString());
        sheet.run();
        // A scan that fails still emits scanFinished; the error text tells it apart from a good
        // one.
        QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 2, 10000);
        QVERIFY(!sheet.errorText().isEmpty());
        QVERIFY(!sheet.sizeTree().has_value());
    }

    // A walk of thousands of files shows its running count; a scan replaced while it runs
    // neither publishes its figures nor ends the running state of the new one.
    void sizesProgressOfCurrentScanOnly()
    {
        PelkTest::TempTree tree;
        constexpr int files = 4000;
        // Spreads the files over 40 folders, 100 in each, with 5 bytes in every file: 20000 bytes
        // in total.
        for (int i = 0; i < files; ++i)
            tree.makeFile(QStringLiteral("d%1/f%2").arg(i % 40).arg(i), "12345");
        SizesSheet sheet(tree.url());
        sheet.show();
        QSignalSpy finished(&sheet, &SizesSheet::scanFinished);
        QSignalSpy progress(&sheet, &SizesSheet::progressShown);
        // On a busy machine the walk can end before run() returns (the main thread loses the
        // processor between starting it and waiting for it); the sheet then shows the result at
        // once, and there was no running state to see.
        sheet.run();
        if (finished.isEmpty()) {
            QVERIFY(sheet.isRunning());
            QCOMPARE(sheet.progressText(), QStringLiteral("Scanned 0 files · Zero KB"));
        }
        sheet.cancel();
        QVERIFY(!sheet.isRunning());
        QCOMPARE(sheet.progressText(), QString());
        // The first walk may have ended before it was cancelled, so its signals are cleared and
        // the counts below belong to the next two runs.
        finished.clear();
        progress.clear();
        sheet.run();
        sheet.run();
        // Must be read before the wait, since afterwards the sheet has stopped running either way.
        const bool walkingInTheBackground = sheet.isRunning();
        QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, 60000);
        // The first count is posted before the walk's end, so a walk that ran behind the event
        // loop was seen counting.
        if (walkingInTheBackground)
            QVERIFY(!progress.isEmpty());
        QCOMPARE(sheet.scanned(), files);
        QCOMPARE(sheet.sizeTree()->root().totalBytes(), 5 * files);
        QVERIFY(!sheet.isRunning());
    }

    void sizesTreeShowsFiftyChildren_data()
    {
        QTest::addColumn<int>("entries");
        QTest::addColumn<int>("rows");
        QTest::addColumn<QString>("last");
        // 51 entries give 50 child rows and one summary row, so the row count alone would be the
        // same without a limit; the last text tells them apart. Exactly 50 entries need no
        // summary.
        QTest::newRow("51") << 51 << 51 << QStringLiteral("… 1 more");
        QTest::newRow("50") << 50 << 50 << QString();
    }
    void sizesTreeShowsFiftyChildren()
    {
        QFETCH(int, entries);
        QFETCH(int, rows);
        QFETCH(QString, last);
        SizesTree::Item root{"r", 0, entries, {}};
        for (int i = 0; i < entries; ++i)
            root.children.append({"f" + QByteArray::number(i), 0, 0, {}});
        // The lone byte 0xE9 is not valid UTF-8, so it is shown as U+FFFD. File names on Linux are
        // plain bytes, and such a name must still get a row.
        root.children[1].name = "caf\xe9"; // Latin-1 bytes, not UTF-8
        SizesTreeView view;
        view.setTree(SizesTree::make(root));
        QTreeWidgetItem *top = view.topLevelItem(0);
        QCOMPARE(top->text(0), QStringLiteral("r"));
        QVERIFY(!top->isExpanded());
        top->setExpanded(true);
        QCOMPARE(top->childCount(), rows);
        QCOMPARE(top->child(0)->text(0), QStringLiteral("f0"));
        QCOMPARE(top->child(1)->text(0), QStringLiteral("caf\ufffd"));
        if (!last.isEmpty())
            QCOMPARE(top->child(rows - 1)->text(0), last);
        // A childless row shows no indicator and ignores clicks.
        QCOMPARE(top->child(0)->childIndicatorPolicy(), QTreeWidgetItem::DontShowIndicator);
    }

    void permissions()
    {
        PelkTest::TempTree tree;
        const QString file = tree.makeFile(QStringLiteral("f.txt"));
        ::chmod(QFile::encodeName(file).constData(), 04640);
        PermissionsSheet sheet(tree.url(QStringLiteral("f.txt")));
        // Nothing has been read yet, so there is no mode to write back.
        QVERIFY(!sheet.applyButton()->isEnabled());
        QSignalSpy loaded(&sheet, &PermissionsSheet::loadFinished);
        sheet.show();
        QTRY_VERIFY_WITH_TIMEOUT(!loaded.isEmpty(), 10000);
        QCOMPARE(sheet.octalText(), QStringLiteral("640"));
        QCOMPARE(sheet.symbolicText(), QStringLiteral("rw-r-----"));
        QVERIFY(sheet.recursiveBox()->isHidden());
        // flag() takes the class first (owner, group, others) and then the right (read, write,
        // execute). From 640, adding owner execute (100), group execute (10), and read and execute
        // for others (4 and 1) gives 755.
        sheet.flag(0, 2)->setChecked(true);
        sheet.flag(1, 2)->setChecked(true);
        sheet.flag(2, 0)->setChecked(true);
        sheet.flag(2, 2)->setChecked(true);
        QCOMPARE(sheet.octalText(), QStringLiteral("755"));
        QCOMPARE(sheet.symbolicText(), QStringLiteral("rwxr-xr-x"));
        QSignalSpy applied(&sheet, &PermissionsSheet::applyFinished);
        QTest::mouseClick(sheet.applyButton(), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(!applied.isEmpty(), 10000);
        QCOMPARE(applied.first().first().toBool(), true);
        QCOMPARE(modeOf(file), mode_t(0755)); // the set-user-ID bit is cleared too
    }

    // A failed read leaves the grid empty; applying it would write a mode nobody read (000, or
    // whatever boxes were ticked since) over the file that stands there by the time Apply is
    // pressed. So Apply stays off and applying writes nothing.
    void permissionsFailedReadDisablesApply()
    {
        PelkTest::TempTree tree;
        tree.makeDir(QStringLiteral("d"));
        PermissionsSheet missing(tree.url(QStringLiteral("late")));
        QSignalSpy loaded(&missing, &PermissionsSheet::loadFinished);
        QSignalSpy applied(&missing, &PermissionsSheet::applyFinished);
        missing.show();
        QTRY_VERIFY_WITH_TIMEOUT(!loaded.isEmpty(), 10000);
        QVERIFY(!missing.loadErrorText().isEmpty());
        QCOMPARE(missing.octalText(), QStringLiteral("000"));
        const QString late = tree.makeFile(QStringLiteral("late"), "x"); // made after the read failed
        // Gives the late file a known mode, so a write by the sheet would show in the last check.
        QVERIFY(::chmod(QFile::encodeName(late).constData(), 0640) == 0);
        missing.flag(0, 0)->setChecked(true);
        QVERIFY(!missing.applyButton()->isEnabled());
        // A click on a disabled button does nothing, so apply() is also called directly to prove
        // that it refuses by itself.
        QTest::mouseClick(missing.applyButton(), Qt::LeftButton);
        missing.apply();
        QCOMPARE(missing.applyButton()->text(), QStringLiteral("Apply")); // no write under way
        QVERIFY(missing.isVisible());

        PermissionsSheet folder(tree.url(QStringLiteral("d")));
        QSignalSpy folderLoaded(&folder, &PermissionsSheet::loadFinished);
        folder.show();
        QTRY_VERIFY_WITH_TIMEOUT(!folderLoaded.isEmpty(), 10000);
        QVERIFY(!folder.recursiveBox()->isHidden());
        QVERIFY(folder.applyButton()->isEnabled());
        // Checked only now: waiting for the folder's read ran the event loop, which gave a stray
        // write by the first sheet time to report itself.
        QVERIFY(applied.isEmpty());
        QCOMPARE(modeOf(late), mode_t(0640));
    }

    // Setting a field presents its sheet; closing it clears the field and nothing else.
    void hostPresentsEachSheet()
    {
        PelkTest::TempTree tree;
        QWidget window;
        window.show();
        SheetState sheets;
        AppState app(PelkTest::windowStores());
        SheetHost host(sheets, &window, &window);
        QList<QUrl> selected;
        FileOperationSheets::install(host, app, sheets, [&selected](const QUrl &url) { selected << url; });

        sheets.setSizesRoot(tree.url());
        // The sheet may appear only once the event loop runs, so the host is polled instead of
        // checked straight away.
        QTRY_VERIFY(qobject_cast<SizesSheet *>(host.currentSheet()));
        QCOMPARE(host.currentSheetTitle(), QStringLiteral("Folder Sizes"));
        host.currentSheet()->reject();
        QTRY_VERIFY(sheets.sizesRoot().isEmpty());

        sheets.setNewFilePresented(true);
        QTRY_VERIFY(qobject_cast<NewFileSheet *>(host.currentSheet()));
        auto *newFile = qobject_cast<NewFileSheet *>(host.currentSheet());
        newFile->nameField()->setText(QStringLiteral("pelk-host-test.txt"));
        QSignalSpy finished(newFile, &NewFileSheet::attemptFinished);
        newFile->create();
        QTRY_VERIFY_WITH_TIMEOUT(!finished.isEmpty(), 10000);
        // No new-file folder has been set at this point, so the file lands in the home folder; it
        // is removed again below.
        const QString made = Paths::homeDir() + QStringLiteral("/pelk-host-test.txt");
        QVERIFY(QFile::exists(made));
        QCOMPARE(selected, QList<QUrl>{QUrl::fromLocalFile(made)});
        // Success closes the sheet, and closing it resets the field without the test doing so.
        QTRY_VERIFY(!sheets.isNewFilePresented());
        QFile::remove(made);

        // Set beside the permissions field to show that closing that sheet clears its own field
        // and leaves this one as it was.
        sheets.setNewFileFolder(tree.url());
        sheets.setPermissionsURL(tree.url());
        QTRY_VERIFY(qobject_cast<PermissionsSheet *>(host.currentSheet()));
        host.currentSheet()->reject();
        QTRY_VERIFY(sheets.permissionsURL().isEmpty());
        QCOMPARE(sheets.newFileFolder(), tree.url());
    }
};

PELK_TEST_CLASS(ScanSheetsTest)
#include "ScanSheetsTest.moc"
