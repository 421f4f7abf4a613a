// pelk-bench terminal-cat FILE [--view]: a terminal session running bash on a pseudo-terminal
// cats FILE and then prints a marker; prints the seconds until the marker shows and, last, the
// longest stall of the main thread meanwhile (a 1 ms timer that should never wait long) and the
// most CPU time the main thread spent between two of its ticks (its own work, not the load's),
// after the same over 3 s of an idle event loop before (what the load alone gives). With
// --view the terminal panel shows the session (offscreen) and the marker counts once the
// panel's output view shows it.
// pelk-bench terminal-scrollback N: N lines of 80 columns through such a session; prints,
// last, how much the resident memory grew (the scrollback's cap keeps it flat).
#include "BenchRegistry.h"
#include "StallMeter.h"

#include "Models/Terminal/TerminalSession.h"
#include "Platform/BlockingWait.h"
#include "Terminal/TerminalScreen.h"
#include "Models/AppState/SheetState.h"
#include "Views/Terminal/ActiveSessionView.h"
#include "Views/Terminal/TerminalOutputView.h"
#include "Views/Terminal/TerminalPanel.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <malloc.h>
#include <memory>
#include <optional>

using namespace Pelk;

namespace {

// The last lines the session shows (the marker is printed last: only the end needs looking
// at, read as the view reads it, without making the whole text), or nothing while output is
// being fed into the screen: the main thread never waits for the reader, here as in the view.
std::optional<QString> endOfOutput(const TerminalSession &session)
{
    if (!session.showsScreen())
        return session.textAfterScreen();
    const std::optional<TerminalScreen::Reading> reading = session.screen()->tryRead();
    if (!reading)
        return std::nullopt;
    const TerminalScreen::Range range = reading->range();
    QString text;
    for (const TerminalScreen::Line &line : reading->lines(std::max(range.first, range.end - 8), range.end))
        text += u'\n' + line.text;
    return text + session.textAfterScreen();
}

// Runs the event loop until the session's output shows `marker` at the start of a line: looked
// at on every frame and every 5 ms (a frame may come while the screen is being fed).
bool waitForLine(TerminalSession &session, const QString &marker, int limitMs)
{
    const QString line = u'\n' + marker;
    bool seen = false;
    const auto shows = [&] { return seen = seen || endOfOutput(session).value_or(QString()).contains(line); };
    if (shows())
        return true;
    QEventLoop loop;
    QObject::connect(&session, &TerminalSession::outputChanged, &loop, [&] {
        if (shows())
            loop.quit();
    });
    QTimer look;
    QObject::connect(&look, &QTimer::timeout, &loop, [&] {
        if (shows())
            loop.quit();
    });
    look.start(5);
    QTimer::singleShot(limitMs, &loop, &QEventLoop::quit);
    loop.exec();
    return seen;
}

// A session in a private cache (its history goes there) with bash as the shell, ready.
bool startSession(TerminalSession &session, const QTemporaryDir &folder)
{
    qputenv("XDG_CACHE_HOME", QFile::encodeName(folder.path()));
    qputenv("SHELL", "/bin/bash");
    session.start(QUrl::fromLocalFile(folder.path()));
    blockingWait(session.run(QStringLiteral("echo RE\"\"ADY")));
    if (waitForLine(session, QStringLiteral("READY"), 20000))
        return true;
    std::fprintf(stderr, "the shell did not start\n");
    return false;
}

// Runs command, then a marker, and waits until the marker shows.
bool runToTheEnd(TerminalSession &session, const QString &command)
{
    blockingWait(session.run(command + QStringLiteral("; echo PELK\"\"DONE")));
    if (waitForLine(session, QStringLiteral("PELKDONE"), 600000))
        return true;
    std::fprintf(stderr, "the marker never showed\n");
    return false;
}

using PelkBench::StallMeter;

// How long the idle event loop is watched for the machine's own stalls.
constexpr int idleMs = 3000;

// The terminal panel over the session alone, shown offscreen at a common size.
struct ShownPanel
{
    SheetState sheets;
    std::unique_ptr<TerminalPanel> panel;

