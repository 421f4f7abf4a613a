/*
 * Runs the archive sheet and the bulk rename sheet against real files in temporary folders and
 * checks both the text on screen and the names and contents left on disk. Compressing and renaming
 * end with a signal, so the tests set up a spy, start the work and wait. For a rename the order is
 * to add a step, edit it at its position, wait until the plan is no longer pending, and only then
 * read the preview or commit. The last test goes through a whole window to see the selection
 * follow the renamed files.
 */
#include "TempTree.h"
#include "TestRegistry.h"
#include "../../Shell/WindowTestSupport.h"

#include "Archives/ArchiveService.h"
#include "Models/FileOperations/RenameRecipeEditing.h"
#include "Views/Sheets/FileOperations/ArchiveSheet.h"
#include "Views/Sheets/FileOperations/BulkRenameSheet.h"
#include "Views/Sheets/FileOperations/RenameStepEditor.h"
#include "Views/Sheets/FileOperations/SheetChrome.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QMenu>
#include <QSpinBox>
#include <QTest>
#include <QToolButton>
#include <QTreeWidget>

using namespace Pelk;
using namespace RenameSteps;

namespace {

QStringList namesIn(const QString &folder)
{
    // Hidden entries are listed too, so a temporary file left behind makes a comparison fail. The
    // sort is case-sensitive, which the expected lists rely on: "Archive 2.zip" comes before
    // "Archive.zip", because a space sorts before a dot, and both come before "a.txt".
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

// Clicks Compress and waits for the run to end. True means that it ended, not that it succeeded: a
// refused password gives true as well, so callers look at errorText() or doneText() afterwards.
bool compress(ArchiveSheet &sheet)
{
    QSignalSpy finished(&sheet, &ArchiveSheet::compressFinished);
    QTest::mouseClick(sheet.compressButton(), Qt::LeftButton);
    // The spy exists before the click, and its count is looked at first: a run that ends within
    // the click has already sent its signal, and wait() would then sit out 20 seconds for a second
    // one.
    return !finished.isEmpty() || finished.wait(20000);
}

// Keeps the order of the names, which matters where the result is compared with the sheet's own
// list.
QList<QUrl> urlsIn(const PelkTest::TempTree &tree, const QStringList &names)
{
    QList<QUrl> urls;
    for (const QString &name : names)
        urls << tree.url(name);
    return urls;
}

// Waits until the sheet shows the plan of its recipe as it is now.
bool planned(BulkRenameSheet &sheet)
{
    // Returns at once if no plan is pending, so it has to be called after the edit whose result is
    // wanted. False means that the plan was still pending after 10 seconds.
    return QTest::qWaitFor([&sheet] { return !sheet.isPlanPending(); }, 10000);
}

} // namespace

// The archive sheet's names and refusals, and the bulk rename sheet's preview and commit.
class ArchiveAndRenameSheetsTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Runs before each test function and each data row, so no service is shared between them. The
    // sheets hold the service by reference and are local to the tests, so they are gone before
    // cleanup() resets it.
    void init() { m_service = std::make_unique<ArchiveService>(QString()); }
    void cleanup() { m_service.reset(); }

