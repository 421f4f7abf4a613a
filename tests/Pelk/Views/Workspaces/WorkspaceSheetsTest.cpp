/*
 * Tests the sheets that save and load workspaces, first on their own against a store in a
 * temporary folder, then as presented by the sheet host. Saving goes from the name field through
 * the store to its snapshots, and loading shows those snapshots as rows. The store reads its time
 * from a field of the test, so moving that field sets the age of a snapshot.
 */
#include "TestRegistry.h"
#include "WindowModelStores.h"
#include "TempTree.h"
#include "../../Models/ModelTestSupport.h"

#include "Models/AppState/AppState.h"
#include "Models/AppState/PaneState.h"
#include "Models/AppState/TabState.h"
#include "Models/Workspaces/WorkspaceStore.h"
#include "Platform/JsonFile.h"
#include "Views/Sheets/SheetHost.h"
#include "Models/AppState/SheetState.h"
#include "Views/Workspaces/WorkspaceSheets.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTest>

using namespace Pelk;
using PelkTest::TempTree;

// The store's clock reads m_now through `this`, so a test that changes m_now changes the time of
// the next save.
class WorkspaceSheetsTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init()
    {
        PelkTest::resetStandardDefaults();
        m_tree = std::make_unique<TempTree>();
        m_now = JsonFile::fromReferenceSeconds(700000000);
        m_store = std::make_unique<WorkspaceStore>(m_tree->path(QStringLiteral("workspaces.json")), [this] { return m_now; });
    }

    // Releases the store while its folder still exists. The next init() replaces m_tree first,
    // which would otherwise remove the folder under a living store.
    void cleanup()
    {
        m_store.reset();
    }

    void saveSheetNeedsAName()
    {
        AppState app(PelkTest::windowStores());
        SaveWorkspaceSheet sheet(app, *m_store);
        sheet.show();
        // Focus arrives through the event loop after show(), so it is polled for.
        QTRY_VERIFY(sheet.nameField()->hasFocus());
        QVERIFY(!sheet.saveButton()->isEnabled());
        QTest::keyClicks(sheet.nameField(), QStringLiteral("   "));
        QVERIFY(!sheet.saveButton()->isEnabled());
        // Return on a name of spaces alone must leave the sheet open, just as the save button
        // stays disabled.
        QTest::keyClick(sheet.nameField(), Qt::Key_Return);
        QVERIFY(sheet.isVisible());
        sheet.nameField()->setText(QStringLiteral("  AppDev  "));
        QVERIFY(sheet.saveButton()->isEnabled());
        QTest::keyClick(sheet.nameField(), Qt::Key_Return);
        QTRY_VERIFY(!sheet.isVisible());
        QCOMPARE(m_store->snapshots().size(), 1);
        // The spaces around the name are cut off before it is saved: "  AppDev  " becomes
        // "AppDev".
        QCOMPARE(m_store->snapshots().first().name, QStringLiteral("AppDev"));
        QCOMPARE(sheet.result(), int(QDialog::Accepted));
    }

    void escapeClosesWithoutSaving()
    {
        AppState app(PelkTest::windowStores());
        SaveWorkspaceSheet sheet(app, *m_store);
        sheet.show();
        sheet.nameField()->setText(QStringLiteral("Kept?"));
        QTest::keyClick(sheet.nameField(), Qt::Key_Escape);
        QVERIFY(!sheet.isVisible());
        QVERIFY(m_store->snapshots().isEmpty());
    }

    // With the first save at T, the second is at T+60 and the sheet's clock stands at T+180. "New"
    // is therefore 120 seconds old, 2 minutes, and "Old" 180 seconds, 3 minutes. Once row 0 is
    // deleted, "Old" moves up and becomes row 0 itself.
    void loadSheetListsNewestFirstAndDeletes()
    {
        AppState app(PelkTest::windowStores());
        app.setPaneCount(2);
        m_store->save(QStringLiteral("Old"), app);
        m_now = m_now.addSecs(60);
        app.setPaneCount(1);
        m_store->save(QStringLiteral("New"), app);
        LoadWorkspaceSheet sheet(app, *m_store, nullptr, [this] { return m_now.addSecs(120); });
        QCOMPARE(sheet.rowNames(), (QStringList{QStringLiteral("New"), QStringLiteral("Old")}));
        QCOMPARE(sheet.rowSummaries().at(0), QStringLiteral("1 pane \u00b7 saved 2 min. ago"));
        QCOMPARE(sheet.rowSummaries().at(1), QStringLiteral("2 panes \u00b7 saved 3 min. ago"));
        sheet.deleteRow(0);
        QCOMPARE(sheet.rowNames(), QStringList{QStringLiteral("Old")});
        QVERIFY(!sheet.isShowingEmptyState());
        sheet.deleteRow(0);
        QVERIFY(sheet.isShowingEmptyState());
        QCOMPARE(sheet.result(), int(QDialog::Rejected)); // still open: nothing accepted it
    }

    // The host builds the sheets for their fields and clears the field when one closes.
    void hostPresentsBothSheets()
    {
        AppState app(PelkTest::windowStores());
        SheetState sheets;
        QWidget window;
        SheetHost host(sheets, &window, &window);
        // The return type is spelled out because a lambda would otherwise deduce a plain
        // WorkspaceStore and try to return a copy.
        WorkspaceSheets::install(host, app, [this]() -> WorkspaceStore & { return *m_store; });
        window.show();
        sheets.setSaveWorkspacePresented(true);
        QTRY_VERIFY(qobject_cast<SaveWorkspaceSheet *>(host.currentSheet()));
        host.currentSheet()->reject();
        // The host clears the field through the event loop; the second sheet is asked for only
        // after that.
        QTRY_VERIFY(!sheets.isSaveWorkspacePresented());
        sheets.setLoadWorkspacePresented(true);
        QTRY_VERIFY(qobject_cast<LoadWorkspaceSheet *>(host.currentSheet()));
        QCOMPARE(host.currentSheetTitle(), QStringLiteral("Workspaces"));
        host.currentSheet()->reject();
        QTRY_VERIFY(!sheets.isLoadWorkspacePresented());
    }

private:
    std::unique_ptr<TempTree> m_tree;
    std::unique_ptr<WorkspaceStore> m_store;
    QDateTime m_now;
};

PELK_TEST_CLASS(WorkspaceSheetsTest)
#include "WorkspaceSheetsTest.moc"
