// History and blame benchmarks.
//   make-history-repo DIR  makes a repository of 10,000 commits with git fast-import: every
//                          tenth commit changes ten lines of "blame.txt" (10,000 lines, so each
//                          line was last changed by one of 1,000 commits), the others change
//                          "notes.txt". Prints the path of blame.txt.
//   git-log REPO N [RUNS]  lists the newest N commits through the git service, parsed, as the
//                          history sheet does, RUNS times (1) in one process (one listing
//                          first, not timed, as the application has read the repository's
//                          configuration before); prints the median time, the CPU time per
//                          run (the process's and git's) and the count last. Compare with
//                          `git log --pretty=format:%H%x1F%an%x1F%aI%x1F%s%x1F%b%x1E -n N`.
//   history-sheet REPO N [RUNS]
//                          loads the history sheet of REPO with the newest N commits (25 to
//                          1,000 by 50 from 200) RUNS times (5) after one load not timed, each
//                          from load() to its rows set: the log, the repository named beside
//                          it; prints the median, the CPU per run, and the count last.
//   blame REPO FILE [--per-commit]
//                          blames FILE through the git service and looks up the subjects of
//                          its commits in one run, as the blame sheet does (with --per-commit:
//                          one run per commit instead); prints the subject count, then the
//                          row count last. Compare with `git blame --porcelain FILE`.
#include "BenchRegistry.h"

#include "Git/GitService.h"
#include "Views/Git/HistoryView.h"
#include "Platform/BlockingWait.h"
#include "Platform/ProcessRunner.h"

#include <QDir>
#include <QElapsedTimer>
#include <QSet>

#include <algorithm>
#include <cstdio>

#include <sys/resource.h>

using namespace Pelk;