    void archiveTakesFirstFreeName()
    {
        PelkTest::TempTree tree;
        tree.makeFile(QStringLiteral("items/a.txt"), "alpha");
        tree.makeFile(QStringLiteral("items/b.txt"), "beta");
        tree.makeFile(QStringLiteral("items/Archive.zip"), "old one");
        // The gap at 2 is deliberate: with "Archive.zip" and "Archive 3.zip" taken, the first run
        // must choose 2 rather than go past the highest number, and the second must step over 3 to
        // 4.
        tree.makeFile(QStringLiteral("items/Archive 3.zip"), "old three");
        ArchiveSheet sheet({tree.url(QStringLiteral("items/a.txt")), tree.url(QStringLiteral("items/b.txt"))}, *m_service);
        sheet.show();
        QCOMPARE(sheet.titleText(), QStringLiteral("Compress 2 items"));
        QVERIFY(compress(sheet));
        QCOMPARE(sheet.errorText(), QString());
        QCOMPARE(sheet.doneURL(), std::optional<QUrl>(tree.url(QStringLiteral("items/Archive 2.zip"))));
        QCOMPARE(sheet.doneText(), QStringLiteral("Created Archive 2.zip"));
        // The older files hold plain text, not archives, so reading them back shows that neither
        // was overwritten or added to.
        QCOMPARE(tree.read(QStringLiteral("items/Archive.zip")), QByteArray("old one"));
        QCOMPARE(tree.read(QStringLiteral("items/Archive 3.zip")), QByteArray("old three"));
        const QList<ArchiveEntry> entries = ArchiveService::listEntriesNow(tree.url(QStringLiteral("items/Archive 2.zip")));
        QCOMPARE(entries.size(), 2);
        // A second run takes the next free name; the sheet stays open.
        QVERIFY(compress(sheet));
        QCOMPARE(sheet.doneText(), QStringLiteral("Created Archive 4.zip"));
        QVERIFY(sheet.isVisible());
        QCOMPARE(namesIn(tree.path(QStringLiteral("items"))),
                 (QStringList{QStringLiteral("Archive 2.zip"), QStringLiteral("Archive 3.zip"), QStringLiteral("Archive 4.zip"),
                              QStringLiteral("Archive.zip"), QStringLiteral("a.txt"), QStringLiteral("b.txt")}));
    }

    // Return after "Created …" closes the sheet instead of writing the same archive again; a
    // click on Compress still writes another, and a changed name makes Return compress again.
    void archiveReturnAfterSuccessCloses()
    {
        PelkTest::TempTree tree;
        tree.makeFile(QStringLiteral("items/a.txt"), "alpha");
        ArchiveSheet sheet({tree.url(QStringLiteral("items/a.txt"))}, *m_service);
        sheet.show();
        // This spy lives through the whole test and also counts the runs started by compress():
        // Return makes one, the click two, Return after the new name three.
        QSignalSpy finished(&sheet, &ArchiveSheet::compressFinished);
        QSignalSpy accepted(&sheet, &QDialog::accepted);
        QTest::keyClick(sheet.nameField(), Qt::Key_Return);
        QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, 20000);
        QCOMPARE(sheet.doneText(), QStringLiteral("Created Archive.zip"));
        QVERIFY(sheet.compressButton()->isEnabled());
        QVERIFY(sheet.returnCloses());
        // While Return closes the sheet, Compress must not be the default button, or the key would
        // start another run. The button stays enabled, so a click still works.
        QVERIFY(!sheet.compressButton()->isDefault());

