// pelk-bench launcher-query DB TEXT [SCOPE]: types TEXT into the launcher's engine one character
// at a time, against 50 recent folders, 200 favourites, 500 connections, 1,000 repositories,
// 1,000 applications and 50 clipboard texts, with file hits from the locate database DB below
// SCOPE (default "/"). For each keystroke it times rankCached() and the whole search() (which
// adds the file hits). Lines: per keystroke, then the summary; the last line is the slowest
// rankCached in milliseconds. Compare the file hits with: plocate -d DB -i -l 12 -- TEXT
#include "BenchRegistry.h"

#include "Models/Launcher/LauncherSearchEngine.h"

#include "Platform/BlockingWait.h"

#include <QElapsedTimer>

#include <cstdio>

using namespace Pelk;

namespace {

// The number follows the word, so different indices give different texts although the words repeat
// every 16: word(3) is "report3" and word(19) is "report19". The index must not be negative, as it
// picks the array element.
QString word(int i)
{
    static const char *const words[] = {"alpha", "beta", "notes", "report", "server", "backup", "photos", "music",
                                        "budget", "project", "invoice", "draft", "kernel", "docs", "cache", "work"};
    return QString::fromLatin1(words[i % 16]) + QString::number(i);
}

// Builds the same names and paths on each call, so runs can be compared; only the UUIDs differ.
// The odd factors (3, 5, 7, 11, 13) share no divisor with 16, so each of those lists still goes
// through all 16 words, but in another order and with other numbers.
LauncherSearchEngine::Inputs makeInputs()
{
    LauncherSearchEngine::Inputs inputs;
    for (int i = 0; i < 50; ++i)
        inputs.recents << QUrl::fromLocalFile(QStringLiteral("/home/u/%1/%2").arg(word(i + 3), word(i)));
    for (int i = 0; i < 200; ++i)
        inputs.favorites << Favorite{QUuid::createUuid(), word(i * 7), QStringLiteral("folder"),
                                     QUrl::fromLocalFile(QStringLiteral("/home/u/fav/%1").arg(word(i * 7)))};
    const QList<ConnectionKind> kinds = ConnectionKinds::allCases();
    // The kinds are dealt out in turn, and the SFTP host and user are filled in whatever the kind.
    // Name and host come from different indices: entry 1 is "report3 host" at "beta1.example.org".
    for (int i = 0; i < 500; ++i) {
        Connection connection;
        connection.id = QUuid::createUuid();
        connection.name = word(i * 3) + QStringLiteral(" host");
        connection.kind = kinds[i % kinds.size()];
        connection.sftpHost = word(i) + QStringLiteral(".example.org");
        connection.sftpUser = QStringLiteral("user");
        inputs.connections << connection;
    }
    for (int i = 0; i < 1000; ++i) {
        DiscoveredRepo repo = DiscoveredRepo::unread(QUrl::fromLocalFile(QStringLiteral("/home/u/code/%1").arg(word(i * 5))), false);
        repo.branch = QStringLiteral("main");
        inputs.repos << repo;
    }
    for (int i = 0; i < 1000; ++i)
        inputs.apps << LauncherSearchEngine::InstalledApp{word(i * 11) + QStringLiteral(" Viewer"), word(i) + QStringLiteral(".desktop")};
    for (int i = 0; i < 50; ++i)
        inputs.clipboardTexts << QStringLiteral("copied %1 text about %2\nsecond line").arg(word(i), word(i * 13));
    // Every second command, starting with the first, gets the true flag. Entry 3 is "Command
    // report3" with "photos6" as its second text.
    for (int i = 0; i < 30; ++i)
        inputs.commands << LauncherCommand{QUuid::createUuid(), QStringLiteral("Command ") + word(i), word(i * 2), QStringLiteral("gear"),
                                           i % 2 == 0, {}};
    return inputs;
}

int runLauncherQuery(const QStringList &arguments)
{
    if (arguments.size() < 2 || arguments.size() > 3)
        return PelkBench::usage();
    LauncherSearchEngine::FileSearch files;
    files.locateDatabase = arguments.at(0);
    files.scopes = {arguments.size() == 3 ? arguments.at(2) : QStringLiteral("/")};
    LauncherSearchEngine engine(files);
    QElapsedTimer clock;
    clock.start();
    // The clock is already running here, so the preparation time covers building the sample lists
    // as well as handing them to the engine.
    engine.setInputs(makeInputs());
    const double prepareMs = double(clock.nsecsElapsed()) / 1e6;

    const QString text = arguments.at(1);
    double rankMax = 0, rankSum = 0, searchMax = 0, searchSum = 0;
    // Starts at one character, so "doc" is asked as "d", "do" and "doc", and the empty query is
    // never timed.
    for (qsizetype n = 1; n <= text.size(); ++n) {
        const QString typed = text.left(n);
        clock.restart();
        const QList<LauncherResult> cached = engine.rankCached(typed);
        const double rankMs = double(clock.nsecsElapsed()) / 1e6;
        clock.restart();
        // Waiting here puts the whole search into the measured time and keeps one keystroke's
        // search from overlapping the next.
        const QList<LauncherResult> all = blockingWait(engine.search(typed));
        const double searchMs = double(clock.nsecsElapsed()) / 1e6;
        // Relies on search() returning the cached rows along with the file hits: 14 rows in all
        // with 9 cached count as 5 file rows.
        const qsizetype fileRows = all.size() - cached.size();
        std::printf("%-20s rankCached %7.3f ms (%lld rows)  search %7.1f ms (%lld file rows)\n", qPrintable(typed), rankMs,
                    static_cast<long long>(cached.size()), searchMs, static_cast<long long>(fileRows));
        rankMax = std::max(rankMax, rankMs);
        rankSum += rankMs;
        searchMax = std::max(searchMax, searchMs);
        searchSum += searchMs;
    }
    // An empty TEXT skips the loop; dividing by at least 1 then prints means of 0 instead of
    // dividing by zero.
    const double keys = double(std::max<qsizetype>(1, text.size()));
    std::printf("inputs prepared in %.2f ms; rankCached mean %.3f ms, max %.3f ms; search mean %.1f ms, max %.1f ms\n",
                prepareMs, rankSum / keys, rankMax, searchSum / keys, searchMax);
    std::printf("%.3f\n", rankMax);
    return 0;
}

} // namespace

PELK_BENCH_COMMAND(launcherQuery, "launcher-query", "DB TEXT [SCOPE]", runLauncherQuery)
