/*
 * Drives the snippets sheet, its editor and its list model with synthetic keys and clicks, then
 * checks the result in the widgets, the store and the JSON file. Each test gets a fresh store over
 * a temporary folder, and the expected values rest on the four snippets such a store begins with:
 * /today, /now, /cwd and /clip, in that order. Input goes through the sheet, the store takes the
 * change, and the sheet's model is read back to see that it followed. Checks on the file call the
 * store's flush first. The last test goes through a sheet host instead, where a flag in the sheet
 * state opens the sheet and Escape has to lower it again.
 */
#include "TestRegistry.h"
#include "OwnClickRows.h"
#include "TempTree.h"

#include "Models/ClipboardHistory/ClipboardHistory.h"
#include "Models/SnippetsStore/SnippetsStore.h"
#include "Views/Sheets/ListSheetParts.h"
#include "Views/Sheets/SheetHost.h"
#include "Models/AppState/SheetState.h"
#include "Views/Snippets/SnippetEditor.h"
#include "Views/Snippets/SnippetsDelegate.h"
#include "Views/Snippets/SnippetsModel.h"
#include "Views/Snippets/SnippetsSheet.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

using namespace Pelk;
using PelkTest::TempTree;

namespace {

// Reads the rows in model order through TriggerRole, so comparing the result checks order and
// count as well as the triggers themselves.
QStringList shownTriggers(const SnippetsModel &model)
{
    QStringList result;
    for (int row = 0; row < model.rowCount(); ++row)
        result << model.index(row).data(SnippetsModel::TriggerRole).toString();
    return result;
}

} // namespace

class SnippetsSheetTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test calls this before each test function and again before each data row, so a row that
    // deletes snippets cannot affect the next one.
    void init()
    {
        m_tree = std::make_unique<TempTree>();
        m_history = std::make_unique<ClipboardHistory>();
        // Nothing has written snippets.json at this point; the tests count on the store then
        // offering its four starting snippets. A change to those breaks the expected lists and
        // sizes below.
        m_store = std::make_unique<SnippetsStore>(*m_history, m_tree->path(QStringLiteral("snippets.json")));
    }
    // Releases in the reverse order of init: the store was given a reference to the history and a
    // path inside the tree, so it goes before both.
    void cleanup()
    {
        m_store.reset();
        m_history.reset();
        m_tree.reset();
    }

    void filterMatchesTriggerBodyOrNote_data()
    {
        QTest::addColumn<QString>("query");
        QTest::addColumn<QStringList>("shown");
        QTest::newRow("trigger in capitals") << "/NOW" << QStringList{"/now"};
        QTest::newRow("body") << "clipboard}" << QStringList{"/clip"};
        QTest::newRow("note") << "TERMINAL" << QStringList{"/cwd"};
        QTest::newRow("leading blank") << " date" << QStringList{"/today"};
        // Each of the four has "{{" somewhere in its text, so this row also fixes the order of the
        // results: filtering keeps the store's order.
        QTest::newRow("several") << "{{" << QStringList{"/today", "/now", "/cwd", "/clip"};
    }
    void filterMatchesTriggerBodyOrNote()
    {
        QFETCH(QString, query);
        QFETCH(QStringList, shown);
        SnippetsModel model(*m_store);
        model.setQuery(query);
        QCOMPARE(shownTriggers(model), shown);
    }

    // No snippets and a filter that matches none show the same empty view.
    void emptyView()
    {
        SnippetsSheet sheet(*m_store);
        QVERIFY(!sheet.isShowingEmptyState());
        // The sheet is never shown in this test, so its empty state must be known without the
        // sheet being on the screen.
        QTest::keyClicks(sheet.searchField(), QStringLiteral("nothing here"));
        QVERIFY(sheet.isShowingEmptyState());
        QCOMPARE(sheet.emptyState()->title(), QStringLiteral("No snippets yet"));
        sheet.searchField()->clear();
        QVERIFY(!sheet.isShowingEmptyState());
        // Walks a copy, so that deleting from the store cannot disturb the iteration.
        for (const Snippet &snippet : QList<Snippet>(m_store->snippets()))
            m_store->deleteSnippet(snippet.id);
        // Nothing tells the sheet about the deletions; it has to notice the store's change by
        // itself.
        QVERIFY(sheet.isShowingEmptyState());
        QCOMPARE(sheet.emptyState()->title(), QStringLiteral("No snippets yet"));
        QCOMPARE(sheet.emptyState()->description(),
                 QStringLiteral("Click \u201CAdd Snippet\u201D to create one. Tokens like `{{date}}` and `{{cwd}}` expand at insertion."));
    }

    // A new snippet starts as "/" with no body; Save waits for a body and a trigger with more
    // than blanks; typed with real keys, it lands at the end and in the file.
    void addASnippetWithTheKeyboard()
    {
        SnippetsSheet sheet(*m_store);
        sheet.show();
        QTest::mouseClick(sheet.addButton(), Qt::LeftButton);
        SnippetEditor *editor = sheet.editor();
        // A failed QVERIFY returns from the test, which keeps the lines below from using a null
        // editor.
        QVERIFY(editor);
        QCOMPARE(editor->windowModality(), Qt::WindowModal);
        QCOMPARE(editor->titleLabel()->text(), QStringLiteral("New Snippet"));
        QCOMPARE(editor->triggerField()->text(), QStringLiteral("/"));
        QVERIFY(!editor->saveButton()->isEnabled());

        QTest::keyClicks(editor->triggerField(), QStringLiteral("gs"));
        QTest::keyClicks(editor->bodyField(), QStringLiteral("git status"));
        // Return in the body is a line break and does not save; it is the "\n" at the end of the
        // body checked below.
        QTest::keyClick(editor->bodyField(), Qt::Key_Return);
        // A snippet being added keeps its title while its body fills.
        QCOMPARE(editor->titleLabel()->text(), QStringLiteral("New Snippet"));
        QVERIFY(editor->saveButton()->isEnabled());
        editor->triggerField()->setText(QStringLiteral(" \t ")); // Tab moves the focus, so set it
        // The body is still filled here, so the blank trigger alone must be what disables Save.
        QVERIFY(!editor->saveButton()->isEnabled());
        // With the blanks selected, the first key typed replaces them; otherwise they would stay
        // in the saved trigger.
        editor->triggerField()->selectAll();
        QTest::keyClicks(editor->triggerField(), QStringLiteral(" /gs"));
        QTest::keyClicks(editor->noteField(), QStringLiteral("<b>status</b>"));
        // In the one-line note field Return saves and closes the editor, unlike in the body.
        QTest::keyClick(editor->noteField(), Qt::Key_Return);

        QTRY_VERIFY(!sheet.editor());
        // The four starting snippets and the new one.
        QCOMPARE(m_store->snippets().size(), 5);
        const Snippet added = m_store->snippets().last();
        QCOMPARE(added.trigger, QStringLiteral(" /gs")); // as typed, not trimmed
        QCOMPARE(added.body, QStringLiteral("git status\n"));
        QCOMPARE(added.note, QStringLiteral("<b>status</b>"));
        // Writes what is pending now, so that reading the file does not depend on when the store
        // would save.
        m_store->flush();
        const QJsonArray written = QJsonDocument::fromJson(m_tree->read(QStringLiteral("snippets.json"))).array();
        QCOMPARE(written.last().toObject().value(QStringLiteral("trigger")).toString(), QStringLiteral(" /gs"));
    }

    // Editing keeps the place; clearing the body makes it "New Snippet" again and stops Save;
    // Escape leaves the store as it was.
    void editInPlaceAndCancel()
    {
        SnippetsSheet sheet(*m_store);
        sheet.show();
        // Held by value, to compare with the store after the editor has come and gone.
        const Snippet before = m_store->snippets().at(1);
        sheet.editRow(1);
        SnippetEditor *editor = sheet.editor();
        QCOMPARE(editor->titleLabel()->text(), QStringLiteral("Edit Snippet"));
        editor->bodyField()->selectAll();
        QTest::keyClick(editor->bodyField(), Qt::Key_Backspace);
        QCOMPARE(editor->titleLabel()->text(), QStringLiteral("New Snippet"));
        QVERIFY(!editor->saveButton()->isEnabled());
        QTest::keyClick(editor, Qt::Key_Escape);
        QTRY_VERIFY(!sheet.editor());
        QCOMPARE(m_store->snippets().at(1), before);

        // The second round opens the editor from the keyboard, with Return on the current row,
        // where the first called editRow.
        sheet.list()->setFocus();
        sheet.list()->setCurrentIndex(sheet.model()->index(1));
        QTest::keyClick(sheet.list(), Qt::Key_Return);
        editor = sheet.editor();
        QVERIFY(editor);
        editor->noteField()->selectAll();
        QTest::keyClicks(editor->noteField(), QStringLiteral("Now"));
        QTest::mouseClick(editor->saveButton(), Qt::LeftButton);
        QTRY_VERIFY(!sheet.editor());
        QCOMPARE(m_store->snippets().size(), 4);
        // The same id at the same index, with the size still 4, shows an update in place and not a
        // delete followed by an add.
        QCOMPARE(m_store->snippets().at(1).id, before.id);
        QCOMPARE(m_store->snippets().at(1).note, QStringLiteral("Now"));
    }

    // The trash button and Delete remove at once, and the file follows.
    void trashRemovesAndRewritesTheFile()
    {
        SnippetsSheet sheet(*m_store);
        sheet.show();
        QVERIFY(QTest::qWaitForWindowExposed(&sheet));
        const QRect first = sheet.list()->visualRect(sheet.model()->index(0));
        // The button is found by calculation from the row's rectangle, and the click goes to the
        // list's viewport; this needs the window exposed and the rows laid out.
        QTest::mouseClick(sheet.list()->viewport(), Qt::LeftButton, {}, SnippetsDelegate::trashButtonRect(first).center());
        QCOMPARE(shownTriggers(*sheet.model()), (QStringList{"/now", "/cwd", "/clip"}));
        sheet.list()->setFocus();
        // Three rows remain after the first removal, so index 2 is the last one, /clip.
        sheet.list()->setCurrentIndex(sheet.model()->index(2));
        QTest::keyClick(sheet.list(), Qt::Key_Delete);
        QCOMPARE(shownTriggers(*sheet.model()), (QStringList{"/now", "/cwd"}));
        m_store->flush();
        const QJsonArray written = QJsonDocument::fromJson(m_tree->read(QStringLiteral("snippets.json"))).array();
        QCOMPARE(written.size(), 2);
        QVERIFY(sheet.isVisible());
    }

    // The trash button deletes only on a click that is wholly its own, as a push button takes
    // one: the left button pressed over it and released over it.
    void trashTakesOnlyItsOwnClick_data()
    {
        // The shared rows must supply the columns pressOn, releaseOn and clicks, fetched by those
        // names below.
        PelkTest::addOwnClickRows();
    }
    void trashTakesOnlyItsOwnClick()
    {
        QFETCH(QString, pressOn);
        QFETCH(QString, releaseOn);
        QFETCH(bool, clicks);
        SnippetsSheet sheet(*m_store);
        sheet.show();
        QVERIFY(QTest::qWaitForWindowExposed(&sheet));
        const QStringList before = shownTriggers(*sheet.model());
        const QRect first = sheet.list()->visualRect(sheet.model()->index(0));
        const QRect second = sheet.list()->visualRect(sheet.model()->index(1));
        // The keys must match the names used in the shared rows. An unknown name would give a null
        // point, which QTest takes as the centre of the widget, and the test would press there
        // without complaint.
        const QHash<QString, QPoint> places{{QStringLiteral("button"), SnippetsDelegate::trashButtonRect(first).center()},
                                            {QStringLiteral("text"), QPoint(first.left() + 20, first.center().y())},
                                            {QStringLiteral("next"), SnippetsDelegate::trashButtonRect(second).center()}};
        QWidget *viewport = sheet.list()->viewport();
        // Press and release are sent separately because they may fall on different places, which
        // mouseClick cannot do.
        QTest::mousePress(viewport, Qt::LeftButton, {}, places.value(pressOn));
        QTest::mouseRelease(viewport, Qt::LeftButton, {}, places.value(releaseOn));
        // When the click counts, mid(1) drops the first trigger and leaves /now, /cwd, /clip;
        // otherwise the list must be unchanged, the next row included.
        QCOMPARE(shownTriggers(*sheet.model()), clicks ? before.mid(1) : before);
        QCOMPARE(m_store->snippets().size(), before.size() - (clicks ? 1 : 0));
    }

    void hostPresentsTheSheet()
    {
        SheetState sheets;
        QWidget window;
        // Declared last and so destroyed first, while the state and the window it was given still
        // exist.
        SheetHost host(sheets, &window, &window);
        SnippetsSheet::install(host);
        window.show();
        sheets.setSnippetsPresented(true);
        // The cast gives null for no sheet as well as for one of another type, so this waits until
        // the right one is up.
        QTRY_VERIFY(qobject_cast<SnippetsSheet *>(host.currentSheet()));
        QTest::keyClick(host.currentSheet(), Qt::Key_Escape);
        QTRY_VERIFY(!sheets.isSnippetsPresented());
    }

private:
    // Declared in the order they depend on each other, so destroying the members also releases the
    // store first and the tree last.
    std::unique_ptr<TempTree> m_tree;
    std::unique_ptr<ClipboardHistory> m_history;
    std::unique_ptr<SnippetsStore> m_store;
};

PELK_TEST_CLASS(SnippetsSheetTest)
#include "SnippetsSheetTest.moc"
