// pelk-bench search DIR TEXT [--paths]: searches DIR by walking it (never the index) for files
// whose name contains TEXT, ignoring case (a query with no text and one plain name filter),
// consuming the stream the way the search sheet does but without its cap. With --paths each
// hit's path is printed first. The last line is the number of hits; the time goes to stderr.
// Compare with: find DIR -type f ! -path '*/.*' -iname '*TEXT*'
#include "BenchRegistry.h"

#include "Platform/BlockingWait.h"
#include "Search/BruteForceBackend.h"

#include <QElapsedTimer>

#include <cstdio>

using namespace Pelk;

namespace {

struct Counted
{
    qint64 hits = 0;
    int batches = 0;
    qint64 firstMs = -1;
};

QCoro::Task<Counted> consume(SearchStream stream, const QElapsedTimer *clock, bool printPaths)
{
    Counted counted;
    while (auto batch = co_await stream.next()) {
        if (counted.batches++ == 0)
            counted.firstMs = clock->elapsed();
        counted.hits += batch->size();
        if (printPaths) {
            for (const SearchResult &hit : std::as_const(*batch))
                std::printf("%s\n", hit.url.toLocalFile().toLocal8Bit().constData());
        }
    }
    co_return counted;
}

int runSearch(const QStringList &arguments)
{
    QStringList positional = arguments;
    const bool printPaths = positional.removeAll(QStringLiteral("--paths")) > 0;
    if (positional.size() != 2) {
        std::fprintf(stderr, "usage: pelk-bench search DIR TEXT [--paths]\n");
        return 2;
    }
    SearchQuery query;
    query.scope = SearchScope::currentFolder(PelkBench::pathUrl(positional.at(0)));
    query.filters = {SearchFilter::nameMatch(positional.at(1), false)};
    query.sort = SearchSort::relevance;

    QElapsedTimer clock;
    clock.start();
    const BruteForceBackend walk;
    SearchStream stream = walk.run(query);
    const Counted counted = blockingWait(consume(std::move(stream), &clock, printPaths));
    std::fprintf(stderr, "%lld ms, first batch after %lld ms, %d batches, peak RSS %lld MiB\n", qint64(clock.elapsed()),
                 counted.firstMs, counted.batches, PelkBench::peakResidentBytes() / (1024 * 1024));
    std::printf("%lld\n", counted.hits);
    return 0;
}

} // namespace

PELK_BENCH_COMMAND(search, "search", "DIR TEXT [--paths]", runSearch)
