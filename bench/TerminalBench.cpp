// pelk-bench terminal-cat FILE [--view]: a terminal session running bash on a pseudo-terminal
// cats FILE and then prints a marker; prints the seconds until the marker shows, the CPU time
// meanwhile of this process and of the shell with the cat it ran (comparable with what `time`
// gives for `script -qc 'cat FILE' /dev/null`) and, last, the
// longest stall of the main thread meanwhile (a 1 ms timer that should never wait long) and the
// most CPU time the main thread spent between two of its ticks (its own work, not the load's),
// after the same over 3 s of an idle event loop before (what the load alone gives). With
// --view the terminal panel shows the session (offscreen) and the marker counts once the
// panel's output view shows it.
// pelk-bench terminal-cat --make-mixed FILE [MB]: writes MB megabytes (100 unless given) of
// mixed text in lines of about 60 columns: one line in four CJK, one of emoji joined by ZWJ, with
// skin tones and variation selectors, one of letters with combining marks, one of words with
// both, each line a little different.
// pelk-bench terminal-cells OUT.png [FRAMES]: the output view as the panel styles it, over a
// screen fed with the mixed lines and the edge cases of cell drawing (tabs, a wide character in
// the last columns, a lone mark, right-to-left text, line drawing, stacked marks, scripts without
// a font, a row of emoji), a selection over several rows and the cursor on a wide character,
// saved as a picture: the same picture before and after a change to the drawing means the look
// is kept. With FRAMES it then draws the whole view that many times and prints the CPU time of a
// frame (mean and most).
// pelk-bench terminal-feed FILE [COLS]: the engine alone, without a pseudo-terminal: FILE fed
// into a 24-row screen (80 columns unless given) in the reader's 64 KiB pieces, on this thread;
// prints the CPU time and, last, a digest of every line the grid then holds, scrollback
// included (two builds that give the same digest left the same cells).
// pelk-bench terminal-scrollback N: N lines of 80 columns through such a session; prints,
// last, how much the resident memory grew (the scrollback's cap keeps it flat).
#include "BenchRegistry.h"
#include "StallMeter.h"

#include "Models/Terminal/TerminalSession.h"
#include "Platform/BlockingWait.h"
#include "Platform/ProcessStatLine.h"
#include "Terminal/TerminalScreen.h"
#include "Models/AppState/SheetState.h"
#include "Views/Terminal/ActiveSessionView.h"
#include "Views/Terminal/TerminalOutputView.h"
#include "Views/Terminal/TerminalPanel.h"
#include "Views/Terminal/TerminalStyle.h"
#include "Views/DesignSystem/PelkColor.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QMouseEvent>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <limits>
#include <malloc.h>
#include <memory>
#include <optional>
#include <unistd.h>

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
    if (waitForLine(session, QStringLiteral("READY"), 60000)) // bash starts slowly on a loaded machine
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

// The CPU time of the session's shell and of the commands it ran and waited for (cat): what
// `time script -qc 'cat FILE'` counts beside the reader's own.
double shellCpuSeconds(const TerminalSession &session)
{
    const std::optional<ProcessStatLine> stat = ProcessStatLine::read(session.shellPid());
    return stat ? double(stat->cpuTicks) / double(::sysconf(_SC_CLK_TCK)) : 0.0;
}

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

// The four kinds of line of the mixed sample, each about 60 columns wide: n varies the text.
QByteArray mixedLine(int kind, qint64 n)
{
    static const char32_t cjk[] = U"漢字仮名交じり文日本語中文한국어테스트終端機畫面輸出寬字元測試";
    static const char *const emoji[] = {"\U0001F469\u200D\U0001F4BB", "\U0001F468\u200D\U0001F469\u200D\U0001F467",
                                        "\U0001F3F3\uFE0F\u200D\U0001F308", "\u2764\uFE0F", "\U0001F44D\U0001F3FD",
                                        "\U0001F9D1\U0001F3FE\u200D\U0001F680", "\U0001F600", "\U0001F389"};
    static const char *const marked[] = {"e\u0301", "a\u0308", "o\u0302\u0323", "n\u0303", "u\u031B\u0300", "c\u0327"};
    const auto pick = [n](const auto &list, int i) { return QString::fromUtf8(list[(n + i) % std::size(list)]); };
    QString line;
    switch (kind) {
    case 0: // thirty wide characters
        for (int i = 0; i < 30; ++i)
            line += QString::fromUcs4(&cjk[(n + i * 7) % (std::size(cjk) - 1)], 1);
        break;
    case 1: // emoji joined by ZWJ, with skin tones and variation selectors, a space between
        for (int i = 0; i < 14; ++i)
            line += pick(emoji, i) + u' ';
        break;
    case 2: // letters with combining marks, a space between
        for (int i = 0; i < 30; ++i)
            line += pick(marked, i) + u' ';
        break;
    default: // words, each with an emoji and a marked letter
        for (int i = 0; i < 6; ++i)
            line += QStringLiteral("w%1").arg((n + i) % 10) + pick(marked, i) + pick(emoji, i) + QStringLiteral("  ");
    }
    return line.toUtf8() + '\n';
}

