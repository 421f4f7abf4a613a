#include "TestRegistry.h"
#include "WindowModelStores.h"
#include "Views/DesignSystem/SymbolView.h"
#include "TempTree.h"
#include "AIHttpPeer.h"

#include "AI/AISummariser.h"
#include "AppServices.h"
#include "Models/AI/AIPreferences.h"

#include "Models/AppState/AppState.h"
#include "Models/AppState/PaneState.h"
#include "Models/AppState/TabState.h"
#include "Models/ClipboardHistory/ClipboardHistory.h"
#include "Models/Launcher/GlobalHotkeyChord.h"
#include "Models/Launcher/RecentPathsStore.h"
#include "Platform/UserDefaults.h"
#include "Views/Launcher/LauncherCoordinator.h"
#include "Views/Launcher/LauncherKeyMonitor.h"
#include "Views/Launcher/LauncherListModel.h"
#include "Views/Launcher/LauncherPanel.h"
#include "Views/Launcher/LauncherRowActions.h"
#include "Views/Launcher/LauncherView.h"
#include "Models/AppState/SheetState.h"

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QFile>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

using namespace Pelk;
using Key = LauncherKeyMonitor::Kind;

namespace {

// The desktop opener's tool, standing in: it notes each address it is handed. PATH is set
// once for the class, before any worker could read it, and kept: the environment is no
// place to change while pool threads start processes.
class RecordingOpener
{
public:
    RecordingOpener()
    {
        const QString tool = m_folder.filePath(QStringLiteral("xdg-open"));
        QFile script(tool);
        script.open(QIODevice::WriteOnly);
        // Each call appends its first argument as one line to "opened" beside the script, which it
        // finds through its own path in $0. Appending keeps earlier calls, so a test can count
        // them.
        script.write("#!/bin/sh\nprintf '%s\\n' \"$1\" >> \"$(dirname \"$0\")/opened\"\n");
        // The file has to be closed before it is run: that flushes the text, and Linux refuses to
        // execute a file that is still open for writing.
        script.close();
        script.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        // The folder goes in front so that this xdg-open is found before an installed one. The
        // rest of PATH is kept because the script itself needs dirname, and other tools are still
        // looked up there.
        qputenv("PATH", QFile::encodeName(m_folder.path()) + ':' + qgetenv("PATH"));
    }
    // The scripts run as processes of their own, so an address may appear here some time after the
    // action that opened it. Tests that expect one wait with QTRY_COMPARE.
    QStringList opened() const
    {
        return QString::fromUtf8(PelkTest::readFile(m_folder.filePath(QStringLiteral("opened")))).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }
    void clear() { QFile::remove(m_folder.filePath(QStringLiteral("opened"))); }

private:
    // Holds both the script and its record, and is deleted with this object, which therefore has
    // to outlive the actions that open something.
    QTemporaryDir m_folder;
};

// A coordinator with two counting callbacks: the first counts requests for the main window, the
// second requests for the settings. The callbacks hold this object's address, so it must stay
// where it was made. The counters are declared first and so exist before the coordinator and after
// it.
struct Launcher
{
    int summons = 0;
    int settings = 0;
    LauncherCoordinator coordinator{{[this] { ++summons; }, [this] { ++settings; }}};

    LauncherView *view()
    {
        // The panel is asked for only after show(), so a test that starts here needs no other
        // preparation. Calling it again after a hide shows the launcher again.
        coordinator.show();
        return coordinator.panel()->view();
    }
    LauncherView *typed(const QString &text)
    {
        LauncherView *launcher = view();
        // The launcher keeps its last query, so the field is emptied first; otherwise the new
        // letters could join the old text. The keys then arrive one by one, and the rows are
        // searched anew for each text on the way.
        launcher->searchField()->clear();
        QTest::keyClicks(launcher->searchField(), text);
        return launcher;
    }
};

QStringList titles(const QList<LauncherResult> &rows)
{
    QStringList texts;
    for (const LauncherResult &row : rows)
        texts << row.title;
    return texts;
}

// Makes a row without an action, as the search would hand it over. LauncherRowActions::wire() has
// to add the action, working from the category, the title and the key alone.
LauncherResult row(LauncherResultCategory category, const QString &title, const QString &key = {})
{
    LauncherResult made;
    made.category = category;
    made.title = title;
    made.key = key;
    return made;
}

// A chat-completions answer whose message is the planner's reply.
PelkTest::AIHttpPeer::Answer plannerReply(const QString &reply, int dripMs = 0)
{
    const QByteArray body = QJsonDocument(QJsonObject{
        {QStringLiteral("choices"),
         QJsonArray{QJsonObject{{QStringLiteral("message"), QJsonObject{{QStringLiteral("content"), reply}}}}}}}).toJson(QJsonDocument::Compact);
    PelkTest::AIHttpPeer::Answer answer;
    answer.headers = {{"Content-Type", "application/json"}};
    // The body is sent in two pieces: 101 bytes would go as 50 and 51. Together with dripMs this
    // lets a test keep one reply unfinished while a later one completes.
    answer.pieces = {body.left(body.size() / 2), body.mid(body.size() / 2)};
    answer.dripMs = dripMs;
    return answer;
}

// A failing QVERIFY leaves only this helper. The failure is recorded, but the calling test goes on
// to its next line.
void run(const LauncherResult &row)
{
    QVERIFY(row.action);
    row.action();
}

} // namespace

class LauncherViewTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { m_opener = std::make_unique<RecordingOpener>(); }

    // Qt Test calls this before each test function and again before each data row. Favourites,
    // clipboard entries and recent paths would otherwise add rows to the searches of later tests.
    void init()
    {
        m_opener->clear();
        // The starting favourites lie under the home, whose path is made in the caller's
        // temporary folder: a query could match whatever letters that path holds.
        AppServices::current().favorites().setFavorites({});
        ClipboardHistory::shared().setEntries({});
        RecentPathsStore::shared().setPaths({});
        SheetState::shared().setGlobalLauncherVisible(false);
    }

    // "none" stands for a key that classify() leaves alone. Only Ctrl with 1 to 9 is a digit pick;
    // Ctrl+0 and a bare digit must stay available to the text field.
    void keyEvents_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<QString>("event");
        QTest::newRow("Return") << int(Qt::Key_Return) << int(Qt::NoModifier) << "enter";
        QTest::newRow("keypad Enter") << int(Qt::Key_Enter) << int(Qt::KeypadModifier) << "enter";
        QTest::newRow("Shift+Return") << int(Qt::Key_Return) << int(Qt::ShiftModifier) << "enter";
        QTest::newRow("Ctrl+Shift+Return") << int(Qt::Key_Return) << int(Qt::ControlModifier | Qt::ShiftModifier) << "commandEnter";
        QTest::newRow("Escape") << int(Qt::Key_Escape) << int(Qt::NoModifier) << "escape";
        QTest::newRow("Up") << int(Qt::Key_Up) << int(Qt::NoModifier) << "up";
        QTest::newRow("Down") << int(Qt::Key_Down) << int(Qt::NoModifier) << "down";
        QTest::newRow("Ctrl+1") << int(Qt::Key_1) << int(Qt::ControlModifier) << "digit 1";
        QTest::newRow("Ctrl+9") << int(Qt::Key_9) << int(Qt::ControlModifier) << "digit 9";
        QTest::newRow("Ctrl+0") << int(Qt::Key_0) << int(Qt::ControlModifier) << "none";
        QTest::newRow("Ctrl+A") << int(Qt::Key_A) << int(Qt::ControlModifier) << "none";
        QTest::newRow("5 alone") << int(Qt::Key_5) << int(Qt::NoModifier) << "none";
    }
    void keyEvents()
    {
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(QString, event);
        const std::optional<LauncherKeyMonitor::KeyEvent> got =
            LauncherKeyMonitor::classify(QKeyEvent(QEvent::KeyPress, key, Qt::KeyboardModifiers(modifiers)));
        QString text = QStringLiteral("none");
        if (got) {
            // The names are indexed by the numeric value of the kind, so their order has to follow
            // the order of LauncherKeyMonitor::Kind. A kind inserted in the enum needs its name at
            // the same place here.
            static const QStringList names{"up", "down", "escape", "enter", "commandEnter", "digit"};
            text = names.at(int(got->kind)) + (got->kind == Key::commandDigit ? QStringLiteral(" %1").arg(got->digit) : QString());
        }
        QCOMPARE(text, event);
    }

    // Keys of the launcher's window are taken; what the callback leaves and other windows' keys
    // reach their fields.
    void monitorTakesOnlyItsWindowsKeys()
    {
        QWidget window;
        auto *field = new QLineEdit(&window);
        QLineEdit other;
        QList<Key> seen;
        bool handled = true;
        // The monitor reports each classified key and takes it only when the callback returns
        // true. The flag is captured by reference, so the test can switch between taking and
        // passing on without a new monitor.
        LauncherKeyMonitor monitor(&window, [&](const LauncherKeyMonitor::KeyEvent &event) {
            seen << event.kind;
            return handled;
        });
        monitor.setActive(true);
        field->setFocus();
        QTest::keyClick(field, Qt::Key_Down);
        // Ctrl+0 and plain letters are not launcher keys: they never reach the callback, although
        // it would take whatever it is given, and so seen still holds only Down.
        QTest::keyClick(field, Qt::Key_0, Qt::ControlModifier);
        QTest::keyClicks(field, QStringLiteral("a1"));
        QCOMPARE(seen, QList<Key>{Key::down});
        QCOMPARE(field->text(), QStringLiteral("a1"));
        QTest::keyClick(&other, Qt::Key_Escape);
        QCOMPARE(seen.size(), 1);
        // From here the callback sees Return but declines it, so the field emits returnPressed.
        // With handled set back to true the next Return is swallowed and the count stays at 1.
        handled = false;
        QSignalSpy submitted(field, &QLineEdit::returnPressed);
        QTest::keyClick(field, Qt::Key_Return); // passed on: the field has it
        QCOMPARE(submitted.count(), 1);
        handled = true;
        QTest::keyClick(field, Qt::Key_Return);
        QCOMPARE(submitted.count(), 1);
        monitor.setActive(false);
        QTest::keyClick(field, Qt::Key_Return);
        QCOMPARE(submitted.count(), 2);
        // Down and the two Returns pressed while the monitor was active make three. The Return
        // after setActive(false) reached the field without being reported.
        QCOMPARE(seen.size(), 3);
    }

    void panelShowsAndHides()
    {
        Launcher launcher;
        SheetState &sheets = SheetState::shared();
        // The panel's visibility and the flag in the shared sheet state have to change together,
        // whichever way the launcher is closed: by a second toggle or by Escape in the field.
        launcher.coordinator.toggle();
        LauncherPanel *panel = launcher.coordinator.panel();
        QVERIFY(panel->isVisible());
        QVERIFY(sheets.globalLauncherVisible());
        QCOMPARE(panel->size(), QSize(720, 440));
        QVERIFY(panel->windowFlags().testFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint));
        launcher.coordinator.toggle();
        QVERIFY(!panel->isVisible());
        QVERIFY(!sheets.globalLauncherVisible());
        launcher.coordinator.show();
        QCOMPARE(launcher.coordinator.panel(), panel); // made once, then reused
        QTest::keyClick(panel->view()->searchField(), Qt::Key_Escape);
        QVERIFY(!panel->isVisible());
        QVERIFY(!sheets.globalLauncherVisible());
    }

    // The panel is centred across the available area and stands 88 pixels above its middle. For
    // the first row x is (1920 - 720) / 2 = 600 and y is (1080 - 440) / 2 - 88 = 232. Under the
    // bar y is 217.5 - 88 = 129.5, which with the offset of 25 rounds to 155. The area's own
    // origin has to be added, or the launcher would open on the wrong screen in the last row.
    void placement_data()
    {
        QTest::addColumn<QRect>("available");
        QTest::addColumn<QPoint>("origin");
        QTest::newRow("1920x1080") << QRect(0, 0, 1920, 1080) << QPoint(600, 232);
        QTest::newRow("under a top bar") << QRect(0, 25, 1440, 875) << QPoint(360, 155);
        QTest::newRow("second screen") << QRect(1920, 0, 1280, 1024) << QPoint(2200, 204);
    }
    void placement()
    {
        QFETCH(QRect, available);
        QFETCH(QPoint, origin);
        QCOMPARE(LauncherCoordinator::panelOrigin(available, QSize(720, 440)), origin);
    }

    void calculatorCopiesItsValueAndHides()
    {
        Launcher launcher;
        LauncherView *view = launcher.typed(QStringLiteral("2+3*4"));
        QVERIFY(!view->results().isEmpty());
        // 14 and not 20: multiplication binds tighter than addition. The calculator's row comes
        // first and is selected, so Return alone copies it.
        QCOMPARE(view->results().first().title, QStringLiteral("14"));
        QCOMPARE(view->selectedIndex(), 0);
        QTest::keyClick(view->searchField(), Qt::Key_Return);
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("14"));
        QVERIFY(!launcher.coordinator.isVisible());
        QVERIFY(!SheetState::shared().globalLauncherVisible());

        // A grouped value is copied as the number alone, every digit of it.
        view = launcher.typed(QStringLiteral("123456789*987654321"));
        // The product lies above 2 to the power of 53 and is odd, so a double could not hold it.
        // The test therefore also fails if the value passes through floating point on its way to
        // the title or the clipboard.
        QCOMPARE(view->results().first().title, QStringLiteral("121,932,631,112,635,269"));
        QTest::keyClick(view->searchField(), Qt::Key_Return);
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("121932631112635269"));
    }

    // The launcher comes back with its last query, selected: what is typed then replaces it,
    // and End keeps it to go on from its end.
    void theKeptQueryComesBackSelected()
    {
        Launcher launcher;
        LauncherView *view = launcher.typed(QStringLiteral("notes"));
        launcher.coordinator.hide();
        view = launcher.view();
        QCOMPARE(view->searchField()->text(), QStringLiteral("notes"));
        // The selection is what makes typing replace the text. It is checked separately, because
        // the text alone would look right even if the next key were merely appended.
        QCOMPARE(view->searchField()->selectedText(), QStringLiteral("notes"));
        QTest::keyClicks(view->searchField(), QStringLiteral("Documents"));
        QCOMPARE(view->searchField()->text(), QStringLiteral("Documents"));

        launcher.coordinator.hide();
        view = launcher.view();
        QTest::keyClick(view->searchField(), Qt::Key_End);
        QTest::keyClicks(view->searchField(), QStringLiteral("/x"));
        QCOMPARE(view->searchField()->text(), QStringLiteral("Documents/x"));
    }

    void arrowsStopAtTheEnds()
    {
        Launcher launcher;
        LauncherView *view = launcher.typed(QStringLiteral("pane count"));
        const int count = int(view->results().size());
        QVERIFY(count >= 2);
        QLineEdit *field = view->searchField();
        QTest::keyClick(field, Qt::Key_Up);
        QCOMPARE(view->selectedIndex(), 0);
        // Two presses more than there are rows: the selection has to stop at the last row and not
        // wrap round to the first.
        for (int i = 0; i < count + 2; ++i)
            QTest::keyClick(field, Qt::Key_Down);
        QCOMPARE(view->selectedIndex(), count - 1);
        QCOMPARE(field->text(), QStringLiteral("pane count")); // the field never saw the keys
        // The added letters leave no row at all. The arrows must then do nothing, and the index
        // stays 0 even though there is no row 0 to select.
        QTest::keyClicks(field, QStringLiteral("zzqx"));
        QVERIFY(view->results().isEmpty());
        QTest::keyClick(field, Qt::Key_Down);
        QTest::keyClick(field, Qt::Key_Up);
        QCOMPARE(view->selectedIndex(), 0);
    }

    // A new text keeps the selection where it can and clamps it where it cannot.
    void selectionIsClampedToTheNewRows()
    {
        Launcher launcher;
        LauncherView *view = launcher.typed(QString());
        QVERIFY(view->results().size() > 5);
        for (int i = 0; i < 4; ++i)
            QTest::keyClick(view->searchField(), Qt::Key_Down);
        QCOMPARE(view->selectedIndex(), 4);
        // Row 4 was selected, but only rows 0 to 2 are left once the text is typed, so the
        // selection moves to the last of them. The next text leaves one row and brings it down to
        // 0.
        QTest::keyClicks(view->searchField(), QStringLiteral("set pane count"));
        QCOMPARE(titles(view->results()),
                 (QStringList{"Set Pane Count to 1", "Set Pane Count to 2", "Set Pane Count to 4"}));
        QCOMPARE(view->selectedIndex(), 2);
        QCOMPARE(view->countLabel()->text(), QStringLiteral("3 results"));
        QTest::keyClicks(view->searchField(), QStringLiteral(" 1"));
        QCOMPARE(view->results().size(), 1);
        QCOMPARE(view->countLabel()->text(), QStringLiteral("1 result"));
        QCOMPARE(view->selectedIndex(), 0);
    }

    void quickSelect()
    {
        Launcher launcher;
        LauncherView *view = launcher.typed(QString());
        QVERIFY(view->results().size() >= 10);
        QList<int> ran;
        QList<LauncherResult> rows = view->results();
        // The cast holds only while the list view is given the LauncherListModel itself. A proxy
        // model put between them would make it invalid.
        auto *model = static_cast<LauncherListModel *>(view->listView()->model());
        // Each row's action is replaced by one that notes its index, so keys can be tried without
        // running real commands. As these actions do not hide the panel, one key can follow
        // another.
        for (int i = 0; i < rows.size(); ++i)
            rows[i].action = [&ran, i] { ran << i; };
        model->setRows(rows);
        QCOMPARE(model->index(0).data(LauncherListModel::QuickSelectRole).toString(), QStringLiteral("Ctrl+1"));
        QCOMPARE(model->index(8).data(LauncherListModel::QuickSelectRole).toString(), QStringLiteral("Ctrl+9"));
        QCOMPARE(model->index(9).data(LauncherListModel::QuickSelectRole).toString(), QString());
        QLineEdit *field = view->searchField();
        QTest::keyClick(field, Qt::Key_1, Qt::ControlModifier);
        QTest::keyClick(field, Qt::Key_9, Qt::ControlModifier);
        QTest::keyClick(field, Qt::Key_0, Qt::ControlModifier);
        QTest::keyClick(field, Qt::Key_Down);
        QTest::keyClick(field, Qt::Key_Return, Qt::ShiftModifier);
        QTest::keyClick(field, Qt::Key_Return, Qt::ControlModifier);
        // Ctrl+1 and Ctrl+9 run rows 0 and 8, and Ctrl+0 runs nothing. Down then leads to row 1,
        // which shows that the picks by digit did not move the selection from 0. Return with Shift
        // and Return with Ctrl each run the selected row.
        QCOMPARE(ran, (QList<int>{0, 8, 1, 1}));
        // One past the end and one before the start: activate() has to ignore an index outside the
        // rows, so the number of runs stays at 4.
        view->activate(int(rows.size()));
        view->activate(-1);
        QCOMPARE(ran.size(), 4);
    }

    void emptyStateAndCount()
    {
        Launcher launcher;
        LauncherView *view = launcher.typed(QStringLiteral("zz"));
        QVERIFY2(view->results().isEmpty(), qPrintable(titles(view->results()).join(QLatin1Char(','))));
        QCOMPARE(view->countLabel()->text(), QStringLiteral("0 results"));
        QVERIFY(view->emptyStateText()->isVisible());
        QCOMPARE(view->emptyStateText()->text(), QStringLiteral("No matches for \"zz\""));
        QVERIFY(view->clearButton()->isVisible());
        // A text that looks like markup shows as typed.
        view->searchField()->setText(QStringLiteral("<b>zz</b>"));
        QCOMPARE(view->emptyStateText()->textFormat(), Qt::PlainText);
        QCOMPARE(view->emptyStateText()->text(), QStringLiteral("No matches for \"<b>zz</b>\""));
        view->clearButton()->click();
        QVERIFY(!view->clearButton()->isVisible());
        QVERIFY(!view->results().isEmpty());
    }

    // A query longer than the card is shortened in its middle: the sentence's start and the
    // query's end both show, nothing is cut at either edge of the card.
    void aLongQueryIsShortenedInItsMiddle()
    {
        Launcher launcher;
        LauncherView *view = launcher.view();
        view->searchField()->setText(QString(300, u'q') + QStringLiteral("zz"));
        QTRY_VERIFY(view->emptyStateText()->isVisible());
        QLabel *text = view->emptyStateText();
        QVERIFY(text->width() <= view->width());
        const QImage picture = text->grab().toImage().convertToFormat(QImage::Format_RGB32);
        // The corner pixel is taken as the background. Every pixel of another colour counts as
        // text, and the loops find the leftmost and rightmost columns that hold one.
        const QRgb background = picture.pixel(0, 0);
        int first = picture.width(), last = -1;
        for (int x = 0; x < picture.width(); ++x) {
            for (int y = 0; y < picture.height(); ++y) {
                if (picture.pixel(x, y) != background) {
                    first = std::min(first, x);
                    last = std::max(last, x);
                }
            }
        }
        // Asks for at least three blank columns on each side: text cut off by the label would be
        // painted right up to its edge.
        QVERIFY2(first > 2 && last < picture.width() - 3,
                 qPrintable(QStringLiteral("text painted from %1 to %2 of %3").arg(first).arg(last).arg(picture.width())));
        // Only the painting is shortened. text() still returns the whole sentence, so code that
        // reads the label gets the full query.
        QCOMPARE(text->text(), QStringLiteral("No matches for \"") + QString(300, u'q') + QStringLiteral("zz\""));
    }

    void commandsInOrder()
    {
        Launcher launcher;
        const QList<LauncherCommand> commands = LauncherRowActions::commands(&launcher.coordinator);
        QStringList shown;
        for (const LauncherCommand &command : commands)
            shown << command.title + QLatin1Char('|') + command.subtitle.value_or(QString());
        // The order is part of the contract: other tests pick commands by position, such as 3 for
        // New Tab, 6 for Go Home and 10 for the command palette. A command inserted here shifts
        // those numbers.
        QCOMPARE(shown, (QStringList{"Set Pane Count to 1|Ctrl+1", "Set Pane Count to 2|Ctrl+2", "Set Pane Count to 4|Ctrl+4",
                                     "New Tab|Ctrl+T", "Toggle Inspector|Ctrl+Alt+I", "Toggle Terminal|Ctrl+`", "Go Home|~",
                                     "Go to Downloads|~/Downloads", "Go to Documents|~/Documents",
                                     "Open Pelk Window|Shift+Meta+Space", "Show Command Palette|Ctrl+K"}));
        // The window chord shown is the one installed.
        UserDefaults::standard().setString(GlobalHotkeyChord::defaultsKey(GlobalHotkeyChord::Role::window), QStringLiteral("6400:122"));
        // The commands are built anew, because the list made above already holds its finished
        // subtitle. The chord is looked up in the defaults at the time of the call.
        QCOMPARE(LauncherRowActions::commands(&launcher.coordinator).at(9).subtitle, QStringLiteral("Ctrl+Alt+Meta+F1"));
        UserDefaults::standard().setString(GlobalHotkeyChord::defaultsKey(GlobalHotkeyChord::Role::window), QString());
    }

    void commandsWithoutAndWithAWindow()
    {
        RecordingOpener &opener = *m_opener;
        Launcher launcher;
        // The model exists from the start but is not linked to the coordinator yet. That lets the
        // first half prove that New Tab leaves an unlinked window's tabs alone.
        AppState app(PelkTest::windowStores());
        const auto commands = [&] { return LauncherRowActions::commands(&launcher.coordinator); };
        PaneState *pane = app.activePane();
        const qsizetype tabs = pane->tabs().size();

        // No main window: "New Tab" only hides; "Go Home" opens the home folder through the desktop.
        launcher.coordinator.show();
        commands().at(3).action();
        QVERIFY(!launcher.coordinator.isVisible());
        QCOMPARE(pane->tabs().size(), tabs);
        launcher.coordinator.show();
        commands().at(6).action();
        QVERIFY(!launcher.coordinator.isVisible());
        const QString home = QDir::homePath();
        // The opener is a separate process, so its record is waited for. The recent paths are set
        // by the action itself and can be read straight away.
        QTRY_COMPARE(opener.opened(), QStringList{home});
        QCOMPARE(RecentPathsStore::shared().paths().value(0), QUrl::fromLocalFile(home));

        // Linked to a window model: the commands act on it.
        launcher.coordinator.setAppState(&app);
        commands().at(3).action();
        QCOMPARE(pane->tabs().size(), tabs + 1);
        commands().at(8).action();
        QCOMPARE(pane->activeTab()->url(), QUrl::fromLocalFile(QDir(home).filePath(QStringLiteral("Documents"))));
        // Still only the home folder from the unlinked half: with a window linked, Documents
        // opened in its tab and was not handed to the desktop.
        QCOMPARE(opener.opened().size(), 1);
        commands().at(10).action();
        QVERIFY(app.commandPaletteVisible());
        commands().at(9).action();
        // This is a total over all commands run in this test, so running another command above
        // that asks for the main window changes the number.
        QCOMPARE(launcher.summons, 2);
    }

    // Each clipboard row copies its own entry, also when two entries begin alike.
    void clipboardRowCopiesItsOwnEntry()
    {
        const QString common(60, QLatin1Char('x'));
        ClipboardHistory &history = ClipboardHistory::shared();
        history.setEntries({});
        // The two entries share their first 60 characters, and their titles come out equal. Only
        // the key can tell the rows apart; an action that searched by title could copy the wrong
        // entry.
        history.record(common + QStringLiteral(" older\nsecond line"));
        history.record(common + QStringLiteral(" newer"));
        Launcher launcher;
        LauncherView *view = launcher.typed(QStringLiteral("xxxxxx"));
        QList<LauncherResult> clips;
        for (const LauncherResult &result : view->results()) {
            if (result.category == LauncherResultCategory::clipboard)
                clips << result;
        }
        QCOMPARE(clips.size(), 2);
        QCOMPARE(clips.at(0).title, clips.at(1).title);
        // The newer entry is listed first, so row 1 is the older one. The copy has to include its
        // second line, which the title does not show.
        run(clips.at(1));
        QCOMPARE(QGuiApplication::clipboard()->text(), common + QStringLiteral(" older\nsecond line"));
        QVERIFY(!launcher.coordinator.isVisible());
        history.setEntries({});
        // The panel is shown again first, since the earlier run had hidden it and the last check
        // would otherwise pass by itself. The action looks its entry up when it runs, so emptying
        // the history reaches rows made before.
        launcher.coordinator.show();
        run(clips.at(0)); // gone from the history: nothing copied, still hidden
        QCOMPARE(QGuiApplication::clipboard()->text(), common + QStringLiteral(" older\nsecond line"));
        QVERIFY(!launcher.coordinator.isVisible());
    }

    // A smart folder opens its scope's first folder (the home folder for one that names none),
    // found by the row's id; a remote row of a connection that is gone only hides.
    void smartFolderAndRemoteRows()
    {
        Launcher launcher;
        AppState app(PelkTest::windowStores());
        launcher.coordinator.setAppState(&app);
        SmartFolder some{QUuid::createUuid(), QStringLiteral("Big"), {}, std::nullopt};
        some.query.scope = SearchScope::folders({QUrl::fromLocalFile(QStringLiteral("/srv/a")), QUrl::fromLocalFile(QStringLiteral("/srv/b"))});
        SmartFolder anywhere{QUuid::createUuid(), QStringLiteral("Big"), {}, std::nullopt};
        // Both folders are called "Big", and the rows come in the opposite order to the list of
        // folders. Looking one up by title or by position would therefore open the wrong folder;
        // only the id in the key fits.
        const QList<LauncherResult> rows = LauncherRowActions::wire(
            {row(LauncherResultCategory::smartFolder, QStringLiteral("Big"), anywhere.id.toString(QUuid::WithoutBraces)),
             row(LauncherResultCategory::smartFolder, QStringLiteral("Big"), some.id.toString(QUuid::WithoutBraces)),
             row(LauncherResultCategory::remote, QStringLiteral("nas"), QUuid::createUuid().toString(QUuid::WithoutBraces))},
            &launcher.coordinator, {some, anywhere});
        TabState *tab = app.activePane()->activeTab();
        launcher.coordinator.show();
        run(rows.at(1));
        // The scope names two folders, and the first is the one opened.
        QCOMPARE(tab->url(), QUrl::fromLocalFile(QStringLiteral("/srv/a")));
        QVERIFY(!launcher.coordinator.isVisible());
        run(rows.at(0));
        QCOMPARE(tab->url(), QUrl::fromLocalFile(QDir::homePath()));
        launcher.coordinator.show();
        // The key is a freshly made id that belongs to no connection. The tab is still at the home
        // folder from the row before, which shows that nothing was navigated.
        run(rows.at(2));
        QVERIFY(!launcher.coordinator.isVisible());
        QCOMPARE(tab->url(), QUrl::fromLocalFile(QDir::homePath()));
    }

    // Everything in the footer shows whole also with a wide desktop font: the gaps close up and key
    // hints give way from the last, so the AI chip's words are never cut and nothing runs
    // past the card.
    void footerFitsAWideFont_data()
    {
        // Letter spacing in per cent: 100 is the font as it is, and 130 widens each letter's
        // advance by three tenths. This imitates a wide font without needing one installed.
        QTest::addColumn<int>("spacing");
        QTest::newRow("the usual font") << 100;
        QTest::newRow("a wide font") << 130;
    }
    void footerFitsAWideFont()
    {
        QFETCH(int, spacing);
        const QFont before = QApplication::font();
        QFont wide = before;
        wide.setLetterSpacing(QFont::PercentageSpacing, spacing);
        QApplication::setFont(wide);
        {
            // The launcher lives in a block of its own, so its widgets are built after the wide
            // font is set and destroyed before the former one is put back.
            Launcher launcher;
            LauncherView *view = launcher.view();
            QAbstractButton *chip = view->aiChip();
            QTRY_VERIFY(chip->isVisible());
            QWidget *footer = chip->parentWidget();
            QTRY_VERIFY(chip->width() >= chip->sizeHint().width());
            int shown = 0;
            // Only direct children are looked at, as their geometry is in the footer's coordinates
            // and can be compared with its rect. Hidden hints are skipped, since giving way is
            // allowed.
            for (QWidget *shownHere : footer->findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) {
                if (!shownHere->isVisible())
                    continue;
                ++shown;
                QVERIFY(footer->rect().contains(shownHere->geometry()));
                QVERIFY(shownHere->width() >= shownHere->minimumSizeHint().width());
            }
            QVERIFY(view->countLabel()->isVisible());
            // How many hints survive a wide font depends on the font, so only a lower bound is
            // asked for here. The exact count is checked for the usual spacing alone.
            QVERIFY(shown >= 3); // at least the first hint, the chip and the count
            if (spacing == 100)
                QCOMPARE(shown, 6); // four hints, the chip, the count
        }
        QApplication::setFont(before);
    }

    // A folder the file search found reads "Folder" and opens in Pelk's own window, brought to
    // the front, never through the desktop's file manager; a file hit keeps its own action.
    void folderHitOpensInPelk()
    {
        Launcher launcher;
        AppState app(PelkTest::windowStores());
        launcher.coordinator.setAppState(&app);
        const QString folder = QDir::homePath() + QStringLiteral("/Projects");
        // The folder's address travels in the key as a fully encoded URL, and the action has to
        // decode it back to the local path. The row gets no action here, while the file row below
        // brings its own.
        LauncherResult hit = row(LauncherResultCategory::file, QStringLiteral("Projects"), QUrl::fromLocalFile(folder).toString(QUrl::FullyEncoded));
        hit.icon = QStringLiteral("folder");
        hit.badge = QStringLiteral("Folder");
        bool revealed = false;
        LauncherResult file = row(LauncherResultCategory::file, QStringLiteral("notes.txt"));
        file.action = [&revealed] { revealed = true; };
        const QList<LauncherResult> rows = LauncherRowActions::wire({hit, file}, &launcher.coordinator, {});
        LauncherListModel model;
        model.setRows(rows);
        QCOMPARE(model.data(model.index(0), LauncherListModel::BadgeRole).toString(), QStringLiteral("Folder"));
        // The accessible text joins the badge and the title. The file row sets no badge of its
        // own, and the model gives it the category's word, "File".
        QCOMPARE(model.data(model.index(0), Qt::AccessibleTextRole).toString(), QStringLiteral("Folder: Projects"));
        QCOMPARE(model.data(model.index(1), LauncherListModel::BadgeRole).toString(), QStringLiteral("File"));

        launcher.coordinator.show();
        run(rows.at(0));
        QCOMPARE(app.activePane()->activeTab()->url(), QUrl::fromLocalFile(folder));
        QCOMPARE(launcher.summons, 1);
        QVERIFY(!launcher.coordinator.isVisible());
        QCOMPARE(m_opener->opened(), QStringList{});
        launcher.coordinator.show();
        run(rows.at(1));
        QVERIFY(revealed);
        // The file row ran its own action, so the count remains at the one request the folder
        // made. The panel is hidden all the same, which shows that wiring adds the hiding round an
        // action that is already there.
        QCOMPARE(launcher.summons, 1);
        QVERIFY(!launcher.coordinator.isVisible());
    }

    // Applications come from the desktop entries the user can see, read off the main thread
    // when the panel shows.
    void applicationsFromDesktopEntries()
    {
        const QString folder = qEnvironmentVariable("XDG_DATA_HOME") + QStringLiteral("/applications");
        QDir().mkpath(folder);
        // Writes one desktop entry and takes its name from the file name up to the first dot:
        // Zebranotes.desktop is named "Zebranotes". The extra lines land in the same group, after
        // Exec.
        const auto entry = [&folder](const QString &id, const QByteArray &extra) {
            QFile file(folder + QLatin1Char('/') + id);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("[Desktop Entry]\nType=Application\nName=" + id.section(QLatin1Char('.'), 0, 0).toUtf8()
                       + "\nExec=/bin/true\n" + extra);
        };
        entry(QStringLiteral("Zebranotes.desktop"), {});
        entry(QStringLiteral("Zebrahidden.desktop"), "NoDisplay=true\n");
        Launcher launcher;
        LauncherView *view = launcher.view();
        // Each look shows the panel again, which reads the entries again.
        const auto apps = [view, &launcher] {
            launcher.coordinator.hide();
            launcher.coordinator.show();
            view->searchField()->setText(QStringLiteral("zebra"));
            QStringList names;
            for (const LauncherResult &result : view->results()) {
                if (result.category == LauncherResultCategory::app)
                    names << result.title;
            }
            view->searchField()->clear();
            return names;
        };
        // apps() is evaluated again until the names match, because the entries are read on another
        // thread and may not have arrived at the first look. Had the NoDisplay entry been listed,
        // there would be two names and the wait would run out.
        QTRY_COMPARE(apps(), QStringList{QStringLiteral("Zebranotes")});
    }

    // Only web addresses open; a row that has none cannot be chosen.
    void webRowsOpenOnlyWebAddresses()
    {
        RecordingOpener &opener = *m_opener;
        Launcher launcher;
        // The rows carry no key, so the address has to be derived from the title: what follows
        // "Open ", or a search address for what follows "Search the web for ".
        const QList<LauncherResult> rows = LauncherRowActions::wire(
            {row(LauncherResultCategory::web, QStringLiteral("Open file:///etc/passwd")),
             row(LauncherResultCategory::web, QStringLiteral("Open javascript:alert(1)")),
             row(LauncherResultCategory::web, QStringLiteral("Search the web for weather & more")),
             row(LauncherResultCategory::web, QStringLiteral("Open https://example.org/a"))},
            &launcher.coordinator, {});
        // The refusal happens when the rows are wired and not when they are run: a file or
        // javascript address leaves the row without an action.
        QVERIFY(!rows.at(0).action);
        QVERIFY(!rows.at(1).action);
        for (const LauncherResult &each : rows.mid(2)) {
            launcher.coordinator.show();
            run(each);
            QVERIFY(!launcher.coordinator.isVisible());
        }
        QTRY_COMPARE(opener.opened().size(), 2);
        QStringList opened = opener.opened();
        // Each address is handed to a process of its own, and the two may write their lines in
        // either order, so the list is sorted before it is compared.
        opened.sort();
        // The ampersand has to be encoded as %26. Left as it is, it would end the q parameter, and
        // the search would lose "more".
        QCOMPARE(opened, (QStringList{"https://duckduckgo.com/?q=weather%20%26%20more", "https://example.org/a"}));
    }

    // A search too long for any browser to be handed says so in its row, and Return leaves
    // the launcher and its text as they were; the title shows only the start of the text. One
    // that fits opens whole, though its title is cut too.
    void webSearchesTooLongToOpenSaySo_data()
    {
        QTest::addColumn<QString>("query");
        QTest::addColumn<bool>("opens");
        // The field holds at most 32767 units: "€" takes nine characters encoded, "q" one.
        QTest::newRow("too long") << QString(32000, QChar(0x20ac)) << false;
        // Both queries have 32000 characters, but the first grows to 288000 when encoded and this
        // one stays at 32000. Linux with 4 KiB pages limits a single process argument to 131072
        // bytes, which lies between the two.
        QTest::newRow("long, and it fits") << QString(32000, QLatin1Char('q')) << true;
    }
    void webSearchesTooLongToOpenSaySo()
    {
        QFETCH(QString, query);
        QFETCH(bool, opens);
        RecordingOpener &opener = *m_opener;
        Launcher launcher;
        LauncherView *view = launcher.view();
        // The leading question mark asks for a web search, so that row comes first. With it the
        // text has 32001 characters, which still fits in the field.
        view->searchField()->setText(QLatin1Char('?') + query);
        QTRY_VERIFY(!view->results().isEmpty());
        const LauncherResult &web = view->results().first();
        QCOMPARE(web.category, LauncherResultCategory::web);
        QVERIFY(web.title.startsWith(QStringLiteral("Search the web for ") + query.left(100)));
        QVERIFY(web.title.size() < 300);
        QCOMPARE(web.subtitle, opens ? std::nullopt : std::optional<QString>(QStringLiteral("Too long to open")));
        // The key counts as handled in both cases. If it were declined for the query that is too
        // long, Return would go on to the text field.
        QVERIFY(view->handleKey({Key::enter, 0}));
        if (!opens) {
            QVERIFY(launcher.coordinator.isVisible());
            QCOMPARE(view->searchField()->text(), QLatin1Char('?') + query);
            QCOMPARE(opener.opened(), QStringList());
            return;
        }
        QVERIFY(!launcher.coordinator.isVisible());
        QTRY_COMPARE(opener.opened().size(), 1);
        // The letter q needs no encoding, so the address must end in the query exactly. This
        // proves that it was built from the whole text and not from the shortened title.
        QCOMPARE(opener.opened().constFirst(), QStringLiteral("https://duckduckgo.com/?q=") + query);
    }

    // The first column is an index into the list of verbs in aiRows(), so the two have to be kept
    // in the same order. The answer verb is used twice: the degraded flag changes the subtitle and
    // nothing else in the row.
    void aiRows_data()
    {
        QTest::addColumn<int>("verb");
        QTest::addColumn<bool>("degraded");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("subtitle");
        QTest::newRow("open") << 0 << false << "Open notes" << "✨ AI suggestion — /srv/notes";
        QTest::newRow("search with scope") << 1 << false << "Search for *.pdf" << "✨ AI suggestion — /srv/notes";
        QTest::newRow("search everywhere") << 2 << false << "Search for *.pdf" << "✨ AI suggestion — all of disk";
        QTest::newRow("snippet") << 3 << false << "Run snippet 'deploy'" << "✨ AI suggestion — opens snippets sheet to confirm";
        QTest::newRow("connection") << 4 << false << "Open connection 'nas'" << "✨ AI suggestion";
        QTest::newRow("answer") << 5 << false << "<i>42</i>" << "✨ AI";
        QTest::newRow("made-up path") << 5 << true << "No such folder" << "✨ AI couldn't find that";
    }
    void aiRows()
    {
        QFETCH(int, verb);
        QFETCH(bool, degraded);
        QFETCH(QString, title);
        QFETCH(QString, subtitle);
        const QString path = QStringLiteral("/srv/notes");
        using Verb = LauncherAIPlanner::Verb;
        const QList<Verb> verbs{Verb::open(path),
                                Verb::search(path, QStringLiteral("*.pdf")),
                                Verb::search(std::nullopt, QStringLiteral("*.pdf")),
                                Verb::snippet(QStringLiteral("deploy")),
                                Verb::connection(QStringLiteral("nas")),
                                Verb::answer(title)};
        Launcher launcher;
        const LauncherResult made = LauncherRowActions::aiRow({verbs.at(verb), degraded}, &launcher.coordinator);
        QCOMPARE(made.category, LauncherResultCategory::ai);
        QCOMPARE(made.icon, QStringLiteral("sparkles"));
        QCOMPARE(made.score, 9999.0);
        QCOMPARE(made.title, title);
        QCOMPARE(made.subtitle, subtitle);
    }

    // The search hands its filter and its folder (the home folder when it names none) to the
    // window's search sheet; the AI row goes on top and is selected.
    void aiSearchRowOpensTheSearchSheet()
    {
        Launcher launcher;
        LauncherView *view = launcher.typed(QStringLiteral("pdfs from last week"));
        const LauncherAIPlanner::Plan plan{LauncherAIPlanner::Verb::search(std::nullopt, QStringLiteral("*.pdf"))};
        // The plan is offered for "pdfs" while the field holds "pdfs from last week", so it must
        // be dropped. Offered again with the current query, the same plan is accepted.
        view->showAISuggestion(plan, QStringLiteral("pdfs"));
        QVERIFY(view->results().isEmpty() || view->results().first().category != LauncherResultCategory::ai);
        view->showAISuggestion(plan, view->query());
        QCOMPARE(view->results().first().category, LauncherResultCategory::ai);
        QCOMPARE(view->selectedIndex(), 0);
        SheetState &sheets = SheetState::shared();
        QTest::keyClick(view->searchField(), Qt::Key_1, Qt::ControlModifier);
        QCOMPARE(sheets.searchScopeURL(), QUrl::fromLocalFile(QDir::homePath()));
        QCOMPARE(sheets.searchQuery(), QStringLiteral("*.pdf"));
        QVERIFY(!launcher.coordinator.isVisible());
        // init() does not reset the search sheet's fields in the shared state, so they are emptied
        // here for the tests that follow.
        sheets.setSearchScopeURL({});
        sheets.setSearchQuery({});
    }

    // AI off (as in a fresh profile): the chip offers the settings.
    void aiChipOpensTheSettings()
    {
        Launcher launcher;
        LauncherView *view = launcher.view();
        QVERIFY(view->aiChip()->isVisible());
        QCOMPARE(view->aiChip()->text(), QStringLiteral("Type what you want — enable AI"));
        QVERIFY(!view->aiProviderLabel()->isVisible());
        // The chip uses the second callback, for the settings, and hides the launcher so that it
        // does not stay in front of them.
        view->aiChip()->click();
        QCOMPARE(launcher.settings, 1);
        QVERIFY(!launcher.coordinator.isVisible());
    }

    // A local provider on loopback answers the planner: its suggestion goes on top, selected;
    // a reply to an older text is dropped, also when it arrives last.
    void aiSuggestionFromALocalProvider()
    {
        int asked = 0;
        // The first request gets its answer slowly and the second gets one without delay. The
        // older reply thus finishes last, which is the order in which a stale suggestion could
        // replace a newer one.
        PelkTest::AIHttpPeer peer([&asked](const PelkTest::AIHttpPeer::Request &) {
            ++asked;
            return asked == 1 ? plannerReply(QStringLiteral("{\"verb\":\"answer\",\"text\":\"older\"}"), 400)
                              : plannerReply(QStringLiteral("{\"verb\":\"answer\",\"text\":\"<b>newer</b>\"}"));
        });
        AIPreferences &ai = AIPreferences::shared();
        ai.setProviderKind(AIProviderKind::local);
        ai.setBaseURLOverride(peer.url().toString());
        ai.setEnabled(true);
        QVERIFY(ai.summariser());
        Launcher launcher;
        LauncherView *view = launcher.view();
        QVERIFY(view->aiProviderLabel()->isVisible());
        // The sparkles are a symbol in the tint beside the name, not a character of the text.
        QCOMPARE(view->aiProviderLabel()->text(), QStringLiteral("Local (Ollama / llama.cpp)"));
        QVERIFY(view->aiProviderSymbol()->isVisible());
        QCOMPARE(view->aiProviderSymbol()->token(), PelkToken::accent);
        QVERIFY(!view->aiChip()->isVisible());
        view->searchField()->setText(QStringLiteral("which folder holds the invoices?"));
        // The first request must have reached the peer before the text changes. Otherwise it might
        // never be sent, and the second question would receive the slow answer.
        QTRY_COMPARE(asked, 1);
        view->searchField()->setText(QStringLiteral("which folder holds the receipts?"));
        QTRY_COMPARE(asked, 2);
        QTRY_VERIFY(!view->results().isEmpty() && view->results().first().category == LauncherResultCategory::ai);
        QCOMPARE(view->results().first().title, QStringLiteral("<b>newer</b>"));
        QCOMPARE(view->results().first().subtitle, QStringLiteral("✨ AI"));
        QCOMPARE(view->selectedIndex(), 0);
        QTest::qWait(800); // the older reply has come and gone
        QCOMPARE(view->results().first().title, QStringLiteral("<b>newer</b>"));
        // Being first is not enough: a stale suggestion could have been added further down, so the
        // AI rows are counted too.
        QCOMPARE(std::count_if(view->results().begin(), view->results().end(),
                               [](const LauncherResult &row) { return row.category == LauncherResultCategory::ai; }),
                 1);
        QVERIFY(peer.requests.last().body.contains("receipts"));
        // The preferences are shared, and the settings chip test expects AI to be off, so it is
        // switched off again before leaving.
        ai.setEnabled(false);
        ai.setBaseURLOverride(QString());
    }

private:
    // Empty until initTestCase() fills it, so merely constructing the test object does not change
    // PATH.
    std::unique_ptr<RecordingOpener> m_opener;
};

PELK_TEST_CLASS(LauncherViewTest)
#include "LauncherViewTest.moc"
