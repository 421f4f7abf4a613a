/*
 * Drives the sheets that create a file, a folder around a selection, a file from a template, or a
 * link, using their real widgets over a temporary tree on disk. A case builds the tree, shows the
 * sheet, fills in its fields, then submits and waits for the signal that ends the attempt. Checks
 * look at both sides: the texts and result the sheet reports, and the names, bytes or link targets
 * found on disk. Some cases also check that a refusal leaves the sheet open and existing bytes
 * untouched.
 */
#include "TempTree.h"
#include "WindowModelStores.h"
#include "TestRegistry.h"

#include "Models/AppState/AppState.h"
#include "Views/Sheets/FileOperations/NewFileSheet.h"
#include "Views/Sheets/FileOperations/NewFolderWithSelectionSheet.h"
#include "Views/Sheets/FileOperations/NewFromTemplateSheet.h"
#include "Views/Sheets/FileOperations/SymlinkSheet.h"
#include "Models/AppState/SheetState.h"

#include <QFileInfo>
#include <QKeySequence>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QApplication>
#include <QTimer>
#include <QMenu>
#include <QFileDialog>

#include <unistd.h>

using namespace Pelk;

namespace {

// The text a symbolic link holds, as written.
QString linkContent(const QString &path)
{
    char buffer[4096];
    // readlink writes no terminating NUL, so the returned length alone says where the text ends. A
    // failure gives -1, which becomes a null string here and so fails a comparison with a real
    // target.
    const ssize_t length = ::readlink(QFile::encodeName(path).constData(), buffer, sizeof buffer);
    return length < 0 ? QString() : QFile::decodeName(QByteArray(buffer, length));
}

// Presses a sheet's button and waits for its attempt to end.
template<typename Sheet, typename Signal>
bool press(Sheet &sheet, QPushButton *button, Signal finished)
{
    // The spy must exist before the click, because an attempt may end inside it; that is why the
    // count is checked before waiting. A disabled button emits nothing, so pressing one ends in
    // false after 10 seconds rather than hanging.
    QSignalSpy spy(&sheet, finished);
    QTest::mouseClick(button, Qt::LeftButton);
    return !spy.isEmpty() || spy.wait(10000);
}

} // namespace

