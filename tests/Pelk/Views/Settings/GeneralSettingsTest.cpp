/*
 * Tests the general settings pane: which key a control writes, how the default view reaches new
 * panes, and how the custom launch folder and the Repos sheet behave. A table-driven test feeds
 * key presses to one control per row and inspects the written defaults. The others follow a
 * sequence of steps in one pane, where a later check depends on the state left by earlier ones.
 * Folder choices come from a callback in SettingsContext, so no real dialog opens.
 */
#include "TestRegistry.h"
#include "SettingsTestSupport.h"

#include "Models/AppState/PaneState.h"
#include "Views/Settings/GeneralSettingsView.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>

using namespace Pelk;

namespace {

// Presses keys on a control as a person would: "space" toggles, "down" moves a picker to the
// next choice, anything else is typed.
void operate(QWidget *control, const QString &keys)
{
    // Focus goes to the control first, as it would before a person presses keys on it.
    control->setFocus();
    if (keys == QLatin1String("space")) {
        QTest::keyClick(control, Qt::Key_Space);
        return;
    }
    // Counts the word, so "down down" means two presses. "space" and a leading "down" are commands
    // and cannot be typed as text through this helper.
    if (keys.startsWith(QLatin1String("down"))) {
        for (int i = 0; i < keys.count(QLatin1String("down")); ++i)
            QTest::keyClick(control, Qt::Key_Down);
        return;
    }
    QTest::keyClicks(control, keys);
}

} // namespace

class GeneralSettingsTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init() { PelkTest::resetStandardDefaults(); }

    // Every bound control writes its own key, as the settings file shows once written.
    void eachControlWritesItsKey_data()
    {
        // Control and key are separate columns because they can differ: the showHiddenFiles box
        // writes "showHidden".
        QTest::addColumn<QString>("control");
        QTest::addColumn<QString>("keys");
        QTest::addColumn<QString>("key");
        // Holding a QJsonValue makes the comparison cover the type too: true and "true" are
        // different values.
        QTest::addColumn<QJsonValue>("stored");
        QTest::newRow("simple sidebar") << "simpleSidebar" << "space" << "simpleSidebar" << QJsonValue(true);
        // The pickers start from their default choice, so the number of "down" words is the
        // distance from there to the expected value.
        QTest::newRow("default mode") << "defaultMode" << "down down" << "defaultMode" << QJsonValue("pro");
        QTest::newRow("density") << "density" << "down" << "density" << QJsonValue("cozy");
        QTest::newRow("default view") << "defaultView" << "down down" << "defaultView" << QJsonValue("icons");
        QTest::newRow("default sort") << "defaultSort" << "down down down" << "defaultSort" << QJsonValue("kind");
        QTest::newRow("launch folder") << "launchFolder" << "down" << "launchFolder" << QJsonValue("lastVisited");
        // The launch folder is left at its default in this row, so the path field belongs to a
        // hidden row and must store its text all the same.
        QTest::newRow("custom path") << "launchFolderCustomPath" << "/srv/a b" << "launchFolderCustomPath"
                                     << QJsonValue("/srv/a b");
        QTest::newRow("extensions") << "showExtensionsMode" << "down" << "showExtensionsMode" << QJsonValue("smart");
        QTest::newRow("hidden files") << "showHiddenFiles" << "space" << "showHidden" << QJsonValue(true);
        QTest::newRow("folder sizes") << "calculateFolderSizes" << "space" << "calculateFolderSizes" << QJsonValue(true);
        QTest::newRow("encoding") << "defaultTextEncoding" << "down down down down down" << "defaultTextEncoding"
                                  << QJsonValue("shiftJIS");
        // This box and the next start out checked, so toggling them stores false.
        QTest::newRow("confirm delete") << "confirmBeforeDeleting" << "space" << "confirmBeforeDeleting" << QJsonValue(false);
        QTest::newRow("confirm move") << "confirmCrossVolumeMove" << "space" << "confirmCrossVolumeMove" << QJsonValue(false);
        QTest::newRow("secure trash") << "emptyTrashSecurely" << "space" << "emptyTrashSecurely" << QJsonValue(true);
    }
    void eachControlWritesItsKey()
    {
        QFETCH(QString, control);
        QFETCH(QString, keys);
        QFETCH(QString, key);
        QFETCH(QJsonValue, stored);
        GeneralSettingsView pane{SettingsContext{}};
        pane.show();
        // Keyboard focus takes effect only in the active window, so the pane is made active before
        // operate() sets the focus.
        QApplication::setActiveWindow(&pane);
        auto *widget = PelkTest::named<QWidget>(&pane, control);
        QVERIFY(widget);
        operate(widget, keys);
        const QJsonObject written = PelkTest::writtenDefaults();
        QCOMPARE(written.value(key), stored);
        // The control may write its own key and nothing else. Merely showing the pane must not add
        // entries either.
        QCOMPARE(written.size(), 1);
    }

    // Every view is there: none is marked for later, and the one chosen is where a new pane
    // starts, while a pane that has a view of its own keeps it.
    void theDefaultViewIsWhereNewPanesStart()
    {
        GeneralSettingsView pane{SettingsContext{}};
        auto *view = PelkTest::named<QComboBox>(&pane, QStringLiteral("defaultView"));
        QCOMPARE(view->count(), 3);
        QCOMPARE(view->itemText(0), QStringLiteral("List"));
        QCOMPARE(view->itemText(1), QStringLiteral("Columns"));
        QCOMPARE(view->itemText(2), QStringLiteral("Icons"));
        PaneState chosen(QUrl::fromLocalFile(QDir::homePath()), QUuid::createUuid(), false);
        // The style is set explicitly so that it belongs to this pane's id. By the time it is read
        // back the default is columns, so the check on it cannot pass by falling back to the
        // default.
        chosen.setViewStyle(FileViewStyle::listColumns);
        view->setCurrentIndex(1);
        QCOMPARE(PelkTest::writtenDefaults().value(QStringLiteral("defaultView")).toString(), QStringLiteral("columns"));
        // A fresh id has no view of its own, so the new pane takes the default just chosen.
        QCOMPARE(PaneState(QUrl::fromLocalFile(QDir::homePath()), QUuid::createUuid(), false).viewStyle(), FileViewStyle::columns);
        // A second PaneState with the same id gets the earlier choice back, so the view is
        // remembered by id and not in the object.
        QCOMPARE(PaneState(QUrl::fromLocalFile(QDir::homePath()), chosen.id(), false).viewStyle(), FileViewStyle::listColumns);
        view->setCurrentIndex(2);
        QCOMPARE(PaneState(QUrl::fromLocalFile(QDir::homePath()), QUuid::createUuid(), false).viewStyle(), FileViewStyle::icons);
        // A stored mode that is none of the three marks no choice.
        UserDefaults::standard().setString(QStringLiteral("defaultMode"), QStringLiteral("quad"));
        // The pane was already open when the value was set, so it has to follow outside changes.
        // No selection is expected, not a silent fall back to the first mode.
        QCOMPARE(PelkTest::named<QComboBox>(&pane, QStringLiteral("defaultMode"))->currentIndex(), -1);
    }

    // The path row shows only for "Custom Path…"; the path typed stays when another choice
    // hides it. "Choose…" stores the chosen folder; a cancelled chooser changes nothing.
    void customLaunchFolder()
    {
        std::optional<QUrl> answer;
        QStringList asked;
        SettingsContext context;
        // The lambda refers to the two locals above, which are declared before the pane and so
        // outlive it. Changing answer later changes what the next press returns.
        context.chooseFolder = [&answer, &asked](const QUrl &, const QString &, const QString &button) {
            asked << button;
            return answer;
        };
        GeneralSettingsView pane(context);
        // isVisible() is true only when the parents are shown as well, so without this the row
        // could not be seen as visible further down.
        pane.show();
        auto *folder = PelkTest::named<QComboBox>(&pane, QStringLiteral("launchFolder"));
        QVERIFY(!pane.customPathRow()->isVisible());
        // Index 2 is the "Custom Path…" choice.
        folder->setCurrentIndex(2);
        QVERIFY(pane.customPathRow()->isVisible());
        QTest::keyClicks(pane.customPathField(), QStringLiteral("~/x"));
        folder->setCurrentIndex(0);
        QVERIFY(!pane.customPathRow()->isVisible());
        QCOMPARE(PelkTest::writtenDefaults().value(QStringLiteral("launchFolderCustomPath")).toString(), QStringLiteral("~/x"));

        folder->setCurrentIndex(2);
        auto *choose = PelkTest::named<QPushButton>(&pane, QStringLiteral("chooseLaunchFolder"));
        choose->click(); // cancelled
        QCOMPARE(pane.customPathField()->text(), QStringLiteral("~/x"));
        answer = QUrl::fromLocalFile(QStringLiteral("/srv/projects"));
        choose->click();
        // Both presses reached the chooser, the cancelled one included; the recorded text is the
        // label proposed for its confirm button.
        QCOMPARE(asked, (QStringList{"Choose", "Choose"}));
        QCOMPARE(pane.customPathField()->text(), QStringLiteral("/srv/projects"));
        QCOMPARE(PelkTest::writtenDefaults().value(QStringLiteral("launchFolderCustomPath")).toString(),
                 QStringLiteral("/srv/projects"));
    }

    // The Repos sheet opens from its row, closes with Done or Return, and opens afresh.
    void reposSheetClosesWithDoneAndReturn()
    {
        QWidget window;
        // The window owns the pane as its child, so the pane is deleted along with it.
        auto *pane = new GeneralSettingsView(SettingsContext{}, &window);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        auto *row = PelkTest::named<QPushButton>(pane, QStringLiteral("reposDiscovery"));
        row->setFocus();
        QTest::keyClick(row, Qt::Key_Space);
        // QPointer turns null when the dialog is deleted, so the later checks on !sheet wait for
        // its destruction, not just for it to be hidden.
        QPointer<QDialog> sheet = pane->reposSheet();
        QVERIFY(sheet);
        QTRY_VERIFY(sheet->isVisible());
        QVERIFY(sheet->size().width() >= 560 && sheet->size().height() >= 560);
        QTest::keyClick(sheet, Qt::Key_Return);
        // Closing may finish through posted events, so this retries while events are processed
        // instead of checking once.
        QTRY_VERIFY(!sheet);

        // The first dialog is gone by now, so the pane has to build a new one and the pointer is
        // fetched again.
        row->click();
        sheet = pane->reposSheet();
        QVERIFY(sheet);
        QTRY_VERIFY(sheet->isVisible());
        PelkTest::named<QPushButton>(sheet, QStringLiteral("reposDone"))->click();
        QTRY_VERIFY(!sheet);
        // The pane must have let go of the dialog as well, or a caller would get a pointer to a
        // deleted object.
        QVERIFY(!pane->reposSheet());
    }
};

PELK_TEST_CLASS(GeneralSettingsTest)
#include "GeneralSettingsTest.moc"
