#include "SourceCode.h"
#include "TestRegistry.h"
#include "SourceRoot.h"

#include <QFile>
#include <QHash>
#include <QMap>
#include <QSet>
#include <QRegularExpression>
#include <QTest>

#include <algorithm>

namespace {

struct Allowed
{
    const char *file;
    int count;
    const char *reason;
};

// Where the code of the given folders names `word` (as a name of its own, comments and
// literals aside): file -> uses.
QHash<QString, int> usesOf(const QString &word, const QStringList &folders)
{
    const QString root = PelkTest::sourceRoot();
    const QRegularExpression alone(QStringLiteral("(?<![A-Za-z0-9_])") + QRegularExpression::escape(word) + QStringLiteral("(?![A-Za-z0-9_])"));
    QHash<QString, int> found;
    for (const QString &relative : PelkTest::sourceFiles(root, folders)) {
        QFile file(root + QLatin1Char('/') + relative);
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const QString code = PelkTest::codeOnly(QString::fromUtf8(file.readAll()));
        int uses = 0;
        for (auto it = alone.globalMatch(code); it.hasNext(); it.next())
            ++uses;
        if (uses > 0)
            found.insert(relative, uses);
    }
    return found;
}

// Each file that uses the word must be listed with its count; a list entry that no longer
// matches is a fault too (the list says what the code does).
QStringList faults(const QHash<QString, int> &found, const std::vector<Allowed> &allowed, const QString &rule)
{
    QStringList faults;
    QHash<QString, int> listed;
    for (const Allowed &entry : allowed) {
        const QString file = QString::fromLatin1(entry.file);
        listed.insert(file, entry.count);
        if (found.value(file) != entry.count)
            faults << QStringLiteral("%1: %2 uses, %3 allowed (%4)").arg(file).arg(found.value(file)).arg(entry.count).arg(QString::fromLatin1(entry.reason));
    }
    for (auto it = found.cbegin(); it != found.cend(); ++it) {
        if (!listed.contains(it.key()))
            faults << QStringLiteral("%1: %2 uses: %3").arg(it.key()).arg(it.value()).arg(rule);
    }
    faults.sort();
    return faults;
}

// Uses of a lookup of the active window (its sheets, its model, the widget) that come after a
// co_await of the same function; a function is taken to begin at the last line before the use
// that starts in the first column with a name.
int activeWindowLookupsAfterAWait(const QString &code)
{
    static const QRegularExpression lookup(QStringLiteral(
        "(?<![A-Za-z0-9_])(SheetState::shared|activeWindowSheets|QApplication::activeWindow|ApplicationShell::appState)(?![A-Za-z0-9_])"));
    static const QRegularExpression functionStart(QStringLiteral("\\n(?=[A-Za-z_])"));
    static const QRegularExpression wait(QStringLiteral("(?<![A-Za-z0-9_])co_await(?![A-Za-z0-9_])"));
    int found = 0;
    for (auto it = lookup.globalMatch(code); it.hasNext();) {
        const qsizetype at = it.next().capturedStart();
        const qsizetype begins = code.lastIndexOf(functionStart, at);
        if (code.mid(std::max<qsizetype>(begins, 0), at - std::max<qsizetype>(begins, 0)).contains(wait))
            ++found;
    }
    return found;
}

// The catch-alls that go on without the failure they caught: their block neither keeps it
// (std::current_exception), nor throws, nor logs it (droppedFailure). One that ends the sorting
// of a failure already held (a try that opens with std::rethrow_exception) gives the sentence
// for a failure of no known kind, and drops nothing.
int silentCatchAlls(const QString &code)
{
    static const QRegularExpression catchAll(QStringLiteral("(?<![A-Za-z0-9_])catch\\s*\\(\\s*\\.\\.\\.\\s*\\)\\s*\\{"));
    static const QRegularExpression tryStart(QStringLiteral("(?<![A-Za-z0-9_])try\\s*\\{"));
    static const QRegularExpression sorting(QStringLiteral("try\\s*\\{\\s*std::rethrow_exception\\("));
    static const QRegularExpression said(QStringLiteral("(?<![A-Za-z0-9_])(current_exception|throw|droppedFailure)(?![A-Za-z0-9_])"));
    int found = 0;
    for (auto it = catchAll.globalMatch(code); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        const qsizetype open = match.capturedEnd() - 1;
        qsizetype close = open;
        for (int depth = 0; close < code.size(); ++close) {
            if (code.at(close) == QLatin1Char('{'))
                ++depth;
            else if (code.at(close) == QLatin1Char('}') && --depth == 0)
                break;
        }
        if (code.mid(open, close - open).contains(said))
            continue;
        const qsizetype tried = code.lastIndexOf(tryStart, match.capturedStart());
        if (tried >= 0 && sorting.match(code, tried, QRegularExpression::NormalMatch, QRegularExpression::AnchorAtOffsetMatchOption).hasMatch())
            continue;
        ++found;
    }
    return found;
}

// The classes whose member functions a source defines: the outermost class named in each
// definition that starts a line (namespaces Pelk and std aside), less the classes the source
// declares for itself (two sources may each keep a private `State`).
QSet<QString> classesDefinedIn(const QString &code)
{
    static const QRegularExpression definition(
        QStringLiteral("^(?![ \\t#])[^\\n;{}()=]*?(?<![A-Za-z0-9_:])((?:[A-Za-z_][A-Za-z0-9_]*(?:<[^<>()\\n]*>)?::)+)(?:~?[A-Za-z_][A-Za-z0-9_]*|operator[^\\s(]*)\\s*\\("),
        QRegularExpression::MultilineOption);
    static const QRegularExpression templateArguments(QStringLiteral("<[^<>]*>"));
    QSet<QString> classes;
    for (auto it = definition.globalMatch(code); it.hasNext();) {
        QStringList chain = it.next().captured(1).remove(templateArguments).split(QStringLiteral("::"), Qt::SkipEmptyParts);
        while (!chain.isEmpty() && (chain.first() == QLatin1String("Pelk") || chain.first() == QLatin1String("std")))
            chain.removeFirst();
        if (!chain.isEmpty())
            classes.insert(chain.first());
    }
    for (auto it = classes.begin(); it != classes.end();) {
        const QRegularExpression ownDeclaration(QStringLiteral("(?<![A-Za-z0-9_])(?:(?:class|struct)\\s+%1(?![A-Za-z0-9_])[^;]*\\{|namespace\\s+%1(?![A-Za-z0-9_]))").arg(*it));
        it = code.contains(ownDeclaration) ? classes.erase(it) : std::next(it);
    }
    return classes;
}

const char *const mainThreadTurn = "queued by the main thread to itself, for the next turn of its event loop";

// Why a test pauses for a fixed time instead of waiting for an event.
const char *const pacedWork = "work of the test's own on another thread, paced to take time (a slow task, a reader that waits for its cancel)";
const char *const polled = "the pace of a poll for a state nothing announces (a server's start, a process's state, a file a child writes)";
const char *const retried = "the pace of an action repeated until it takes";
const char *const eventLoopTurn = "one turn of the event loop (a deferred layout or deletion), no time";
const char *const quietAfterLimit = "a check that nothing happens, made once the interval in which it would have (the product's, a scripted peer's) has passed twice or more";
const char *const nothingToWaitFor = "a check that nothing happens where no event would tell that it did not (a process left running, a file left alone)";
const char *const settled = "a window's layout and first paints after it is shown or resized";

} // namespace

