/*
 * Drives a real GoToFolderSheet by typing, clicking and pressing keys, then checks where it asked
 * to go, whether it closed and what it left in the stored history. The small wrapper struct owns
 * the sheet and records every URL passed to its callback. Folder checks may finish later than the
 * click or key that starts them, so tests wait on submitFinished before reading results. The
 * history lives in the standard user defaults, shared by successive sheets, so it is reset before
 * each test and the folders made under home are cleared afterwards.
 */
#include "TestRegistry.h"

#include "../../Models/ModelTestSupport.h"

#include "Models/Navigation/GoToFolder.h"
#include "Models/Navigation/PathExpansion.h"
#include "Platform/UserDefaults.h"
#include "Views/GoToFolder/GoToFolderSheet.h"
#include "Views/GoToFolder/HistoryRow.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

using namespace Pelk;

namespace {

// A sheet as the window shows it, recording where it was asked to go.
struct Sheet
{
    // Declared before the sheet so that it is constructed first and destroyed last: the callback
    // appends to it. The callback captures this, so a Sheet has to stay where it was constructed.
    QList<QUrl> went;
    GoToFolderSheet sheet{[this](const QUrl &url) { went << url; }};

    Sheet() { sheet.show(); }

    // Types the text and presses Go; waits for the folder check.
    bool go(const QString &text)
    {
        // Replaces whatever the field held. The result only says that the check finished, not that
        // the folder was accepted, so callers look at went or the error label for the outcome.
        // Empty text leaves the button disabled, and go() would then wait out its ten seconds and
        // return false.
        sheet.pathField()->setText(text);
        QSignalSpy finished(&sheet, &GoToFolderSheet::submitFinished);
        QTest::mouseClick(sheet.goButton(), Qt::LeftButton);
        // The check may finish within the click, when the disk answered at once.
        return !finished.isEmpty() || finished.wait(10000);
    }
};

QString home()
{
    return PathExpansion::homeFolder();
}

} // namespace