int makeMixed(const QStringList &arguments)
{
    bool ok = true;
    const qint64 megabytes = arguments.size() > 1 ? arguments[1].toLongLong(&ok) : 100;
    QFile file(arguments.value(0));
    if (arguments.isEmpty() || arguments.size() > 2 || !ok || megabytes < 1
        || !file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        std::fprintf(stderr, "usage: pelk-bench terminal-cat --make-mixed FILE [MB]\n");
        return 2;
    }
    QByteArray chunk;
    qint64 written = 0;
    for (qint64 n = 0; written < megabytes * 1'000'000; ++n) {
        chunk += mixedLine(int(n % 4), n);
        if (chunk.size() >= (1 << 20)) {
            if (file.write(chunk) != chunk.size())
                return 1;
            written += chunk.size();
            chunk.clear();
        }
    }
    std::printf("%lld bytes\n", written);
    return 0;
}

int runCat(const QStringList &arguments)
{
    if (arguments.value(0) == QLatin1String("--make-mixed"))
        return makeMixed(arguments.mid(1));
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
    const double ownBefore = PelkBench::cpuSeconds();
    const double shellBefore = shellCpuSeconds(*session);
    if (!runToTheEnd(*session, QStringLiteral("cat '%1'").arg(quoted)))
        return 1;
    if (shown && !shown->waitForLine(QStringLiteral("PELKDONE"), 60000)) {
        std::fprintf(stderr, "the view never showed the marker\n");
        return 1;
    }
    const double seconds = double(clock.nsecsElapsed()) / 1e9;
    const double own = PelkBench::cpuSeconds() - ownBefore;
    const double shell = shellCpuSeconds(*session) - shellBefore;
    std::printf("seconds %.3f%s\n", seconds, withView ? " (with the panel shown)" : "");
    std::printf("CPU seconds meanwhile %.2f: this process %.2f, the shell with what it ran %.2f\n", own + shell, own,
                shell);
    std::printf("idle main thread over %d ms before it: longest stall %lld ms, busy %.1f ms\n", idleMs, idleStall,
                idleBusy);
    std::printf("longest main-thread busy slice %.1f ms (CPU time without a turn of the event loop)\n",
                stalls.longestBusyMs());
    std::printf("longest main-thread stall %lld ms\n", stalls.longestMs());
    return 0;
}

