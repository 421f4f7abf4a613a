// pelk-bench leave-memory EMPTY BIG: shows EMPTY in a file list offscreen (a pane's list, with
// the window's services and listing cache), then goes to BIG, then back to EMPTY, as a user
// does, and prints the resident memory on EMPTY before, on BIG once it is shown and settled, and
// on EMPTY after; each figure is taken once the process has settled (two seconds with no
// listing). The last line is "BEFORE_MIB IN_MIB AFTER_MIB".
#include "BenchRegistry.h"
#include "ShownList.h"

#include <QFileInfo>

#include <cstdio>

using namespace Pelk;

namespace {

constexpr int kSettleMs = 2000;

double residentMiB()
{
    return double(PelkBench::currentResidentBytes()) / 1048576.0;
}

int runLeaveMemory(const QStringList &arguments)
{
    if (arguments.size() != 2 || !QFileInfo(arguments.at(0)).isDir() || !QFileInfo(arguments.at(1)).isDir()) {
        std::fprintf(stderr, "usage: pelk-bench leave-memory EMPTY BIG\n");
        return 2;
    }
    PelkBench::ShownList shown(arguments.at(0));
    double figures[3] = {};
    const QString steps[3] = {arguments.at(0), arguments.at(1), arguments.at(0)};
    for (int step = 0; step < 3; ++step) {
        const int loadsBefore = shown.loads();
        if (step > 0)
            shown.navigate(steps[step]);
        if (!shown.waitLoaded(loadsBefore, 600000)) {
            std::fprintf(stderr, "%s did not finish loading\n", qUtf8Printable(steps[step]));
            return 1;
        }
        PelkBench::ShownList::spin(kSettleMs);
        figures[step] = residentMiB();
        std::printf("%s: %lld entries shown, resident %.1f MiB, peak %.1f MiB\n", qUtf8Printable(steps[step]),
                    qint64(shown.model()->entryCount()), figures[step], double(PelkBench::peakResidentBytes()) / 1048576.0);
    }
    std::printf("after less before: %.1f MiB\n", figures[2] - figures[0]);
    std::printf("%.1f %.1f %.1f\n", figures[0], figures[1], figures[2]);
    std::fflush(stdout);
    return 0;
}

} // namespace

PELK_BENCH_WIDGETS_COMMAND(leaveMemory, "leave-memory", "EMPTY BIG", runLeaveMemory)
