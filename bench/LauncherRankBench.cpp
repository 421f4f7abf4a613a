// pelk-bench launcher-rank NAMES TEXT: reads NAMES (one candidate text a line, UTF-8), prepares
// every text for the launcher's ranker once (as the launcher does per input set) straight from
// the file's bytes, scores each against TEXT and sorts them best first, stably. The last line is the number that score above 0; for a
// lower-case ASCII word it equals `fzf --filter TEXT < NAMES | wc -l`. The time goes to stderr.
#include "BenchRegistry.h"

#include "Launcher/LauncherRanker.h"

#include <QElapsedTimer>
#include <QFile>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace Pelk;

namespace {

QList<QByteArrayView> nonEmptyLines(QByteArrayView input)
{
    QList<QByteArrayView> lines;
    for (qsizetype start = 0; start < input.size();) {
        qsizetype feed = input.indexOf('\n', start);
        if (feed < 0)
            feed = input.size();
        if (feed > start)
            lines << input.sliced(start, feed - start);
        start = feed + 1;
    }
    return lines;
}

int runLauncherRank(const QStringList &arguments)
{
    if (arguments.size() != 2)
        return PelkBench::usage();
    QElapsedTimer clock;
    clock.start();
    QFile file(arguments.at(0));
    if (!file.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "cannot read %s\n", qPrintable(arguments.at(0)));
        return 1;
    }
    // Mapped, not copied: the texts are made straight from the file's bytes.
    QByteArray whole;
    const uchar *mapped = file.size() > 0 ? file.map(0, file.size()) : nullptr;
    if (!mapped)
        whole = file.readAll();
    const QByteArrayView input = mapped ? QByteArrayView(mapped, file.size()) : QByteArrayView(whole);
    const std::vector<LauncherRanker::Text> candidates = LauncherRanker::prepareLines(input);
    const qint64 prepared = clock.elapsed();

    const LauncherRanker::Text query = LauncherRanker::prepareQuery(arguments.at(1));
    struct Scored
    {
        double score;
        qsizetype index;
    };
    std::vector<Scored> scored;
    scored.reserve(candidates.size());
    for (size_t i = 0; i < candidates.size(); ++i) {
        const double score = LauncherRanker::score(candidates[i], query);
        if (score > 0)
            scored.push_back({score, qsizetype(i)});
    }
    std::stable_sort(scored.begin(), scored.end(), [](const Scored &a, const Scored &b) { return a.score > b.score; });
    const qint64 ranked = clock.elapsed();
    std::fprintf(stderr, "%lld candidates: read and prepared in %lld ms, ranked and sorted in %lld ms\n",
                 static_cast<long long>(candidates.size()), static_cast<long long>(prepared),
                 static_cast<long long>(ranked - prepared));
    if (!scored.empty()) {
        const QList<QByteArrayView> lines = nonEmptyLines(input);
        std::fprintf(stderr, "best: %.*s (%g)\n", int(lines.at(scored.front().index).size()),
                     lines.at(scored.front().index).data(), scored.front().score);
    }
    std::printf("%lld\n", static_cast<long long>(scored.size()));
    return 0;
}

} // namespace

PELK_BENCH_PLATFORM_COMMAND(launcherRank, "launcher-rank", "NAMES TEXT", runLauncherRank)