        QVERIFY(compress(sheet));
        QCOMPARE(sheet.doneText(), QStringLiteral("Created Archive 2.zip"));
        sheet.nameField()->setText(QStringLiteral("Other"));
        QVERIFY(!sheet.returnCloses());
        QVERIFY(sheet.compressButton()->isDefault());
        QTest::keyClick(sheet.nameField(), Qt::Key_Return);
        QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 3, 20000);
        QCOMPARE(sheet.doneText(), QStringLiteral("Created Other.zip"));
        // Three archives were written without the sheet being accepted; the next Return is the one
        // that closes it.
        QCOMPARE(accepted.size(), 0);

        QTest::keyClick(sheet.nameField(), Qt::Key_Return);
        // No wait here: Return must close the sheet at once, and the count of finished runs
        // staying at 3 shows that no further archive was started.
        QCOMPARE(accepted.size(), 1);
        QVERIFY(!sheet.isVisible());
        QCOMPARE(finished.size(), 3);
        QCOMPARE(namesIn(tree.path(QStringLiteral("items"))),
                 (QStringList{QStringLiteral("Archive 2.zip"), QStringLiteral("Archive.zip"), QStringLiteral("Other.zip"),
                              QStringLiteral("a.txt")}));
    }

    void archivePasswordWritesNothing()
    {
        PelkTest::TempTree tree;
        tree.makeFile(QStringLiteral("a.txt"), "alpha");
        ArchiveSheet sheet({tree.url(QStringLiteral("a.txt"))}, *m_service);
        sheet.show();
        QCOMPARE(sheet.titleText(), QStringLiteral("Compress 1 item"));
        sheet.passwordField()->setText(QStringLiteral("secret"));
        QVERIFY(compress(sheet));
        QCOMPARE(sheet.errorText(), QStringLiteral("Encrypted archives aren't supported in v1."));
        QCOMPARE(sheet.doneURL(), std::nullopt);
        // The refusal must come before any output is created, so the folder still holds just the
        // source file.
        QCOMPARE(namesIn(tree.root()), QStringList{QStringLiteral("a.txt")});
        // With Tar Gzip the typed password is dropped and the archive is written.
        sheet.formatPicker()->setCurrentIndex(1);
        QVERIFY(sheet.passwordField()->isHidden());
        QVERIFY(compress(sheet));
        QCOMPARE(sheet.errorText(), QString());
        QCOMPARE(sheet.doneText(), QStringLiteral("Created Archive.tar.gz"));
        // The third format disables Compress. The picker then goes back to the first, where the
        // password typed earlier must still be in its field although Tar Gzip hid it.
        sheet.formatPicker()->setCurrentIndex(2);
        QVERIFY(!sheet.compressButton()->isEnabled());
        sheet.formatPicker()->setCurrentIndex(0);
        QCOMPARE(sheet.passwordField()->text(), QStringLiteral("secret"));
        sheet.nameField()->clear();
        QVERIFY(!sheet.compressButton()->isEnabled());
        // With nothing to compress, the sheet can still be built and counts 0 items, but its
        // button is disabled.
        ArchiveSheet empty({}, *m_service);
        QCOMPARE(empty.titleText(), QStringLiteral("Compress 0 items"));
        QVERIFY(!empty.compressButton()->isEnabled());
    }

    // Three replacements swap two names; the engine passes them through temporary names.
    void renameSwapCommits()
    {
        PelkTest::TempTree tree;
        tree.makeFile(QStringLiteral("a.txt"), "was a");
        tree.makeFile(QStringLiteral("b.txt"), "was b");
        BulkRenameSheet sheet({tree.url(QStringLiteral("a.txt")), tree.url(QStringLiteral("b.txt"))});
        sheet.show();
        QVERIFY(planned(sheet));
        QCOMPARE(sheet.titleText(), QStringLiteral("Rename 2 items"));
        // The text leaves out groups that have nothing to say: unchanged items appear when there
        // are some, and "0 blocked" appears when there are none unchanged.
        QCOMPARE(sheet.countsText(), QStringLiteral("0 ready · 2 unchanged")); // no step: nothing to do, nothing in the way
        QVERIFY(!sheet.renameButton()->isEnabled());
        // The steps run in order on each name. For a.txt: a to c gives c.txt, the second finds no
        // b, c to b gives b.txt. For b.txt: the second gives a.txt and the third finds no c. With
        // just two steps both names would end up as a.txt.
        const QList<Replace> swaps = {{QStringLiteral("a"), QStringLiteral("c")}, {QStringLiteral("b"), QStringLiteral("a")},
                                      {QStringLiteral("c"), QStringLiteral("b")}};
        for (qsizetype position = 0; position < swaps.size(); ++position) {
            // addStep() takes the number of an entry in the menu, 0 being Find/Replace, and
            // appends the step; editStep() takes the step's position and fills it in. Mixing up
            // the two numbers would edit another step or none.
            sheet.addStep(0);
            sheet.editStep(position, swaps.at(position));
        }
        QVERIFY(planned(sheet));
        QCOMPARE(sheet.stepEditors().size(), 3);
        QCOMPARE(sheet.countsText(), QStringLiteral("2 ready · 0 blocked"));
        QCOMPARE(sheet.preview()->topLevelItem(0)->text(2), QStringLiteral("b.txt"));
        QCOMPARE(sheet.preview()->topLevelItem(0)->text(3), QStringLiteral("OK"));
        QSignalSpy committed(&sheet, &BulkRenameSheet::commitFinished);
        QTest::mouseClick(sheet.renameButton(), Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(committed.size(), 1, 10000);
        QCOMPARE(committed.first().first().toBool(), true);
        // The names on disk are the same before and after a swap, so the contents are what proves
        // it. The listing below then shows that no temporary name was left.
        QCOMPARE(tree.read(QStringLiteral("a.txt")), QByteArray("was b"));
        QCOMPARE(tree.read(QStringLiteral("b.txt")), QByteArray("was a"));
        QCOMPARE(namesIn(tree.root()), (QStringList{QStringLiteral("a.txt"), QStringLiteral("b.txt")}));
    }

    void renameCollisionsBlock()
    {
        PelkTest::TempTree tree;
        tree.makeFile(QStringLiteral("x1.txt"));
        tree.makeFile(QStringLiteral("x2.txt"));
        tree.makeFile(QStringLiteral("other.txt"));
        BulkRenameSheet sheet({tree.url(QStringLiteral("x1.txt")), tree.url(QStringLiteral("x2.txt")), tree.url(QStringLiteral("other.txt"))});
        sheet.show();
        sheet.addStep(0);
        // The pattern removes a digit, so x1.txt and x2.txt both become x.txt and block each
        // other. other.txt has no digit and counts as unchanged, which is not a block.
        sheet.editStep(0, Replace{QStringLiteral("\\d"), QString(), true, false});
        QVERIFY(planned(sheet));
        QCOMPARE(sheet.countsText(), QStringLiteral("0 ready · 1 unchanged · 2 blocked")); // other.txt stays as it is
        for (int row : {0, 1}) {
            QTreeWidgetItem *item = sheet.preview()->topLevelItem(row);
            QCOMPARE(item->text(3), QStringLiteral("collision"));
            // The colour is worked out from the preview's own palette, so the comparison holds in
            // a light or a dark theme.
            QCOMPARE(item->foreground(3).color(),
                     PelkTokens::colour(SheetChrome::toneToken(SheetChrome::Tone::warning), sheet.preview()->palette()));
        }
        QCOMPARE(sheet.preview()->topLevelItem(2)->text(3), QStringLiteral("noop"));
        QVERIFY(!sheet.renameButton()->isEnabled());
        // Ready and blocked side by side: a prefix makes all three names free again.
        sheet.removeStep(0);
        sheet.addStep(2);
        sheet.editStep(0, Prefix{QStringLiteral("new-")});
        QVERIFY(planned(sheet));
        QCOMPARE(sheet.countsText(), QStringLiteral("3 ready · 0 blocked"));
        QVERIFY(sheet.renameButton()->isEnabled());
        // There is no step at position 7; such an edit must be ignored, not appended and not
        // allowed to reach outside the list.
        sheet.editStep(7, Prefix{QStringLiteral("ignored")});
        QCOMPARE(sheet.recipe().steps.size(), 1);
    }

    // A name with a line break is shown on one line in the preview, as the file list shows it,
    // and renamed whole.
    void renamePreviewShowsNamesOnOneLine()
    {
        PelkTest::TempTree tree;
        tree.makeFile(QStringLiteral("new\nline.txt"), "x");
        BulkRenameSheet sheet({tree.url(QStringLiteral("new\nline.txt"))});
        sheet.show();
        sheet.addStep(2);
        sheet.editStep(0, Prefix{QStringLiteral("p-")});
        QVERIFY(planned(sheet));
        // The space stands for the line break on screen only. The listing after the commit still
        // has the break, so the new name must come from the real name and not from the text of the
        // cell.
        QCOMPARE(sheet.preview()->topLevelItem(0)->text(0), QStringLiteral("new line.txt"));
        QCOMPARE(sheet.preview()->topLevelItem(0)->text(2), QStringLiteral("p-new line.txt"));
        QSignalSpy committed(&sheet, &BulkRenameSheet::commitFinished);
        QTest::mouseClick(sheet.renameButton(), Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(committed.size(), 1, 10000);
        QCOMPARE(namesIn(tree.root()), QStringList{QStringLiteral("p-new\nline.txt")});
    }

    // A step added from the menu takes the keyboard, so what is typed next is its text; a
    // removed step leaves the keyboard on the menu's button, not with a row that is gone.
    void renameStepsTakeTheKeyboard_data()
    {
        // Position of the entry in the add menu, the same numbering that addStep() takes. The
        // second column is the class name of the widget expected to have the focus.
        QTest::addColumn<int>("entry");
        QTest::addColumn<QString>("kind");
        QTest::newRow("Find/Replace: its find field") << 0 << "QLineEdit";
        QTest::newRow("Prefix: its text") << 2 << "QLineEdit";
        QTest::newRow("Case Change: its first choice") << 1 << "QPushButton";
        QTest::newRow("Numbering: its start") << 4 << "QSpinBox";
        QTest::newRow("Truncate: its length") << 8 << "QSpinBox";
        // This step has nothing to fill in, so the focus falls back to its remove button.
        QTest::newRow("Remove Whitespace: its remove button") << 6 << "QToolButton";
    }
    void renameStepsTakeTheKeyboard()
    {
        QFETCH(int, entry);
        QFETCH(QString, kind);
        PelkTest::TempTree tree;
        tree.makeFile(QStringLiteral("a.txt"));
        BulkRenameSheet sheet({tree.url(QStringLiteral("a.txt"))});
        sheet.show();
        // QApplication::focusWidget() is null unless one of the application's windows is active,
        // so the sheet is activated before the focus is looked at.
        QApplication::setActiveWindow(&sheet);
        QVERIFY(QTest::qWaitForWindowActive(&sheet));
        auto *add = sheet.findChild<QToolButton *>(QStringLiteral("rename.addStep"));
        add->setFocus();
        add->menu()->actions().at(entry)->trigger();
        QTRY_VERIFY(QApplication::focusWidget());
        QWidget *focus = QApplication::focusWidget();
        QCOMPARE(focus->metaObject()->className(), kind.toLatin1());
        // The class name alone wouldn't do: the add button is a QToolButton too, so in the Remove
        // Whitespace row a focus that never moved would look right. New steps go to the end, hence
        // the last editor.
        QVERIFY(sheet.stepEditors().constLast()->isAncestorOf(focus));
        if (entry == 2) {
            QTest::keyClicks(focus, QStringLiteral("p_"));
            QCOMPARE(sheet.recipe().steps.constFirst(), RenameStep(Prefix{QStringLiteral("p_")}));
        }
        sheet.removeStep(0);
        // Compared without a wait, so removeStep() has to hand over the focus itself.
        QCOMPARE(QApplication::focusWidget(), add);
    }

    // A name longer than the file system holds is blocked in the preview with its reason,
    // before anything is renamed.
    void renameBlocksNamesTooLongForTheDisk()
    {
        PelkTest::TempTree tree;
        tree.makeFile(QStringLiteral("short.txt"));
        tree.makeFile(QStringLiteral("long.txt"));
        BulkRenameSheet sheet({tree.url(QStringLiteral("short.txt")), tree.url(QStringLiteral("long.txt"))});
        sheet.show();
        sheet.addStep(0);
        sheet.editStep(0, Replace{QStringLiteral("long"), QString(296, u'x')}); // 300 bytes with ".txt"
        // The prefix gives short.txt something to do, so one item is ready while the other is
        // blocked. The length that counts is that of the final name: here 302 bytes with "p-",
        // against a limit of 255.
        sheet.addStep(2);
        sheet.editStep(1, Prefix{QStringLiteral("p-")});
        QVERIFY(planned(sheet));
        QCOMPARE(sheet.countsText(), QStringLiteral("1 ready · 1 blocked"));
        QCOMPARE(sheet.preview()->topLevelItem(0)->text(3), QStringLiteral("OK"));
        QCOMPARE(sheet.preview()->topLevelItem(1)->text(3), QStringLiteral("Longer than 255 bytes"));
        QCOMPARE(sheet.preview()->topLevelItem(1)->foreground(3).color(),
                 PelkTokens::colour(SheetChrome::toneToken(SheetChrome::Tone::failure), sheet.preview()->palette()));
        // One blocked item is enough to disable the button for the whole list, including the item
        // that is ready.
        QVERIFY(!sheet.renameButton()->isEnabled());
        QCOMPARE(namesIn(tree.root()), (QStringList{QStringLiteral("long.txt"), QStringLiteral("short.txt")}));
    }

    // A commit that stops part-way shows its error whole and goes on from what is on disk: the
    // items renamed keep their new names, and a second "Rename" does only what is left.
    void renameGoesOnAfterAPartWayFailure()
    {
        PelkTest::TempTree tree;
        // Long names: the message names the item that stopped the commit and takes more than a
        // line (each word still fits one).
        const QString a = QString(60, u'a') + QStringLiteral(".txt");
        const QString b = QString(60, u'b') + QStringLiteral(".txt");
        const QString c = QString(60, u'c') + QStringLiteral(".txt");
        const QString prefix = QStringLiteral("new-");
        // Each file holds its own original name, so its content tells later which file ended up
        // under a new name.
        for (const QString &name : {a, b, c})
            tree.makeFile(name, name.toUtf8());
        // The plan still counts three ready items below, so this file is met during the commit and
        // not in the preview. That is what makes the commit stop at the second item.
        const QString obstacle = tree.makeFile(prefix + b, "someone else's"); // outside the list
        BulkRenameSheet sheet(urlsIn(tree, {a, b, c}));
        // A fixed, modest width makes the message wrap and gives the width check below something
        // to hold on to.
        sheet.resize(760, 460);
        sheet.show();
        sheet.addStep(2);
        sheet.editStep(0, Prefix{prefix});
        QVERIFY(planned(sheet));
        QCOMPARE(sheet.countsText(), QStringLiteral("3 ready · 0 blocked"));
        const int width = sheet.width();
        QSignalSpy committed(&sheet, &BulkRenameSheet::commitFinished);
        QSignalSpy renamed(&sheet, &BulkRenameSheet::renamed);
        QTest::mouseClick(sheet.renameButton(), Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(committed.size(), 1, 20000);
        // takeFirst() empties the spy, so the later wait for a count of 1 is for the second commit
        // and can't be met by this one.
        QCOMPARE(committed.takeFirst().first().toBool(), false);
        // The items are renamed in list order: a is done, b meets the obstacle, c isn't reached.
        // The sheet's own list must follow, with the new place of a and the old ones of b and c.
        QCOMPARE(namesIn(tree.root()), (QStringList{b, c, prefix + a, prefix + b}));
        QCOMPARE(sheet.urls(), urlsIn(tree, {prefix + a, b, c}));

        // The message, whole: every word of it inside the line's box, within the sheet as it
        // was (a line that only widens the sheet runs off a smaller screen).
        const QLabel *error = nullptr;
        // The label is found by its accessible description, which equals the error. An empty error
        // would match labels without a description, which is why the check for an empty text
        // follows.
        for (const QLabel *label : sheet.findChildren<QLabel *>()) {
            if (label->accessibleDescription() == sheet.commitError())
                error = label;
        }
        QVERIFY(!sheet.commitError().isEmpty());
        QVERIFY(error && error->isVisible());
        // Measures the text wrapped to the label's width and asks whether that box fits in the
        // label. It retries, since the layout may settle after the error is set.
        QTRY_VERIFY2(error->contentsRect().contains(error->fontMetrics().boundingRect(error->contentsRect(), Qt::TextWordWrap, error->text())),
                     qPrintable(sheet.commitError()));
        QCOMPARE(sheet.width(), width);

        // The preview is of the items where they are now.
        QVERIFY(planned(sheet));
        QCOMPARE(sheet.preview()->topLevelItem(0)->text(0), prefix + a);
        QCOMPARE(sheet.preview()->topLevelItem(0)->text(2), prefix + a);
        // The prefix step is still in the recipe, yet the item already renamed must stay as it is:
        // applying the step again would give it the prefix twice.
        QCOMPARE(sheet.preview()->topLevelItem(0)->text(3), QStringLiteral("noop"));
        QCOMPARE(sheet.countsText(), QStringLiteral("2 ready · 1 unchanged"));

        // Once the obstacle is gone, "Rename" finishes the job without renaming anything twice.
        QVERIFY(QFile::remove(obstacle));
        QVERIFY(sheet.renameButton()->isEnabled());
        QTest::mouseClick(sheet.renameButton(), Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(committed.size(), 1, 20000);
        QCOMPARE(committed.first().first().toBool(), true);
        QCOMPARE(namesIn(tree.root()), (QStringList{prefix + a, prefix + b, prefix + c}));
        // The name existed before as the obstacle, so the content is what shows that b was moved
        // there.
        QCOMPARE(tree.read(prefix + b), b.toUtf8());
        // The stopped commit sent no such signal. The one from the second commit carries all three
        // items, including the one renamed in the first round, so a listener gets the full set.
        QCOMPARE(renamed.size(), 1);
        QCOMPARE(renamed.first().first().value<QList<QUrl>>(), urlsIn(tree, {prefix + a, prefix + b, prefix + c}));
    }

    // After a bulk rename from the window the rows of the renamed items are the selection.
    void renamedRowsAreSelected()
    {
        PelkTest::WindowFixture fixture;
        for (const QString &name : {QStringLiteral("a.txt"), QStringLiteral("b.txt"), QStringLiteral("c.txt")})
            fixture.tree.makeFile(name);
        QVERIFY(fixture.show(0));
        // Selected under their old names first, so the selection has to change to the new ones for
        // the test to pass.
        fixture.controller(0)->setSelection(fixture.urls({QStringLiteral("a.txt"), QStringLiteral("b.txt")}));
        // Setting the URLs in the sheet state is what presents the sheet; the window creates it,
        // so the test waits for it and then works on that instance.
        fixture.sheets().setBulkRenameURLs(QList<QUrl>{fixture.url(QStringLiteral("a.txt")), fixture.url(QStringLiteral("b.txt"))});
        QTRY_VERIFY(qobject_cast<BulkRenameSheet *>(fixture.sheet()));
        auto *sheet = qobject_cast<BulkRenameSheet *>(fixture.sheet());
        sheet->addStep(2);
        sheet->editStep(0, Prefix{QStringLiteral("new-")});
        QVERIFY(planned(*sheet));
        sheet->commit();
        // The wait covers the commit and the window's reaction together. It needs no signal spy,
        // because the selection can't match before the files have their new names.
        QTRY_COMPARE_WITH_TIMEOUT(fixture.controller(0)->selection(), fixture.urls({QStringLiteral("new-a.txt"), QStringLiteral("new-b.txt")}),
                                  20000);
        QCOMPARE(fixture.app->selectedURLs(), fixture.urls({QStringLiteral("new-a.txt"), QStringLiteral("new-b.txt")}));
    }

private:
    // Made by init() and dropped by cleanup(), so it is null outside a test.
    std::unique_ptr<ArchiveService> m_service;
};

PELK_TEST_CLASS(ArchiveAndRenameSheetsTest)
#include "ArchiveAndRenameSheetsTest.moc"
