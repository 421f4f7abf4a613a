/*
 * Times one git status call on a repository, waiting for it to finish. The time goes to stderr and
 * the entry count to stdout, so a script can read the count alone.
 */
#include "BenchRegistry.h"

#include "Git/GitService.h"
#include "Platform/BlockingWait.h"

#include <QElapsedTimer>
#include <QUrl>

#include <cstdio>

namespace {

// One status listing through the service, as the status cache runs it; the entry count last.
int gitStatus(const QStringList &arguments)
{
    // Exit code 2 means wrong usage, 1 a failure reported by the service.
    if (arguments.size() != 1) {
        std::fprintf(stderr, "usage: pelk-bench git-status REPO\n");
        return 2;
    }
    const QUrl repo = PelkBench::pathUrl(arguments.at(0));
    QElapsedTimer timer;
    timer.start();
    try {
        const auto entries = Pelk::blockingWait(Pelk::GitService::shared().status(repo));
        std::fprintf(stderr, "status: %lld ms\n", static_cast<long long>(timer.elapsed()));
        std::printf("%lld\n", static_cast<long long>(entries.size()));
    } catch (const Pelk::PelkError &error) {
        std::fprintf(stderr, "%s\n", qPrintable(error.message()));
        return 1;
    }
    return 0;
}

} // namespace

PELK_BENCH_COMMAND(gitStatus, "git-status", "REPO", gitStatus)
