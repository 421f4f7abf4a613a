/*
 * Drives the tools pane the way a user would, with key presses and button clicks, and compares
 * what lands in the written defaults. Choosers, the folder dialog and the file manager come in
 * through SettingsContext as functions, so a test can script the answers and see the requests. A
 * context is filled before the pane is built from it, and the objects behind its functions are
 * declared before the pane so that they outlive it. The shared store is reset before each test
 * function and data row.
 */
#include "TestRegistry.h"
#include "RecordingFileManager.h"
#include "SettingsTestSupport.h"

#include "Models/Preferences/PreferencesStore.h"
#include "Platform/FileManagerReveal.h"
#include "Platform/UserDefaults.h"
#include "Views/Settings/OpenWithCommonAppsEditor.h"
#include "Views/Settings/ToolsIntegrationSettingsView.h"

#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>

using namespace Pelk;

namespace {

// Applications of each kind the chooser may be handed.
struct Apps
{
    // The tree has to stay the first member: the initializers below run in declaration order and
    // make their files in it.
    PelkTest::TempTree tree;
    QString entry = tree.makeFile(QStringLiteral("share/applications/meld.desktop"), "[Desktop Entry]\nName=Meld\n");
    QString tool = tree.makeFile(QStringLiteral("bin/kdiff3"), "#!/bin/sh\n");
    QString document = tree.makeFile(QStringLiteral("notes.txt"), "text");
    QString folder = tree.makeDir(QStringLiteral("Apps.d"));
    // kdiff3 is to be accepted as an executable, so it needs the execute permission;
    // setPermissions replaces the whole set, hence read and write are named too.
    Apps() { QFile::setPermissions(tool, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner); }
};

// A chooser that answers with the next scripted choice (nothing: cancelled), and remembers how
// it was asked.
struct ScriptedChooser
{
    QList<std::optional<QStringList>> answers;
    QList<std::pair<bool, QString>> asked;
    // The returned function holds a pointer to this object, so the chooser must outlive the pane
    // that uses it and must not be moved. Answers are read at the time of the call, so a test can
    // refill them between clicks.
    ApplicationChooser::Function function()
    {
        return [this](bool several, const QString &prompt) {
            asked.push_back({several, prompt});
            return answers.isEmpty() ? std::nullopt : answers.takeFirst();
        };
    }
};

// A missing key reads as an empty string here, so an empty result does not tell a cleared value
// from one that was not written.
QString stored(const char *key)
{
    return PelkTest::writtenDefaults().value(QLatin1String(key)).toString();
}

} // namespace

class ToolsSettingsTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init() { PelkTest::resetStandardDefaults(); }

    // Each picker's "Custom Path…" shows its row at once; leaving it hides the row and keeps the
    // typed path.
    void customPathRowsFollowTheirPicker_data()
    {
        QTest::addColumn<QString>("picker");
        QTest::addColumn<QString>("path");
        QTest::newRow("editor") << "editorChoice" << "editorCustomPath";
        QTest::newRow("terminal") << "terminalChoice" << "terminalCustomPath";
        QTest::newRow("merge tool") << "mergeToolChoice" << "mergeToolCustomPath";
        QTest::newRow("image viewer") << "imageViewerChoice" << "imageViewerCustomPath";
    }
    void customPathRowsFollowTheirPicker()
    {
        QFETCH(QString, picker);
        QFETCH(QString, path);
        ToolsIntegrationSettingsView pane(PreferencesStore::shared(), SettingsContext{});
        pane.show();
        QWidget *row = pane.customRow(path);
        // isHidden looks at the row's own state, while isVisible further down also needs the
        // parents shown, which is why the pane is shown first.
        QVERIFY(row && row->isHidden());
        auto *choice = PelkTest::named<QComboBox>(&pane, picker);
        // End picks the last item, so this also pins the custom choice to the bottom of the
        // picker.
        QTest::keyClick(choice, Qt::Key_End);
        QCOMPARE(choice->currentText(), QStringLiteral("Custom Path…"));
        QCOMPARE(stored(qPrintable(picker)), QStringLiteral("custom"));
        QVERIFY(row->isVisible());
        auto *field = PelkTest::named<QLineEdit>(&pane, path);
        field->setFocus();
        // No Return is pressed and the field is not left, so the path has to be stored while it is
        // typed.
        QTest::keyClicks(field, QStringLiteral("/opt/tools/run me"));
        QCOMPARE(stored(qPrintable(path)), QStringLiteral("/opt/tools/run me"));
        QTest::keyClick(choice, Qt::Key_Home);
        QVERIFY(row->isHidden());
        QCOMPARE(stored(qPrintable(path)), QStringLiteral("/opt/tools/run me"));
    }

    // The pickers offer this desktop's applications, none of the other desktop's; a choice stored
    // as one of those reads as its counterpart here, and choosing it stores the same value.
    void pickersOfferThisDesktopsApplications_data()
    {
        QTest::addColumn<QString>("picker");
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("shown");
        QTest::newRow("editor") << "editorChoice" << "bbedit" << "Kate";
        QTest::newRow("terminal") << "terminalChoice" << "iterm" << "Konsole";
        QTest::newRow("merge tool") << "mergeToolChoice" << "fileMerge" << "Meld";
        QTest::newRow("image viewer") << "imageViewerChoice" << "preview" << "Image Viewer";
    }
    void pickersOfferThisDesktopsApplications()
    {
        QFETCH(QString, picker);
        QFETCH(QString, stored);
        QFETCH(QString, shown);
        // The raw value is written under the picker's key before the pane exists, so the pane has
        // to translate it when it loads: bbedit must show as Kate.
        UserDefaults::standard().setString(picker, stored);
        ToolsIntegrationSettingsView pane(PreferencesStore::shared(), SettingsContext{});
        auto *choice = PelkTest::named<QComboBox>(&pane, picker);
        QCOMPARE(choice->currentText(), shown);
        const QStringList elsewhere{"BBEdit", "Nova", "iTerm", "Kaleidoscope", "FileMerge", "Preview", "Xee", "Retrobatch",
                                    "Lightroom"};
        for (int i = 0; i < choice->count(); ++i)
            QVERIFY2(!elsewhere.contains(choice->itemText(i)), qPrintable(choice->itemText(i)));
        // Moving to the custom choice first makes the next step a real change; setting the index
        // the picker already has would emit no change signal.
        QTest::keyClick(choice, Qt::Key_End);
        // The leading :: reaches the helper function, since the fetched column of the same name
        // hides it.
        QCOMPARE(::stored(qPrintable(picker)), QStringLiteral("custom"));
        // Choosing Kate must put bbedit back, not some id of Kate's own.
        choice->setCurrentIndex(choice->findText(shown));
        QCOMPARE(::stored(qPrintable(picker)), stored);
    }

    // "Choose…" takes a desktop entry or an executable, one item, and refuses a folder and a
    // plain document; cancelling changes nothing.
    void chooseTakesApplicationsOnly()
    {
        Apps apps;
        ScriptedChooser chooser;
        SettingsContext context;
        context.chooseApplications = chooser.function();
        PreferencesStore::shared().setMergeToolChoice(MergeToolChoice::custom);
        ToolsIntegrationSettingsView pane(PreferencesStore::shared(), context);
        auto *choose = PelkTest::named<QPushButton>(&pane, QStringLiteral("mergeToolCustomPathChoose"));
        // One answer for each of the five clicks: the entry is stored, the folder refused, the
        // executable stored, the document refused, and the last is a cancel. After a refusal the
        // path last accepted must still stand.
        chooser.answers = {QStringList{apps.entry}, QStringList{apps.folder}, QStringList{apps.tool}, QStringList{apps.document},
                           std::nullopt};
        choose->click();
        QCOMPARE(stored("mergeToolCustomPath"), apps.entry);
        choose->click();
        QCOMPARE(stored("mergeToolCustomPath"), apps.entry);
        choose->click();
        QCOMPARE(stored("mergeToolCustomPath"), apps.tool);
        choose->click();
        choose->click();
        QCOMPARE(stored("mergeToolCustomPath"), apps.tool);
        // False asks for a single item; the Open With list passes true.
        QCOMPARE(chooser.asked.first(), (std::pair<bool, QString>{false, QStringLiteral("Choose")}));
    }

    // The Open With list: blank lines are no entries and go at the first change; an application
    // is added once; removing the only entry empties the text; a cancelled chooser leaves the
    // text byte for byte.
    void theOpenWithListAddsOnceAndRemoves()
    {
        Apps apps;
        ScriptedChooser chooser;
        SettingsContext context;
        context.chooseApplications = chooser.function();
        PreferencesStore &prefs = PreferencesStore::shared();
        const QString messy = QStringLiteral("\n/usr/bin/gimp\n\n\n  \n/usr/bin/vlc\n");
        prefs.setOpenWithCommonApps(messy);
        ToolsIntegrationSettingsView pane(prefs, context);
        OpenWithCommonAppsEditor *editor = pane.openWithEditor();
        QCOMPARE(editor->list()->topLevelItemCount(), 3); // a line of spaces is an entry
        // The row shows the file name and not the whole path.
        QCOMPARE(editor->list()->topLevelItem(0)->text(0), QStringLiteral("gimp"));
        QVERIFY(!editor->removeButton()->isEnabled());

        chooser.answers = {std::nullopt};
        PelkTest::named<QPushButton>(&pane, QStringLiteral("addApp"))->click();
        QCOMPARE(prefs.openWithCommonApps(), messy);

        // Of the four items one is added: the folder is refused, the second meld.desktop repeats
        // the first, and gimp is already listed. The write also drops the blank lines and the last
        // line break, but keeps the line of spaces.
        chooser.answers = {QStringList{apps.entry, apps.folder, apps.entry, QStringLiteral("/usr/bin/gimp")}};
        PelkTest::named<QPushButton>(&pane, QStringLiteral("addApp"))->click();
        QCOMPARE(chooser.asked.last(), (std::pair<bool, QString>{true, QStringLiteral("Add")}));
        QCOMPARE(stored("openWithCommonApps"), QStringLiteral("/usr/bin/gimp\n  \n/usr/bin/vlc\n") + apps.entry);

        // Keyboard: focus the list, move to the second entry, remove it.
        editor->list()->setFocus();
        // Two presses end on the second entry, the line of spaces, so its removal leaves gimp, vlc
        // and the added application.
        QTest::keyClick(editor->list(), Qt::Key_Down);
        QTest::keyClick(editor->list(), Qt::Key_Down);
        QVERIFY(editor->removeButton()->isEnabled());
        QTest::keyClick(editor->removeButton(), Qt::Key_Space);
        QCOMPARE(stored("openWithCommonApps"), QStringLiteral("/usr/bin/gimp\n/usr/bin/vlc\n") + apps.entry);
        // The removal leaves the button disabled, so pressing it again cannot take the next entry
        // as well.
        QVERIFY(!editor->removeButton()->isEnabled());

        // The store is changed behind the editor, which must follow by itself: a stale list would
        // have gimp at index 0, and removing that would not leave the text empty.
        prefs.setOpenWithCommonApps(QStringLiteral("/usr/bin/only"));
        editor->list()->setCurrentItem(editor->list()->topLevelItem(0));
        editor->removeSelected();
        QCOMPARE(stored("openWithCommonApps"), QString());
        QCOMPARE(editor->list()->topLevelItemCount(), 0);
    }

    // "Reveal" waits for a path; a "~" path is revealed under the home folder through the
    // desktop's file manager; "Choose…" stores the folder's absolute path.
    void templatesAreChosenAndRevealed()
    {
        // Reveal requests go over a bus started for this test and not over the session's own;
        // without it the test is skipped.
        PelkTest::PrivateFileManagerBus bus;
        if (!bus.started())
            QSKIP("dbus-daemon is not available");
        PelkTest::HomeFolders home;
        const QString templates = home.make(QStringLiteral("Templates"));
        SettingsContext context;
        const QDBusConnection client = bus.client();
        context.reveal = [client](const QList<QUrl> &items) { FileManagerReveal::reveal(items, client); };
        // The dialog's arguments are ignored. The answer is the same folder that the typed path
        // means, so the two stored forms can be compared.
        context.chooseFolder = [templates](const QUrl &, const QString &, const QString &) {
            return std::optional<QUrl>(QUrl::fromLocalFile(templates));
        };
        ToolsIntegrationSettingsView pane(PreferencesStore::shared(), context);
        QVERIFY(!pane.revealButton()->isEnabled());
        pane.templatesField()->setFocus();
        QTest::keyClicks(pane.templatesField(), QStringLiteral("~/Templates"));
        QCOMPARE(stored("templatesFolderPath"), QStringLiteral("~/Templates"));
        QVERIFY(pane.revealButton()->isEnabled());
        QTest::keyClick(pane.revealButton(), Qt::Key_Space);
        // The file manager receives a file URL of the absolute folder, so the ~ is expanded on the
        // way, while the stored text keeps it.
        QCOMPARE(bus.nextCall(), QStringList{QUrl::fromLocalFile(templates).toString()});

        PelkTest::named<QPushButton>(&pane, QStringLiteral("chooseTemplates"))->click();
        QCOMPARE(stored("templatesFolderPath"), templates);
        QCOMPARE(pane.templatesField()->text(), templates);
    }
};

PELK_TEST_CLASS(ToolsSettingsTest)
#include "ToolsSettingsTest.moc"
