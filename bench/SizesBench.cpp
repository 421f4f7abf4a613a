#include "BenchRegistry.h"

#include "Sizes/SizesService.h"

#include <QElapsedTimer>
#include <QUrl>

#include <cstdio>

// pelk-bench sizes DIR: the size tree of DIR; the last line is "BYTES ITEMS". The time printed
// is the walk's; the tree is freed after it, as its user frees it (a few large blocks).
static int sizesBench(const QStringList &arguments)
{
    if (arguments.size() != 1) {
        std::fprintf(stderr, "usage: pelk-bench sizes DIR\n");
        return 2;
    }
    QElapsedTimer timer;
    timer.start();
    const Pelk::SizesTree tree = Pelk::SizesService::calculateSync(PelkBench::pathUrl(arguments.first()));
    std::fprintf(stderr, "%lld ms, peak RSS %lld MiB\n", qint64(timer.elapsed()),
                 PelkBench::peakResidentBytes() / (1024 * 1024));
    std::printf("%lld %lld\n", tree.root().totalBytes(), tree.root().itemCount());
    return 0;
}

PELK_BENCH_PLATFORM_COMMAND(sizes, "sizes", "DIR", sizesBench)