// What the Go to Folder sheet accepts, what it says otherwise, and its recent entries.
class GoToFolderSheetTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init()
    {
        // Runs before every data row as well as every plain test, so each starts with an empty
        // history.
        PelkTest::resetStandardDefaults();
        m_folders.make(QStringLiteral("Projects"));
        m_folders.make(QStringLiteral("Documents"));
    }
    void cleanup() { m_folders.clear(); }

    void typedLocationsThatNameAFolder_data()
    {
        // Qt Test calls a data function before init(), so home() has to give the same folder here
        // as it does later in the test body.
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("folder");
        QTest::newRow("braced variable") << "${HOME}/Projects" << home() + "/Projects";
        QTest::newRow("bare variable") << "$HOME/Projects" << home() + "/Projects";
        QTest::newRow("relative to home") << "Documents" << home() + "/Documents";
        QTest::newRow("tilde alone") << "~" << home();
        QTest::newRow("trimmed") << "  ~/Documents \n" << home() + "/Documents";
        QTest::newRow("file URL") << QUrl::fromLocalFile(home() + "/Projects").toString() << home() + "/Projects";
    }
    void typedLocationsThatNameAFolder()
    {
        QFETCH(QString, text);
        QFETCH(QString, folder);
        Sheet sheet;
        QVERIFY(sheet.go(text));
        QCOMPARE(sheet.went.size(), 1);
        // cleanPath drops a trailing slash or "." segments, so only the folder itself is compared.
        QCOMPARE(QDir::cleanPath(sheet.went.first().toLocalFile()), folder);
        QCOMPARE(sheet.sheet.result(), int(QDialog::Accepted));
        QVERIFY(!sheet.sheet.isVisible());
        // Remembered as typed, trimmed.
        QCOMPARE(GoToFolder::loadHistory(), QStringList{text.trimmed()});
    }

    void whatIsNoFolderStaysWithAMessage_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("message");
        // An undefined variable stays as literal text; what remains is a relative path, so it is
        // looked up under home like "Documents" is.
        QTest::newRow("undefined variable") << "$NOPE/x" << "Folder not found: " + home() + "/$NOPE/x";
        QTest::newRow("a file") << "~/notes.txt" << "Folder not found: " + home() + "/notes.txt";
        QTest::newRow("nothing there") << "/no/such/folder" << "Folder not found: /no/such/folder";
    }
    void whatIsNoFolderStaysWithAMessage()
    {
        QFETCH(QString, text);
        QFETCH(QString, message);
        QFile file(home() + QStringLiteral("/notes.txt"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        Sheet sheet;
        QVERIFY(sheet.go(text));
        QVERIFY(sheet.went.isEmpty());
        QVERIFY(sheet.sheet.isVisible());
        QCOMPARE(sheet.sheet.errorLabel()->text(), message);
        QVERIFY(sheet.sheet.errorLabel()->isVisible());
        QCOMPARE(sheet.sheet.errorLabel()->objectName(), QStringLiteral("goToFolder.error"));
        // The field keeps the text exactly as typed, while the message shows the expanded path.
        QCOMPARE(sheet.sheet.pathField()->text(), text);
        QVERIFY(GoToFolder::loadHistory().isEmpty());
        file.remove();
    }

    void twentyOneEntriesKeepTheNewestTwenty()
    {
        for (int i = 1; i <= 21; ++i) {
            m_folders.make(QStringLiteral("f%1").arg(i));
            // Each visit needs a new sheet, since a successful one closes.
            Sheet sheet;
            QVERIFY(sheet.go(QStringLiteral("~/f%1").arg(i)));
            QCOMPARE(sheet.went.size(), 1);
        }
        // Reads the stored value directly under its key. After f1 to f21 the newest comes first
        // and f1 has fallen off the end, so the list runs from f21 down to f2.
        const QStringList stored = UserDefaults::standard().stringListValue(GoToFolder::historyKey());
        QCOMPARE(stored.size(), 20);
        QCOMPARE(stored.first(), QStringLiteral("~/f21"));
        QCOMPARE(stored.last(), QStringLiteral("~/f2"));
        // A new sheet lists them, and a click on one goes there again.
        Sheet sheet;
        QCOMPARE(sheet.sheet.historyRows().size(), 20);
        // Rows are newest first: 0 is f21, 1 is f20, 2 is f19, 3 is f18.
        QCOMPARE(sheet.sheet.historyRows().at(3)->text(), QStringLiteral("~/f18"));
        QSignalSpy finished(&sheet.sheet, &GoToFolderSheet::submitFinished);
        QTest::mouseClick(sheet.sheet.historyRows().at(3), Qt::LeftButton);
        QVERIFY(!finished.isEmpty() || finished.wait(10000));
        QCOMPARE(sheet.went, (QList<QUrl>{QUrl::fromLocalFile(home() + QStringLiteral("/f18"))}));
        // Going to a remembered entry moves it to the front, ahead of f21.
        QCOMPARE(UserDefaults::standard().stringListValue(GoToFolder::historyKey()).first(), QStringLiteral("~/f18"));
    }

    void emptyAndBlankTextsDoNothing()
    {
        Sheet sheet;
        QVERIFY(!sheet.sheet.goButton()->isEnabled());
        sheet.sheet.pathField()->setText(QStringLiteral("   "));
        // Blanks are enough to enable the button, so it is the submit step that has to turn them
        // away.
        QVERIFY(sheet.sheet.goButton()->isEnabled());
        QSignalSpy finished(&sheet.sheet, &GoToFolderSheet::submitFinished);
        QTest::mouseClick(sheet.sheet.goButton(), Qt::LeftButton);
        // Read straight after the click with no wait: a blank text must not even start a check.
        QVERIFY(!sheet.sheet.isChecking());
        QCOMPARE(finished.size(), 0);
        QVERIFY(sheet.sheet.errorLabel()->isHidden());
        QVERIFY(sheet.sheet.isVisible());
    }

    void escapeClosesWithoutGoingOrRemembering()
    {
        // Seeded so that the final comparison notices a lost entry as well as an added one.
        GoToFolder::storeHistory({QStringLiteral("~/Documents")});
        Sheet sheet;
        QVERIFY(QTest::qWaitForWindowExposed(&sheet.sheet));
        QTRY_VERIFY(sheet.sheet.pathField()->hasFocus());
        QCOMPARE(sheet.sheet.pathField()->placeholderText(), QStringLiteral("/home/you/path or ~/Documents"));
        QTest::keyClicks(sheet.sheet.pathField(), QStringLiteral("~/Projects"));
        QTest::keyClick(sheet.sheet.pathField(), Qt::Key_Escape);
        QVERIFY(!sheet.sheet.isVisible());
        QCOMPARE(sheet.sheet.result(), int(QDialog::Rejected));
        QVERIFY(sheet.went.isEmpty());
        QCOMPARE(GoToFolder::loadHistory(), QStringList{QStringLiteral("~/Documents")});
    }

    void returnInTheFieldGoesOnce()
    {
        Sheet sheet;
        QVERIFY(QTest::qWaitForWindowExposed(&sheet.sheet));
        QTRY_VERIFY(sheet.sheet.pathField()->hasFocus());
        QTest::keyClicks(sheet.sheet.pathField(), QStringLiteral("~/Projects"));
        QSignalSpy finished(&sheet.sheet, &GoToFolderSheet::submitFinished);
        QTest::keyClick(sheet.sheet.pathField(), Qt::Key_Return);
        QVERIFY(!finished.isEmpty() || finished.wait(10000));
        // In a Qt dialog, Return in a line edit can both emit returnPressed and press the default
        // button; one recorded URL shows that a single key press did not submit twice.
        QCOMPARE(sheet.went.size(), 1);
    }

private:
    PelkTest::HomeFolders m_folders;
};

PELK_TEST_CLASS(GoToFolderSheetTest)
#include "GoToFolderSheetTest.moc"