double threadCpuMs()
{
    timespec now{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

// Presses at one cell and releases at another: a selection made with the mouse.
void dragAcross(TerminalOutputView &view, QPoint from, QPoint to)
{
    const QSizeF cell = view.cellSize();
    const auto at = [&](QPoint place) {
        return QPointF(TerminalOutputView::padding + place.x() * cell.width() + 1,
                       TerminalOutputView::padding + place.y() * cell.height() + 2);
    };
    QMouseEvent press(QEvent::MouseButtonPress, at(from), view.viewport()->mapToGlobal(at(from)), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(view.viewport(), &press);
    QMouseEvent move(QEvent::MouseMove, at(to), view.viewport()->mapToGlobal(at(to)), Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    QCoreApplication::sendEvent(view.viewport(), &move);
    QMouseEvent release(QEvent::MouseButtonRelease, at(to), view.viewport()->mapToGlobal(at(to)), Qt::LeftButton,
                        Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(view.viewport(), &release);
}

int runCells(const QStringList &arguments)
{
    bool counted = true;
    const int frames = arguments.size() == 2 ? arguments[1].toInt(&counted) : 0;
    if (arguments.isEmpty() || arguments.size() > 2 || !counted || frames < 0) {
        std::fprintf(stderr, "usage: pelk-bench terminal-cells OUT.png [FRAMES]\n");
        return 2;
    }
    auto screen = std::make_shared<TerminalScreen>(24, 80);
    QByteArray bytes;
    for (int n = 0; n < 12; ++n)
        bytes += mixedLine(n % 4, n).chopped(1) + "\r\n";
    bytes += "tab\tstops\tand\ta wide one in the last columns:";
    bytes += "\x1b[79G" + QString::fromUcs4(U"漢").toUtf8() + "\r\n";
    bytes += QString::fromUcs4(U"\u0301 a lone mark, then \u05E9\u05DC\u05D5\u05DD and \u0645\u0631\u062D\u0628\u0627, "
                               U"box \u250C\u2500\u2510 \u2502x\u2502 \u00BD\u00E9\u00DF\u0416\u03A9")
                 .toUtf8()
             + "\r\n";
    bytes += "line drawing \x1b(0lqqwqqk x n x mqqvqqj\x1b(B and back\r\n";
    bytes += QString::fromUcs4(U"emoji alone \U0001F600\U0001F680 flags \U0001F1EF\U0001F1F5 keycap 1\uFE0F\u20E3 "
                               U"fullwidth \uFF21\uFF22\uFF23 halfwidth \uFF76\uFF85")
                 .toUtf8();
    bytes += "\r\n";
    bytes += QString::fromUcs4(U"stacked a\u0301\u0302\u0303\u0304 e\u0323\u0324\u0325\u0326 o\u0489 "
                               U"Thai \u0E01\u0E34\u0E19\u0E02\u0E49\u0E32\u0E27 Devanagari \u0915\u094D\u0937\u093F "
                               U"\u0928\u092E\u0938\u094D\u0924\u0947")
                 .toUtf8();
    bytes += "\r\n";
    for (char32_t face = 0x1F600; face < 0x1F600 + 36; ++face)
        bytes += QString::fromUcs4(&face, 1).toUtf8();
    bytes += "\x1b[1;5H"; // the cursor on the first line's third wide character
    screen->feed(bytes);

    TerminalOutputView view;
    // Everything shaped in the first frame: on a busy machine the allowance would leave characters
    // for later frames, and the picture would depend on when it is taken.
    view.setShapingAllowance(std::numeric_limits<qint64>::max());
    view.setFont(TerminalStyle::body(view.font()));
    QPalette colours = view.palette();
    colours.setColor(QPalette::Base, TerminalStyle::grey(0.08));
    colours.setColor(QPalette::Text, PelkColor::withAlpha(TerminalStyle::green(), 0.9));
    view.setPalette(colours);
    view.resize(int(80 * view.cellSize().width()) + 60, 24 * int(view.cellSize().height()) + 2 * TerminalOutputView::padding);
    view.show();
    view.showScreen(screen, {});
    view.setCursorShown(true);
    dragAcross(view, {10, 1}, {30, 5});
    QEventLoop settle;
    QTimer::singleShot(500, &settle, &QEventLoop::quit);
    settle.exec();
    const QImage picture = view.grab().toImage();
    if (!picture.save(arguments[0])) {
        std::fprintf(stderr, "could not save %s\n", qPrintable(arguments[0]));
        return 1;
    }
    const QByteArray digest = QCryptographicHash::hash(
        QByteArrayView(picture.constBits(), picture.sizeInBytes()), QCryptographicHash::Sha256);
    std::printf("%dx%d %s\n", picture.width(), picture.height(), digest.toHex().left(16).constData());
    if (frames > 0) {
        double most = 0;
        const double start = threadCpuMs();
        for (int frame = 0; frame < frames; ++frame) {
            const double before = threadCpuMs();
            view.viewport()->repaint();
            most = std::max(most, threadCpuMs() - before);
        }
        std::printf("%d frames of the whole view: %.2f ms CPU a frame, most %.2f ms\n", frames,
                    (threadCpuMs() - start) / frames, most);
    }
    return 0;
}

int runFeed(const QStringList &arguments)
{
    bool ok = true;
    const int cols = arguments.size() == 2 ? arguments[1].toInt(&ok) : 80;
    QFile file(arguments.value(0));
    if (arguments.isEmpty() || arguments.size() > 2 || !ok || cols < 1 || !file.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "usage: pelk-bench terminal-feed FILE [COLS]\n");
        return 2;
    }
    const QByteArray bytes = file.readAll();
    TerminalScreen screen(24, cols);
    constexpr qsizetype piece = 64 * 1024; // what the shell's reader takes at once
    const double start = threadCpuMs();
    for (qsizetype at = 0; at < bytes.size(); at += piece)
        screen.feed(QByteArrayView(bytes).sliced(at, std::min(piece, bytes.size() - at)));
    const double ms = threadCpuMs() - start;
    QCryptographicHash digest(QCryptographicHash::Sha256);
    const TerminalScreen::Reading reading = screen.read();
    const TerminalScreen::Range range = reading.range();
    for (const TerminalScreen::Line &line : reading.lines(range.first, range.end))
        digest.addData(QByteArray(line.text.toUtf8() + "\n"));
    std::printf("%.1f MB in %.0f ms CPU: %.1f MB/s\n", double(bytes.size()) / 1e6, ms, double(bytes.size()) / 1e3 / ms);
    std::printf("lines %lld digest %s\n", range.end - range.first, digest.result().toHex().left(16).constData());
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
PELK_BENCH_WIDGETS_COMMAND(terminalCat, "terminal-cat", "FILE [--view] | --make-mixed FILE [MB]", runCat)
PELK_BENCH_WIDGETS_COMMAND(terminalCells, "terminal-cells", "OUT.png [FRAMES]", runCells)
PELK_BENCH_COMMAND(terminalFeed, "terminal-feed", "FILE [COLS]", runFeed)
PELK_BENCH_COMMAND(terminalScrollback, "terminal-scrollback", "N", runScrollback)