namespace {

constexpr int commitCount = 10000;
constexpr int blameLines = 10000;
constexpr int blameCommits = 1000;

QByteArray blameText(int changedThrough)
{
    // Lines of the first `changedThrough` blocks of ten carry the commit that changed them.
    QByteArray text;
    text.reserve(blameLines * 16);
    for (int line = 0; line < blameLines; ++line) {
        const int block = line / 10;
        text += "line " + QByteArray::number(line) + (block < changedThrough ? " v" + QByteArray::number(block) : QByteArray(" v-")) + '\n';
    }
    return text;
}

void addData(QByteArray &stream, const QByteArray &data)
{
    stream += "data " + QByteArray::number(data.size()) + '\n' + data + '\n';
}

QByteArray fastImportStream()
{
    QByteArray stream;
    int blameVersion = 0;
    for (int commit = 0; commit < commitCount; ++commit) {
        const bool changesBlame = commit % (commitCount / blameCommits) == 0;
        const qint64 when = 1700000000 + commit * 60;
        const QByteArray author = commit % 3 == 0 ? "Ada Lovelace <ada@example.invalid>" : "Grace Hopper <grace@example.invalid>";
        stream += "commit refs/heads/main\n";
        stream += "author " + author + ' ' + QByteArray::number(when) + " +0000\n";
        stream += "committer " + author + ' ' + QByteArray::number(when) + " +0000\n";
        addData(stream, "Change " + QByteArray::number(commit) + (changesBlame ? " of the blamed file" : " of the notes")
                            + "\n\nBody of commit " + QByteArray::number(commit) + ".\n");
        if (commit == 0 || changesBlame) {
            stream += "M 100644 inline blame.txt\n";
            addData(stream, blameText(changesBlame ? ++blameVersion : 0));
        }
        stream += "M 100644 inline notes.txt\n";
        addData(stream, "note " + QByteArray::number(commit) + '\n');
    }
    return stream;
}

void runGit(const QString &folder, const QStringList &arguments, const QByteArray &input = {})
{
    ProcessRequest request;
    request.program = QStringLiteral("git");
    request.arguments = arguments;
    request.workingDirectory = folder;
    request.standardInput = input;
    request.timeoutMs = 0;
    request.outputLimit = qint64(64) << 20;
    const ProcessResult result = ProcessRunner::runSync(request);
    if (!result.succeeded())
        throw PelkError(QStringLiteral("git ") + arguments.join(QLatin1Char(' ')) + QStringLiteral(" failed: ") + result.errorText());
}

int makeHistoryRepo(const QStringList &arguments)
{
    if (arguments.size() != 1) {
        std::fprintf(stderr, "usage: pelk-bench make-history-repo DIR\n");
        return 2;
    }
    const QString folder = QDir(arguments.at(0)).absolutePath();
    try {
        QDir().mkpath(folder);
        runGit(folder, {QStringLiteral("init"), QStringLiteral("-q"), QStringLiteral("-b"), QStringLiteral("main")});
        runGit(folder, {QStringLiteral("fast-import"), QStringLiteral("--quiet")}, fastImportStream());
        runGit(folder, {QStringLiteral("reset"), QStringLiteral("-q"), QStringLiteral("--hard"), QStringLiteral("main")});
    } catch (const PelkError &error) {
        std::fprintf(stderr, "%s\n", qPrintable(error.message()));
        return 1;
    }
    std::printf("%s\n", qPrintable(folder + QStringLiteral("/blame.txt")));
    return 0;
}

// CPU seconds used so far by this process and by its reaped children.
double cpuSeconds(int who)
{
    rusage usage {};
    getrusage(who, &usage);
    return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

double medianOf(QList<double> values)
{
    std::sort(values.begin(), values.end());
    return values.isEmpty() ? 0 : values.at(values.size() / 2);
}

int gitLog(const QStringList &arguments)
{
    if (arguments.size() < 2) {
        std::fprintf(stderr, "usage: pelk-bench git-log REPO N [RUNS]\n");
        return 2;
    }
    const QUrl repo = QUrl::fromLocalFile(QDir(arguments.at(0)).absolutePath());
    const int limit = arguments.at(1).toInt();
    const int runs = std::max(1, arguments.value(2, QStringLiteral("1")).toInt());
    QList<double> times;
    qsizetype count = 0;
    double ownCpu = 0;
    double gitCpu = 0;
    try {
        blockingWait(GitService::shared().log(std::nullopt, repo, limit));
        ownCpu = -cpuSeconds(RUSAGE_SELF);
        gitCpu = -cpuSeconds(RUSAGE_CHILDREN);
        for (int run = 0; run < runs; ++run) {
            QElapsedTimer timer;
            timer.start();
            count = blockingWait(GitService::shared().log(std::nullopt, repo, limit)).size();
            times << timer.nsecsElapsed() / 1e6;
        }
        ownCpu += cpuSeconds(RUSAGE_SELF);
        gitCpu += cpuSeconds(RUSAGE_CHILDREN);
    } catch (const PelkError &error) {
        std::fprintf(stderr, "%s\n", qPrintable(error.message()));
        return 1;
    }
    std::fprintf(stderr, "log: median %.1f ms of %d runs in this process; CPU per run %.1f ms (git %.1f ms, Pelk %.1f ms)\n",
                 medianOf(times), runs, (ownCpu + gitCpu) * 1000 / runs, gitCpu * 1000 / runs, ownCpu * 1000 / runs);
    std::printf("%lld\n", static_cast<long long>(count));
    return 0;
}

int historySheet(const QStringList &arguments)
{
    if (arguments.size() < 2) {
        std::fprintf(stderr, "usage: pelk-bench history-sheet REPO N [RUNS]\n");
        return 2;
    }
    const QUrl repo = QUrl::fromLocalFile(QDir(arguments.at(0)).absolutePath());
    const int limit = arguments.at(1).toInt();
    const int runs = std::max(1, arguments.value(2, QStringLiteral("5")).toInt());
    HistoryView sheet(repo);
    sheet.stepLimit((limit - sheet.limit()) / HistoryView::limitStep);
    blockingWait(sheet.load());
    if (sheet.error()) {
        std::fprintf(stderr, "%s\n", qPrintable(*sheet.error()));
        return 1;
    }
    QList<double> times;
    const double ownCpu = cpuSeconds(RUSAGE_SELF);
    const double gitCpu = cpuSeconds(RUSAGE_CHILDREN);
    for (int run = 0; run < runs; ++run) {
        QElapsedTimer timer;
        timer.start();
        blockingWait(sheet.load());
        times << timer.nsecsElapsed() / 1e6;
    }
    const double own = cpuSeconds(RUSAGE_SELF) - ownCpu;
    const double git = cpuSeconds(RUSAGE_CHILDREN) - gitCpu;
    std::fprintf(stderr, "history sheet of %d: median %.1f ms of %d runs; CPU per run %.1f ms (git %.1f ms, Pelk %.1f ms)\n", sheet.limit(),
                 medianOf(times), runs, (own + git) * 1000 / runs, git * 1000 / runs, own * 1000 / runs);
    std::printf("%lld\n", static_cast<long long>(sheet.commits().size()));
    return 0;
}

int blame(const QStringList &arguments)
{
    if (arguments.size() < 2) {
        std::fprintf(stderr, "usage: pelk-bench blame REPO FILE [--per-commit]\n");
        return 2;
    }
    const QUrl repo = QUrl::fromLocalFile(QDir(arguments.at(0)).absolutePath());
    const QUrl file = QUrl::fromLocalFile(QFileInfo(arguments.at(1)).absoluteFilePath());
    const bool perCommit = arguments.contains(QLatin1String("--per-commit"));
    QElapsedTimer timer;
    timer.start();
    try {
        GitService &git = GitService::shared();
        const QList<BlameLine> lines = blockingWait(git.blame(file, repo));
        const qint64 blamed = timer.elapsed();
        QStringList shas;
        QSet<QString> seen;
        for (const BlameLine &line : lines) {
            if (!seen.contains(line.sha)) {
                seen.insert(line.sha);
                shas << line.sha;
            }
        }
        qsizetype subjects = 0;
        if (perCommit) {
            for (const QString &sha : std::as_const(shas)) {
                try {
                    const QString subject = blockingWait(git.runRaw({QStringLiteral("log"), QStringLiteral("-n"), QStringLiteral("1"),
                                                                     QStringLiteral("--format=%s"), sha}, repo));
                    subjects += subject.isEmpty() ? 0 : 1;
                } catch (const GitError &) {
                }
            }
        } else {
            subjects = blockingWait(git.commitSubjects(shas, repo)).size();
        }
        std::fprintf(stderr, "blame: %lld ms, subjects of %lld commits: %lld ms\n", static_cast<long long>(blamed),
                     static_cast<long long>(shas.size()), static_cast<long long>(timer.elapsed() - blamed));
        std::printf("%lld\n%lld\n", static_cast<long long>(subjects), static_cast<long long>(lines.size()));
    } catch (const PelkError &error) {
        std::fprintf(stderr, "%s\n", qPrintable(error.message()));
        return 1;
    }
    return 0;
}

} // namespace

PELK_BENCH_COMMAND(makeHistoryRepo, "make-history-repo", "DIR", makeHistoryRepo)
PELK_BENCH_COMMAND(gitLog, "git-log", "REPO N [RUNS]", gitLog)
PELK_BENCH_WIDGETS_COMMAND(historySheet, "history-sheet", "REPO N [RUNS]", historySheet)
PELK_BENCH_COMMAND(blame, "blame", "REPO FILE [--per-commit]", blame)