    ShownPanel(const QSharedPointer<TerminalSession> &session, const QUrl &folder)
    {
        sheets.setTerminalTabs({session});
        sheets.setActiveTerminalID(session->id());
        panel = std::make_unique<TerminalPanel>(sheets, [folder] { return folder; }, [] {});
        panel->resize(1000, 500);
        panel->show();
    }
    ~ShownPanel() { panel.reset(); }

    // Runs the event loop until the output view shows line at the start of a line.
    bool waitForLine(const QString &marker, int limitMs)
    {
        const QString line = u'\n' + marker;
        QElapsedTimer waited;
        waited.start();
        while (waited.elapsed() < limitMs) {
            const TerminalOutputView *view = panel->sessionView()->outputView();
            if (QString(u'\n' + view->endText(8)).contains(line))
                return true;
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
        }
        return false;
    }
};

int runCat(const QStringList &arguments)
{
    QStringList rest = arguments;
    const bool withView = rest.removeAll(QStringLiteral("--view")) > 0;
    if (rest.size() != 1 || !QFileInfo(rest.first()).isFile()) {
        std::fprintf(stderr, "usage: pelk-bench terminal-cat FILE [--view]\n");
        return 2;
    }
    QTemporaryDir folder;
    QSharedPointer<TerminalSession> session(new TerminalSession);
    if (!startSession(*session, folder))
        return 1;
    std::unique_ptr<ShownPanel> shown;
    if (withView)
        shown = std::make_unique<ShownPanel>(session, QUrl::fromLocalFile(folder.path()));
    const QString path = QFileInfo(rest.first()).absoluteFilePath();
    QString quoted = path;
    quoted.replace(u'\'', QLatin1String("'\\''"));
    // The machine's own share first: the same meter over an event loop with nothing to do.
    QEventLoop settle; // the panel's first paint is not the machine's
    QTimer::singleShot(1000, &settle, &QEventLoop::quit);
    settle.exec();
    StallMeter stalls;
    QEventLoop idle;
    QTimer::singleShot(idleMs, &idle, &QEventLoop::quit);
    idle.exec();
    const qint64 idleStall = stalls.longestMs();
    const double idleBusy = stalls.longestBusyMs();
    stalls.reset();
    QElapsedTimer clock;
    clock.start();
    if (!runToTheEnd(*session, QStringLiteral("cat '%1'").arg(quoted)))
        return 1;
    if (shown && !shown->waitForLine(QStringLiteral("PELKDONE"), 60000)) {
        std::fprintf(stderr, "the view never showed the marker\n");
        return 1;
    }
    const double seconds = double(clock.nsecsElapsed()) / 1e9;
    std::printf("seconds %.3f%s\n", seconds, withView ? " (with the panel shown)" : "");
    std::printf("idle main thread over %d ms before it: longest stall %lld ms, busy %.1f ms\n", idleMs, idleStall,
                idleBusy);
    std::printf("longest main-thread busy slice %.1f ms (CPU time without a turn of the event loop)\n",
                stalls.longestBusyMs());
    std::printf("longest main-thread stall %lld ms\n", stalls.longestMs());
    return 0;
}

int runScrollback(const QStringList &arguments)
{
    bool ok = false;
    const qint64 lines = arguments.value(0).toLongLong(&ok);
    if (arguments.size() != 1 || !ok || lines < 1) {
        std::fprintf(stderr, "usage: pelk-bench terminal-scrollback N\n");
        return 2;
    }
    QTemporaryDir folder;
    TerminalSession session;
    if (!startSession(session, folder))
        return 1;
    ::malloc_trim(0);
    const qint64 before = PelkBench::currentResidentBytes();
    if (!runToTheEnd(session, QStringLiteral("yes %1 | head -n %2").arg(QString(80, u'x')).arg(lines)))
        return 1;
    ::malloc_trim(0);
    const qint64 after = PelkBench::currentResidentBytes();
    std::printf("resident before %.1f MiB, after %.1f MiB\n", double(before) / 1048576.0, double(after) / 1048576.0);
    std::printf("resident growth %.2f MiB\n", double(after - before) / 1048576.0);
    return 0;
}

} // namespace

// Widgets for --view; the engine alone runs the same with or without them.
PELK_BENCH_WIDGETS_COMMAND(terminalCat, "terminal-cat", "FILE [--view]", runCat)
PELK_BENCH_COMMAND(terminalScrollback, "terminal-scrollback", "N", runScrollback)
