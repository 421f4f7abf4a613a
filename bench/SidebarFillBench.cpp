// pelk-bench-app sidebar-fill HOSTS PROFILES [ROUNDS]: the window's sidebar filled with what
// discovery found in a home folder of its own: ~/.ssh/config with HOSTS host blocks (one alias
// in ten with a second alias, as ssh-discovery makes them) and ~/.aws/credentials with
// PROFILES profiles. The first round is the window's start; each further round (default 3 in
// all) saves both files again, which discovery reads anew. For each round it prints the
// milliseconds from the end of each discovery to its rows in the sidebar's list (the slower
// group) and to the next frame of the window painted after them, the longest wait of the main
// thread's event loop meanwhile (a timer of 1 ms: a frozen frame shows here) and the most CPU
// time the main thread spent without returning to it. The last line is the medians:
// "ROWS_MS FRAME_MS STALL_MS BUSY_MS". Runs on the display it is given (xcb under Xvfb), else
// offscreen.
#include "BenchRegistry.h"
#include "PaintClock.h"
#include "StallMeter.h"

#include "AppServices.h"
#include "Models/Connections/Discovery/AWSProfileDiscovery.h"
#include "Models/Connections/Discovery/SSHConfigDiscovery.h"
#include "Views/MainWindow.h"
#include "Views/Shell/ApplicationShell.h"
#include "Views/Sidebar/SidebarList.h"
#include "Views/Sidebar/SidebarRemotesSection.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QStandardItemModel>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>

using namespace Pelk;

namespace {

QByteArray sshConfig(int count, int round)
{
    QByteArray text = "# round " + QByteArray::number(round) + "\n";
    for (int i = 0; i < count; ++i) {
        const QByteArray n = QByteArray::number(i);
        text += "Host host" + n + (i % 10 == 0 ? " alias" + n : QByteArray()) + "\n  HostName 10." + QByteArray::number(i / 65536 % 256)
            + '.' + QByteArray::number(i / 256 % 256) + '.' + QByteArray::number(i % 256) + "\n  User user" + n + "\n  Port "
            + QByteArray::number(2000 + (i + round) % 60000) + "\n";
    }
    return text;
}

QByteArray awsCredentials(int count, int round)
{
    QByteArray text;
    for (int i = 0; i < count; ++i) {
        const QByteArray n = QByteArray::number(i);
        text += "[profile-" + n + "]\naws_access_key_id = AKIA" + n + "\naws_secret_access_key = S" + n
            + "\nregion = eu-west-" + QByteArray::number(1 + (i + round) % 3) + "\n";
    }
    return text;
}

bool writeFile(const QString &path, const QByteArray &text)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(text) == text.size();
}

// Notes the end of the first frame the window paints after it is armed.
class FrameClock : public QObject
{
public:
    explicit FrameClock(QWidget *window) { window->installEventFilter(this); }
    std::function<void()> then;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::UpdateRequest && then) {
            // Runs once this frame is painted.
            QTimer::singleShot(0, this, std::exchange(then, {}));
        }
        return false;
    }
};

struct Round
{
    double rowsMs = -1;
    double frameMs = -1;
    double stallMs = 0;
    double busyMs = 0;
};

// When a group's discovery ended and when its list took the rows it found.
struct Fill
{
    qint64 discoveredNs = -1;
    qint64 filledNs = -1;
    bool done() const { return discoveredNs >= 0 && filledNs >= discoveredNs; }
    double ms() const { return double(filledNs - discoveredNs) / 1e6; }
};