// Rules of docs/ARCHITECTURE.md and docs/testing.md that the sources can be held to: each is
// read from the code itself, comments and string literals aside.
class SourceRulesTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void theSourcesAreFound()
    {
        QVERIFY(PelkTest::sourceFiles(PelkTest::sourceRoot(), {QStringLiteral("Pelk"), QStringLiteral("PelkCore")}).size() > 500);
        QVERIFY(PelkTest::sourceFiles(PelkTest::sourceRoot(), {QStringLiteral("tests")}).size() > 300);
    }

    // Qt 6.4's QProcess starts its child from inside Qt, where the thread sanitizer takes it
    // for a fork and ends the test process: tests use runTool, SpawnedProcess or ProcessRunner.
    void testsStartNoQProcess()
    {
        const QStringList found = faults(usesOf(QStringLiteral("QProcess"), {QStringLiteral("tests")}), {},
                                         QStringLiteral("start programs with PelkTest::runTool or SpawnedProcess"));
        QVERIFY2(found.isEmpty(), qPrintable(found.join(QLatin1Char('\n'))));
    }

    // A call handed to another thread goes through postTo, which the thread sanitizer can
    // follow; a bare queued invokeMethod is for the main thread queueing to itself.
    void queuedCallsGoThroughPostTo()
    {
        const std::vector<Allowed> allowed{
            {"PelkCore/Platform/PostTo.h", 1, "postTo itself"},
            {"Pelk/Models/Git/GitStatusSources.cpp", 1, "a coroutine's resume, posted on the main thread by a signal emitted there"},
            {"Pelk/Views/MainWindow.cpp", 1, mainThreadTurn},
            {"Pelk/Views/Queue/QueuePanel.cpp", 1, mainThreadTurn},
            {"Pelk/Views/Sidebar/SidebarFavoritesSection.cpp", 3, mainThreadTurn},
            {"Pelk/Views/Shell/WindowAppearance.cpp", 1, mainThreadTurn},
        };
        const QStringList found = faults(usesOf(QStringLiteral("invokeMethod"), {QStringLiteral("Pelk"), QStringLiteral("PelkCore")}),
                                         allowed, QStringLiteral("hand calls to another thread with postTo (Platform/PostTo.h)"));
        QVERIFY2(found.isEmpty(), qPrintable(found.join(QLatin1Char('\n'))));
    }

    // The check below finds a lookup of the active window made after a co_await of the same
    // function (one that begins in the first column, as definitions here do).
    void lookupsAfterAWaitAreFound_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<int>("found");
        QTest::newRow("after the wait") << "Task<> A::f()\n{\n    co_await x;\n    SheetState::shared().set(u);\n}\n" << 1;
        QTest::newRow("before the wait") << "Task<> A::f()\n{\n    auto &s = SheetState::shared();\n    co_await x;\n}\n" << 0;
        QTest::newRow("in the next function") << "Task<> A::f()\n{\n    co_await x;\n}\n\nvoid A::g()\n{\n    SheetState::shared();\n}\n" << 0;
        QTest::newRow("in a branch after the wait")
            << "Task<> A::f()\n{\n    co_await x;\n    if (y) {\n        QApplication::activeWindow();\n    }\n}\n" << 1;
        QTest::newRow("a wait named in a comment") << "void A::f()\n{\n    // co_await x;\n    SheetState::shared();\n}\n" << 0;
    }
    void lookupsAfterAWaitAreFound()
    {
        QFETCH(QString, code);
        QFETCH(int, found);
        QCOMPARE(activeWindowLookupsAfterAWait(PelkTest::codeOnly(code)), found);
    }

    // After a wait, code acts on the window it began in (held before the wait), never on
    // whichever window is active by then: the user may have switched windows meanwhile. The
    // models cannot reach these lookups at all (the build refuses it: cmake/ModelsLayer.cmake);
    // the views and the shell can, so their sources are read here.
    void noActiveWindowLookupAfterAWait()
    {
        const QString root = PelkTest::sourceRoot();
        QStringList faults;
        for (const QString &relative : PelkTest::sourceFiles(root, {QStringLiteral("Pelk")})) {
            QFile file(root + QLatin1Char('/') + relative);
            QVERIFY(file.open(QIODevice::ReadOnly));
            if (const int found = activeWindowLookupsAfterAWait(PelkTest::codeOnly(QString::fromUtf8(file.readAll()))))
                faults << QStringLiteral("%1: %2 lookups of the active window after a co_await").arg(relative).arg(found);
        }
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QLatin1Char('\n'))));
    }

    void silentCatchAllsAreFound_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<int>("found");
        QTest::newRow("dropped") << "void f()\n{\n    try {\n        g();\n    } catch (...) {\n    }\n}\n" << 1;
        QTest::newRow("dropped, a comment says why") << "void f()\n{\n    try {\n        g();\n    } catch (...) {\n        // fine\n        x = 0;\n    }\n}\n" << 1;
        QTest::newRow("kept") << "void f()\n{\n    try {\n        g();\n    } catch (...) {\n        e = std::current_exception();\n    }\n}\n" << 0;
        QTest::newRow("thrown on") << "void f()\n{\n    try {\n        g();\n    } catch (...) {\n        undo();\n        throw;\n    }\n}\n" << 0;
        QTest::newRow("logged") << "void f()\n{\n    try {\n        g();\n    } catch (...) {\n        qCInfo(lcFs) << droppedFailure();\n    }\n}\n" << 0;
        QTest::newRow("sorting one held") << "QString f(std::exception_ptr e)\n{\n    try {\n        std::rethrow_exception(e);\n    } catch (const PelkError &x) {\n        return x.message();\n    } catch (...) {\n    }\n    return {};\n}\n" << 0;
        QTest::newRow("a nested drop") << "void f()\n{\n    try {\n        g();\n    } catch (...) {\n        try {\n            h();\n        } catch (...) {\n        }\n        throw;\n    }\n}\n" << 1;
        QTest::newRow("a typed catch") << "void f()\n{\n    try {\n        g();\n    } catch (const PelkError &) {\n    }\n}\n" << 0;
    }
    void silentCatchAllsAreFound()
    {
        QFETCH(QString, code);
        QFETCH(int, found);
        QCOMPARE(silentCatchAlls(PelkTest::codeOnly(code)), found);
    }

    // A catch-all that goes on without its failure logs what it drops, in one line of a
    // pelk.* category (docs/ARCHITECTURE.md, "a background failure").
    void catchAllsLogWhatTheyDrop()
    {
        const QString root = PelkTest::sourceRoot();
        QStringList faults;
        for (const QString &relative : PelkTest::sourceFiles(root, {QStringLiteral("Pelk"), QStringLiteral("PelkCore")})) {
            QFile file(root + QLatin1Char('/') + relative);
            QVERIFY(file.open(QIODevice::ReadOnly));
            const int found = silentCatchAlls(PelkTest::codeOnly(QString::fromUtf8(file.readAll())));
            if (found > 0)
                faults << QStringLiteral("%1: %2 catch-alls drop their failure without a log line (droppedFailure)").arg(relative).arg(found);
        }
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QLatin1Char('\n'))));
    }

    void definingClassesAreFound_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QStringList>("classes");
        QTest::newRow("members") << "void Grid::write(int)\n{\n}\n\nQCoro::Task<QMap<int, QString>> Pelk::Driver::upload(QString key)\n{\n}\n" << QStringList{"Driver", "Grid"};
        QTest::newRow("structors, operators, nested") << "Grid::Grid() = default;\nGrid::~Grid()\n{\n}\nbool Grid::operator==(const Grid &) const = default;\nint Grid::Line::size() const\n{\n}\n" << QStringList{"Grid"};
        QTest::newRow("calls and statics") << "void f()\n{\n    Grid::make(1);\n}\nconst int x = Grid::size(2);\nstd::optional<int> g(int);\n" << QStringList{};
        QTest::newRow("a class of the source's own") << "namespace {\nstruct State : Base {\n};\n}\nvoid State::run()\n{\n}\n" << QStringList{};
        QTest::newRow("a template's member") << "template <typename T>\nvoid Box<T>::put(T)\n{\n}\n" << QStringList{"Box"};
    }

    void definingClassesAreFound()
    {
        QFETCH(QString, code);
        QFETCH(QStringList, classes);
        QStringList found = classesDefinedIn(PelkTest::codeOnly(code)).values();
        found.sort();
        QCOMPARE(found, classes);
    }

    // A class's member functions are defined in one source: the part that outgrows a file leaves
    // as a class with a name of its own, not as a second file of the same class. The classes
    // listed are the deliberate exceptions.
    void aClassIsDefinedInOneSource()
    {
        const std::vector<Allowed> allowed{
            {"CoreServices", 2, "its previews are kept apart on purpose: a program that never asks for one leaves the GUI libraries out"},
        };
        const QString root = PelkTest::sourceRoot();
        QMap<QString, QStringList> sources;
        for (const QString &relative : PelkTest::sourceFiles(root, {QStringLiteral("Pelk"), QStringLiteral("PelkCore")})) {
            if (!relative.endsWith(QLatin1String(".cpp")))
                continue;
            QFile file(root + QLatin1Char('/') + relative);
            QVERIFY(file.open(QIODevice::ReadOnly));
            QString code = PelkTest::codeOnly(QString::fromUtf8(file.readAll()));
            // The composition root defines every store's shared() (the models take theirs handed in).
            if (relative == QLatin1String("Pelk/AppServices.cpp"))
                code.remove(QRegularExpression(QStringLiteral("^[^\\n]*::shared\\(\\)"), QRegularExpression::MultilineOption));
            for (const QString &name : classesDefinedIn(code))
                sources[name] << relative;
        }
        QHash<QString, int> spread;
        for (auto it = sources.cbegin(); it != sources.cend(); ++it) {
            if (it.value().size() > 1)
                spread.insert(it.key(), int(it.value().size()));
        }
        const QStringList faults = ::faults(spread, allowed, QStringLiteral("its members are defined in more than one source: give the part that leaves a class of its own"));
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QLatin1Char('\n'))));
    }

    // No product source is longer than 600 lines.
    void sourcesStayUnderTheCap()
    {
        const std::vector<Allowed> allowed; // none: a file that grows past the cap gives a class away
        const QString root = PelkTest::sourceRoot();
        QHash<QString, int> tooLong;
        for (const QString &relative : PelkTest::sourceFiles(root, {QStringLiteral("Pelk"), QStringLiteral("PelkCore")})) {
            QFile file(root + QLatin1Char('/') + relative);
            QVERIFY(file.open(QIODevice::ReadOnly));
            if (file.readAll().count('\n') > 600)
                tooLong.insert(relative, 1);
        }
        const QStringList faults = ::faults(tooLong, allowed, QStringLiteral("longer than 600 lines: give the part that leaves a class of its own"));
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QLatin1Char('\n'))));
    }

    // A test waits for the event it needs; each fixed pause left is listed here with its reason.
    void fixedPausesAreListed()
    {
        const std::vector<Allowed> allowed{
            {"tests/Pelk/Models/Connections/SecretService.cpp", 1, polled},
            {"tests/Pelk/Models/Git/GitStatusCacheTest.cpp", 2, quietAfterLimit},
            {"tests/Pelk/Models/Terminal/PTYProcessTest.cpp", 1, nothingToWaitFor},
            {"tests/Pelk/Models/Terminal/TerminalSessionTest.cpp", 1, "the shell's output left unread while the session stands still"},
            {"tests/Pelk/Views/FileList/FileListInteractionTest.cpp", 1, settled},
            {"tests/Pelk/Views/FileList/FileRowDelegateTest.cpp", 1, eventLoopTurn},
            {"tests/Pelk/Views/FileList/ListAccessoriesTest.cpp", 1, nothingToWaitFor},
            {"tests/Pelk/Views/FileList/TabSwitchTest.cpp", 1, nothingToWaitFor},
            {"tests/Pelk/Views/Launcher/LauncherViewTest.cpp", 1, quietAfterLimit},
            {"tests/Pelk/Views/Panes/PaneTestSupport.h", 1, settled},
            {"tests/Pelk/Views/Shell/MainMenuTest.cpp", 1, eventLoopTurn},
            {"tests/Pelk/Views/Shell/SingleInstanceTest.cpp", 1, retried},
            {"tests/Pelk/Views/Shell/WindowTestSupport.h", 1, settled},
            {"tests/Pelk/Views/Shell/WindowWalkTest.cpp", 5, "the seeded walk's own pauses between steps"},
            {"tests/Pelk/Views/Terminal/ActiveSessionViewTest.cpp", 3, "one turn of the event loop (2); the pace of a key pressed until the shell takes it"},
            {"tests/Pelk/Views/Terminal/TerminalOpenerTest.cpp", 1, nothingToWaitFor},
            {"tests/Pelk/Views/Terminal/TerminalPanelTest.cpp", 3, "a shell left running and a command left unrun (2); the pace of a button pressed until it takes"},
            {"tests/PelkCore/Filesystem/FilesystemActorTest.cpp", 2, "folders left to age past the two seconds a listing's first rows ask; a reader that waits for its cancel"},
            {"tests/PelkCore/Filesystem/FilesystemWatcherTest.cpp", 1, quietAfterLimit},
            {"tests/PelkCore/Platform/ConcurrencyTest.cpp", 7, pacedWork},
            {"tests/PelkCore/Platform/InotifyHubTest.cpp", 1, quietAfterLimit},
            {"tests/PelkCore/Platform/PartedWorkTest.cpp", 1, pacedWork},
            {"tests/PelkCore/Platform/SpawnedProcessTest.cpp", 1, polled},
            {"tests/PelkCore/Remotes/FTP/FTPServer.cpp", 1, polled},
            {"tests/PelkCore/Remotes/FTP/FTPServerTest.cpp", 1, polled},
            {"tests/PelkCore/Remotes/SFTP/SFTPServerTest.cpp", 1, "processes looked for through /proc while the main thread runs no event, as at a quit"},
            {"tests/PelkCore/Remotes/SFTP/SSHServer.cpp", 1, polled},
            {"tests/PelkCore/Remotes/SMB/SambaServer.cpp", 2, polled},
            {"tests/PelkCore/Remotes/WebDAV/ApacheDav.cpp", 1, polled},
            {"tests/PelkCore/Services/ServicesLifetimeTest.cpp", 1, pacedWork},
            {"tests/PelkCore/Sizes/SizesServiceTest.cpp", 2, pacedWork},
            {"tests/PelkCore/Terminal/TerminalGridReferenceTest.cpp", 1, polled},
            {"tests/PelkCore/Transfers/TransferCrashChild.cpp", 1, polled},
            {"tests/PelkCore/Transfers/TransferJournalTest.cpp", 1, polled},
            {"tests/PelkCore/Transfers/TransferQueueFileTest.cpp", 1, nothingToWaitFor},
            {"tests/PelkCore/Transfers/TransferQueueTest.cpp", 3, "a poll for the resolver's question; a cancelled or paused job given time to do what it must not (2)"},
            {"tests/PelkCore/Transfers/TransferTestSupport.h", 1, polled},
            {"tests/Support/SpawnedProcess.cpp", 1, polled},
            {"tests/Support/TempTree.cpp", 1, retried},
        };
        QHash<QString, int> found;
        for (const QString &word : {QStringLiteral("qWait"), QStringLiteral("msleep"), QStringLiteral("usleep"), QStringLiteral("sleep_for")}) {
            const QHash<QString, int> uses = usesOf(word, {QStringLiteral("tests")});
            for (auto it = uses.cbegin(); it != uses.cend(); ++it)
                found[it.key()] += it.value();
        }
        const QStringList faults = ::faults(found, allowed,
                                            QStringLiteral("wait for the event (QSignalSpy::wait, QTRY_*, QTest::qWaitFor), or list the pause with its reason"));
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QLatin1Char('\n'))));
    }
};

PELK_TEST_CLASS(SourceRulesTest)
#include "SourceRulesTest.moc"