// The sheets that make one new item: what they refuse, what they make, and what they select.
class NewItemSheetsTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // An empty error column marks a name that must be accepted; newFileNames() branches on it and
    // expects the given text word for word otherwise.
    void newFileNames_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("error");
        // The limit counts encoded bytes, not characters: U+00E9 takes two bytes in UTF-8, so this
        // name is 171 characters but 255 bytes. One more x makes 172 characters and 256 bytes,
        // which a check on characters would wrongly let through.
        const QString base = QString(84, QChar(0x00E9)) + QString(87, u'x'); // 168 + 87 = 255 bytes
        QTest::newRow("255 bytes") << base << QString();
        QTest::newRow("256 bytes") << base + u'x' << QStringLiteral("Filename is too long (max 255 bytes).");
        QTest::newRow("dot dot") << QStringLiteral("..") << QStringLiteral("Filename '..' is reserved.");
        QTest::newRow("existing") << QStringLiteral("notes.txt") << QStringLiteral("A file or folder named notes.txt already exists.");
    }
    void newFileNames()
    {
        QFETCH(QString, typed);
        QFETCH(QString, error);
        PelkTest::TempTree tree;
        tree.makeFile(QStringLiteral("notes.txt"), "keep");
        AppState app(PelkTest::windowStores());
        // Start with a known selection, so that a refused name can be shown to leave it alone and
        // an accepted one to replace it with the new file.
        app.setSelectedURLs({tree.url(QStringLiteral("notes.txt"))});
        NewFileSheet sheet(&app, tree.url());
        sheet.show();
        QCOMPARE(sheet.nameField()->text(), QStringLiteral("untitled"));
        sheet.nameField()->setText(typed);
        QVERIFY(press(sheet, sheet.createButton(), &NewFileSheet::attemptFinished));
        QCOMPARE(sheet.errorText(), error);
        if (error.isEmpty()) {
            QVERIFY(QFileInfo::exists(tree.path(typed)));
            QCOMPARE(app.selectedURLs(), QSet<QUrl>{tree.url(typed)});
            QCOMPARE(sheet.result(), int(QDialog::Accepted));
        } else {
            // A refusal keeps the sheet open for another try and does not move the selection.
            QVERIFY(sheet.isVisible());
            QCOMPARE(app.selectedURLs(), QSet<QUrl>{tree.url(QStringLiteral("notes.txt"))});
        }
        // Checked for both outcomes. It matters most in the "existing" row, where creating over
        // notes.txt would have emptied it.
        QCOMPARE(tree.read(QStringLiteral("notes.txt")), QByteArray("keep"));
    }

    // Return in the field submits "untitled"; blanks disable Create but Return still words why.
    void newFileReturnAndBlank()
    {
        PelkTest::TempTree tree;
        // The sheet is given no AppState here, so the outcome is read from its signals and from
        // the disk instead of from a selection.
        NewFileSheet sheet(nullptr, tree.url());
        sheet.show();
        QSignalSpy created(&sheet, &NewFileSheet::fileCreated);
        QSignalSpy finished(&sheet, &NewFileSheet::attemptFinished);
        QTest::keyClick(sheet.nameField(), Qt::Key_Return);
        QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, 10000);
        QCOMPARE(created.size(), 1);
        QVERIFY(QFileInfo(tree.path(QStringLiteral("untitled"))).isFile());

        NewFileSheet blank(nullptr, tree.url());
        blank.show();
        // Three spaces are not an empty string, so the button can only be disabled if the name is
        // judged without its surrounding blanks.
        blank.nameField()->setText(QStringLiteral("   "));
        QVERIFY(!blank.createButton()->isEnabled());
        QSignalSpy blankFinished(&blank, &NewFileSheet::attemptFinished);
        // The key takes a different way in than the button: the attempt still runs and ends with a
        // worded error although Create is disabled.
        QTest::keyClick(blank.nameField(), Qt::Key_Return);
        QTRY_COMPARE_WITH_TIMEOUT(blankFinished.size(), 1, 10000);
        QCOMPARE(blank.errorText(), QStringLiteral("Filename cannot be empty."));
    }

    // Both sources are called same.txt, so they collide inside the new folder. The first moves,
    // the second is refused and stays in b with its bytes, and the sheet stays open to report
    // "Moved 1 of 2 items."
    void folderWithSelectionPartialFailure()
    {
        PelkTest::TempTree tree;
        tree.makeFile(QStringLiteral("a/same.txt"), "first");
        tree.makeFile(QStringLiteral("b/same.txt"), "second");
        NewFolderWithSelectionSheet sheet(tree.url(), {tree.url(QStringLiteral("a/same.txt")), tree.url(QStringLiteral("b/same.txt"))});
        sheet.show();
        QCOMPARE(sheet.itemsHeading(), QStringLiteral("Items to move (2)"));
        QCOMPARE(sheet.nameField()->text(), QStringLiteral("New Folder"));
        QVERIFY(press(sheet, sheet.createButton(), &NewFolderWithSelectionSheet::attemptFinished));
        QCOMPARE(sheet.errorText(), QStringLiteral("Moved 1 of 2 items."));
        QCOMPARE(sheet.partialFailures().size(), 1);
        // Only the item's name and the separator are fixed; the reason after them is left open.
        QVERIFY(sheet.partialFailures().first().startsWith(QStringLiteral("same.txt: ")));
        QVERIFY(sheet.isVisible());
        QCOMPARE(tree.read(QStringLiteral("New Folder/same.txt")), QByteArray("first"));
        QCOMPARE(tree.read(QStringLiteral("b/same.txt")), QByteArray("second"));
        // A second try with the same name is refused; the failure list stays.
        QVERIFY(press(sheet, sheet.createButton(), &NewFolderWithSelectionSheet::attemptFinished));
        // The first try did make the folder, so the name is now taken by the sheet's own earlier
        // work.
        QCOMPARE(sheet.errorText(), QStringLiteral("A folder named New Folder already exists."));
        QCOMPARE(sheet.partialFailures().size(), 1);
        sheet.nameField()->setText(QStringLiteral("  "));
        QVERIFY(!sheet.createButton()->isEnabled());
    }

    void folderWithSelectionSuccessCloses()
    {
        PelkTest::TempTree tree;
        tree.makeFile(QStringLiteral("x.txt"));
        tree.makeDir(QStringLiteral("y"));
        // A file and a folder together, as both kinds have to end up inside the new folder.
        NewFolderWithSelectionSheet sheet(tree.url(), {tree.url(QStringLiteral("x.txt")), tree.url(QStringLiteral("y"))});
        QSignalSpy created(&sheet, &NewFolderWithSelectionSheet::folderCreated);
        sheet.show();
        // QApplication::focusWidget() gives a widget only while a window of the application is
        // active, so the focus check below needs this wait.
        QApplication::setActiveWindow(&sheet);
        QVERIFY(QTest::qWaitForWindowActive(&sheet));
        // The button reads "Create & Move": the ampersand is shown, no letter is a mnemonic.
        QCOMPARE(sheet.createButton()->text(), QStringLiteral("Create && Move"));
        QVERIFY(QKeySequence::mnemonic(sheet.createButton()->text()).isEmpty());
        // The proposed name is selected, so what is typed replaces it.
        QCOMPARE(QApplication::focusWidget(), sheet.nameField());
        // The keys go in without clearing the field first. Had the proposed name not been
        // selected, the text would be mixed with "New Folder". The spaces stay in the field but
        // are dropped from the folder made, which is "Kept".
        QTest::keyClicks(sheet.nameField(), QStringLiteral(" Kept "));
        QCOMPARE(sheet.nameField()->text(), QStringLiteral(" Kept "));
        QVERIFY(press(sheet, sheet.createButton(), &NewFolderWithSelectionSheet::attemptFinished));
        QCOMPARE(sheet.result(), int(QDialog::Accepted));
        QCOMPARE(created.size(), 1);
        QCOMPARE(created.first().first().toUrl(), tree.url(QStringLiteral("Kept")));
        QVERIFY(tree.exists(QStringLiteral("Kept/x.txt")));
        QVERIFY(QFileInfo(tree.path(QStringLiteral("Kept/y"))).isDir());
    }

    void templates()
    {
        PelkTest::TempTree tree;
        // This file takes the name that the second template proposes, which sets up the collision
        // tested below.
        tree.makeFile(QStringLiteral("Untitled.md"), "mine");
        SheetState sheets;
        NewFromTemplateSheet sheet(sheets);
        // Watch before show(), since the load that fills the list is expected without any further
        // call.
        QSignalSpy loaded(&sheet, &NewFromTemplateSheet::templatesLoaded);
        sheet.show();
        QTRY_COMPARE_WITH_TIMEOUT(loaded.size(), 1, 10000);
        QCOMPARE(sheet.templates().size(), 7); // no Templates folder: built-ins only
        // The rows fit the list beside its scroll bar: nothing to scroll sideways.
        QListWidget *list = sheet.templateList();
        QVERIFY(!list->horizontalScrollBar()->isVisible());
        QCOMPARE(list->visualItemRect(list->item(0)).width(), list->viewport()->width());
        QCOMPARE(sheet.folderText(), QStringLiteral("(no active pane)"));
        QCOMPARE(sheet.previewText(), QStringLiteral("(empty)"));
        QVERIFY(!sheet.createButton()->isEnabled());
        // The sheet follows SheetState while it is open: giving it a folder is enough to enable
        // Create, with no call on the sheet itself.
        sheets.setNewFileFolder(tree.url());
        QVERIFY(sheet.createButton()->isEnabled());
        sheet.templateList()->setCurrentRow(1);
        QCOMPARE(sheet.nameField()->text(), QStringLiteral("Untitled.md"));
        QVERIFY(press(sheet, sheet.createButton(), &NewFromTemplateSheet::attemptFinished));
        QCOMPARE(sheet.errorText(), QStringLiteral("A file already exists at Untitled.md."));
        QCOMPARE(tree.read(QStringLiteral("Untitled.md")), QByteArray("mine"));
        // Choosing a template keeps a name the user typed and swaps only its extension, so
        // report.txt becomes report.py.
        sheet.nameField()->setText(QStringLiteral("report.txt"));
        sheet.select(QStringLiteral("py"));
        QCOMPARE(sheet.nameField()->text(), QStringLiteral("report.py"));
        QVERIFY(press(sheet, sheet.createButton(), &NewFromTemplateSheet::attemptFinished));
        QCOMPARE(tree.read(QStringLiteral("report.py")), QByteArray("#!/usr/bin/env python3\n\n"));
        QCOMPARE(sheet.result(), int(QDialog::Accepted));
    }

    void links()
    {
        PelkTest::TempTree tree;
        tree.makeFile(QStringLiteral("data.bin"), "x");
        tree.makeDir(QStringLiteral("out"));
        SheetState sheets;
        sheets.setSymlinkSource(tree.url(QStringLiteral("data.bin")));
        // The stored preference sets only the kind the sheet opens with; setKind() changes it
        // afterwards, and the title follows.
        sheets.setSymlinkPrefersHardLink(true);
        SymlinkSheet sheet(sheets);
        sheet.show();
        QCOMPARE(sheet.titleText(), QStringLiteral("Create Hard Link"));
        QCOMPARE(sheet.nameField()->text(), QStringLiteral("data.bin"));
        QCOMPARE(sheet.destinationText(), QStringLiteral("Choose destination folder"));
        // A source and a name are already there, so the missing destination is what holds Create
        // back.
        QVERIFY(!sheet.createButton()->isEnabled());
        sheet.setKind(NewItems::LinkKind::symbolic);
        QCOMPARE(sheet.titleText(), QStringLiteral("Create Symbolic Link"));
        sheet.setDestination(tree.url(QStringLiteral("out")));
        QVERIFY(press(sheet, sheet.createButton(), &SymlinkSheet::attemptFinished));
        QVERIFY(sheet.didCreate());
        // The link holds the source's path in full. A relative text such as ../data.bin would
        // reach the same file but fail here.
        QCOMPARE(linkContent(tree.path(QStringLiteral("out/data.bin"))), tree.path(QStringLiteral("data.bin")));
        // Again under the same name: refused in red while "Link created." stays.
        QVERIFY(press(sheet, sheet.createButton(), &SymlinkSheet::attemptFinished));
        QCOMPARE(sheet.errorText(), QStringLiteral("A file already exists at data.bin."));
        QVERIFY(sheet.didCreate());
        QVERIFY(sheet.isVisible());
    }

    // The source chooser takes a folder as well: the link made points at it.
    void linkToAFolder()
    {
        PelkTest::TempTree tree;
        tree.makeDir(QStringLiteral("Music/albums"));
        tree.makeDir(QStringLiteral("out"));
        SheetState sheets;
        SymlinkSheet sheet(sheets);
        sheet.show();
        QCOMPARE(sheet.sourceText(), QStringLiteral("Choose a source file"));
        auto *kinds = sheet.findChild<QMenu *>(QStringLiteral("sourceKinds"));
        QVERIFY(kinds);
        QAction *folder = nullptr;
        // Actions are found by their visible text; a non-matching one leaves the earlier find in
        // place, and null at the end means the entry is absent.
        for (QAction *action : kinds->actions())
            folder = action->text() == QStringLiteral("Folder…") ? action : folder;
        QVERIFY(folder);
        const QString music = tree.path(QStringLiteral("Music"));
        // trigger() does not return until the chooser closes, so its answer must be queued
        // beforehand; the timer then fires in the dialog's own event loop. accept() is protected
        // in QFileDialog, hence the call by name. A failed QVERIFY in here leaves only the lambda,
        // not the test.
        QTimer::singleShot(0, &sheet, [music] {
            auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
            QVERIFY(dialog);
            dialog->selectUrl(QUrl::fromLocalFile(music));
            QMetaObject::invokeMethod(dialog, "accept");
        });
        folder->trigger();
        QCOMPARE(sheet.sourceText(), music);
        QCOMPARE(sheet.nameField()->text(), QStringLiteral("Music"));
        sheet.setDestination(tree.url(QStringLiteral("out")));
        QVERIFY(press(sheet, sheet.createButton(), &SymlinkSheet::attemptFinished));
        QVERIFY(sheet.didCreate());
        QCOMPARE(linkContent(tree.path(QStringLiteral("out/Music"))), music);
        // Looks through the link: albums is reachable only if out/Music leads to the real folder.
        QVERIFY(QFileInfo(tree.path(QStringLiteral("out/Music/albums"))).isDir());
    }
};

// A Q_OBJECT class defined in a .cpp needs its moc output included there, after the class, or the
// build lacks its meta-object.
PELK_TEST_CLASS(NewItemSheetsTest)
#include "NewItemSheetsTest.moc"