// One round: from the end of each discovery to its rows in the list (the slower of the two
// groups), then to the next frame the window paints.
std::optional<Round> measureRound(QWidget *window, SidebarRemotesSection *section, int hosts, int profiles,
                                  const std::function<void()> &start)
{
    SSHConfigDiscovery &ssh = AppServices::current().sshHosts();
    AWSProfileDiscovery &aws = AppServices::current().awsProfiles();
    QElapsedTimer clock;
    Fill sshFill;
    Fill awsFill;
    QList<QMetaObject::Connection> connections{
        QObject::connect(&ssh, &SSHConfigDiscovery::hostsChanged, [&] { sshFill.discoveredNs = clock.nsecsElapsed(); }),
        QObject::connect(&aws, &AWSProfileDiscovery::profilesChanged, [&] { awsFill.discoveredNs = clock.nsecsElapsed(); }),
        QObject::connect(section->sshList()->rows(), &QAbstractItemModel::rowsInserted,
                         [&] {
                             if (section->sshList()->rowCount() == hosts + (hosts + 9) / 10)
                                 sshFill.filledNs = clock.nsecsElapsed();
                         }),
        QObject::connect(section->awsList()->rows(), &QAbstractItemModel::rowsInserted, [&] {
            if (section->awsList()->rowCount() == profiles)
                awsFill.filledNs = clock.nsecsElapsed();
        })};
    FrameClock frames(window);
    PelkBench::StallMeter meter;
    Round round;
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        // A group with nothing to show is done from the start.
        const bool sshDone = hosts == 0 || sshFill.done();
        const bool awsDone = profiles == 0 || awsFill.done();
        if (round.rowsMs >= 0 || !sshDone || !awsDone)
            return;
        const Fill &later = profiles == 0 || (hosts > 0 && sshFill.filledNs > awsFill.filledNs) ? sshFill : awsFill;
        round.rowsMs = std::max(hosts > 0 ? sshFill.ms() : 0.0, profiles > 0 ? awsFill.ms() : 0.0);
        const qint64 fromNs = later.discoveredNs;
        frames.then = [&, fromNs] {
            round.frameMs = double(clock.nsecsElapsed() - fromNs) / 1e6;
            loop.quit();
        };
        window->update();
    });
    poll.start(1);
    QTimer::singleShot(120000, &loop, &QEventLoop::quit);
    clock.start();
    meter.reset();
    start();
    loop.exec();
    for (const QMetaObject::Connection &connection : std::as_const(connections))
        QObject::disconnect(connection);
    round.stallMs = double(meter.longestMs());
    round.busyMs = meter.longestBusyMs();
    if (round.frameMs < 0)
        return std::nullopt;
    return round;
}

int runSidebarFill(const QStringList &arguments)
{
    bool hostsOk = false;
    bool profilesOk = false;
    const int hosts = arguments.value(0).toInt(&hostsOk);
    const int profiles = arguments.value(1).toInt(&profilesOk);
    const int rounds = arguments.size() > 2 ? std::max(1, arguments.at(2).toInt()) : 3;
    if (!hostsOk || !profilesOk || hosts < 0 || profiles < 0)
        return PelkBench::usage("sidebar-fill HOSTS PROFILES [ROUNDS]");
    // A home of its own, set before any store reads it.
    QTemporaryDir home;
    for (const char *name : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"})
        qputenv(name, QFile::encodeName(home.path() + (qstrcmp(name, "HOME") == 0 ? QString() : QLatin1Char('/') + QLatin1String(name))));
    qputenv("PELK_NO_FIRST_RUN_SHEETS", "1");
    const QString config = home.filePath(QStringLiteral(".ssh/config"));
    const QString credentials = home.filePath(QStringLiteral(".aws/credentials"));
    if (!writeFile(config, sshConfig(hosts, 0)) || !writeFile(credentials, awsCredentials(profiles, 0)))
        return 1;

    ApplicationShell shell;
    MainWindow *window = nullptr;
    SidebarRemotesSection *section = nullptr;
    std::vector<Round> results;
    for (int index = 0; index < rounds; ++index) {
        const std::function<void()> start = index == 0 ? std::function<void()>([&] {
            window = shell.openMainWindow();
            window->resize(1400, 900);
            window->show();
            section = window->findChild<SidebarRemotesSection *>();
        })
                                                       : std::function<void()>([&, index] {
                                                             writeFile(config, sshConfig(hosts, index));
                                                             writeFile(credentials, awsCredentials(profiles, index));
                                                         });
        // The window and its sidebar are made by the first round's start.
        if (index == 0) {
            start();
            if (!section)
                return 1;
        }
        const std::optional<Round> round = measureRound(window, section, hosts, profiles, index == 0 ? [] {} : start);
        if (!round) {
            std::fprintf(stderr, "round %d: the sidebar was not filled\n", index + 1);
            return 1;
        }
        std::printf("round %d: %d hosts, %d profiles: rows after %.1f ms, frame after %.1f ms; longest stall %.1f ms, "
                    "longest busy slice %.1f ms\n",
                    index + 1, section->sshList()->rowCount(), section->awsList()->rowCount(), round->rowsMs, round->frameMs,
                    round->stallMs, round->busyMs);
        std::fflush(stdout);
        results.push_back(*round);
    }
    QList<double> rows, frame, stall, busy;
    for (const Round &round : results) {
        rows << round.rowsMs;
        frame << round.frameMs;
        stall << round.stallMs;
        busy << round.busyMs;
    }
    std::printf("%.1f %.1f %.1f %.1f\n", PelkBench::median(rows), PelkBench::median(frame), PelkBench::median(stall),
                PelkBench::median(busy));
    window->close();
    return 0;
}

} // namespace

PELK_BENCH_WIDGETS_COMMAND(sidebarFill, "sidebar-fill", "HOSTS PROFILES [ROUNDS]: the sidebar filled with discovered places",
                           runSidebarFill)
