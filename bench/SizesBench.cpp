#include "BenchRegistry.h"

#include "Platform/FileNameCodec.h"
#include "Platform/WorkPool.h"
#include "Sizes/SizesParallelWalk.h"
#include "Sizes/SizesService.h"

#include <QElapsedTimer>
#include <QUrl>

#include <cstdio>

namespace {

// The walk with a chosen number of helpers, as SizesService makes it for a folder.
Pelk::SizesTree walkWith(const QString &folder, int helpers)
{
    QByteArray path = Pelk::FileNameCodec::encode(PelkBench::absolutePath(folder));
    while (path.size() > 1 && path.endsWith('/'))
        path.chop(1);
    const QByteArray name = path == "/" ? path : path.sliced(path.lastIndexOf('/') + 1);
    return Pelk::SizesParallelWalk::run(path, name, {}, Pelk::WorkPool::io(), helpers);
}

} // namespace

// pelk-bench sizes DIR [--helpers N]: the size tree of DIR; the last line is "BYTES ITEMS".
// The time printed is the walk's; the tree is freed after it, as its user frees it (a few
// large blocks). --helpers walks with N helper threads instead of the service's number.
static int sizesBench(const QStringList &arguments)
{
    const qsizetype helpersAt = arguments.indexOf(QStringLiteral("--helpers"));
    bool helpersOk = helpersAt < 0;
    const int helpers = helpersAt < 0 ? -1 : arguments.value(helpersAt + 1).toInt(&helpersOk);
    if (!helpersOk || helpers < -1 || arguments.size() != (helpersAt < 0 ? 1 : 3) || helpersAt == 0) {
        std::fprintf(stderr, "usage: pelk-bench sizes DIR [--helpers N]\n");
        return 2;
    }
    QElapsedTimer timer;
    timer.start();
    const Pelk::SizesTree tree = helpers < 0 ? Pelk::SizesService::calculateSync(PelkBench::pathUrl(arguments.first()))
                                             : walkWith(arguments.first(), helpers);
    std::fprintf(stderr, "%lld ms, peak RSS %lld MiB\n", qint64(timer.elapsed()),
                 PelkBench::peakResidentBytes() / (1024 * 1024));
    std::printf("%lld %lld\n", tree.root().totalBytes(), tree.root().itemCount());
    return 0;
}

PELK_BENCH_PLATFORM_COMMAND(sizes, "sizes", "DIR [--helpers N]", sizesBench)
