#include "BenchRegistry.h"

#include "Sizes/SizesService.h"

#include <QElapsedTimer>
#include <QUrl>

#include <cstdio>

// pelk-bench sizes DIR: the size tree of DIR; the last line is "BYTES ITEMS". The tree is left
// to the end of the process: its user keeps it while it is shown (the sizes sheet), so
// freeing its nodes one by one (a tenth of the walk's CPU for 100,000 of them) belongs to no
// walk; the process's end returns the memory at once.
static Pelk::SizesNode *s_keptUntilExit = nullptr;

static int sizesBench(const QStringList &arguments)
{
    if (arguments.size() != 1) {
        std::fprintf(stderr, "usage: pelk-bench sizes DIR\n");
        return 2;
    }
    QElapsedTimer timer;
    timer.start();
    Pelk::SizesNode node = Pelk::SizesService::calculateSync(PelkBench::pathUrl(arguments.first()));
    std::fprintf(stderr, "%lld ms, peak RSS %lld MiB\n", qint64(timer.elapsed()),
                 PelkBench::peakResidentBytes() / (1024 * 1024));
    std::printf("%lld %lld\n", node.totalBytes, node.itemCount);
    s_keptUntilExit = new Pelk::SizesNode(std::move(node));
    return 0;
}

PELK_BENCH_PLATFORM_COMMAND(sizes, "sizes", "DIR", sizesBench)
