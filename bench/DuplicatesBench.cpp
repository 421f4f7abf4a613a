#include "BenchRegistry.h"

#include "Duplicates/DuplicatesService.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QUrl>

#include <cstdio>

// pelk-bench duplicates DIR [--content] [--list]: groups by name and size, or by contents;
// --list prints each group's paths (sorted, a blank line after each). The last line is
// "GROUPS REDUNDANT_BYTES".
static int duplicatesBench(const QStringList &arguments)
{
    const QStringList folders = QStringList(arguments).filter(QRegularExpression(QStringLiteral("^[^-]")));
    if (folders.size() != 1) {
        std::fprintf(stderr, "usage: pelk-bench duplicates DIR [--content] [--list]\n");
        return 2;
    }
    const auto strategy = arguments.contains(QStringLiteral("--content")) ? Pelk::DuplicatesService::Strategy::ContentHash
                                                                         : Pelk::DuplicatesService::Strategy::NameAndSize;
    QElapsedTimer timer;
    timer.start();
    const QList<Pelk::DuplicateGroup> groups =
        Pelk::DuplicatesService::findSync({PelkBench::pathUrl(folders.first())}, strategy);
    std::fprintf(stderr, "%lld ms, peak RSS %lld MiB\n", qint64(timer.elapsed()),
                 PelkBench::peakResidentBytes() / (1024 * 1024));
    qint64 redundant = 0;
    for (const Pelk::DuplicateGroup &group : groups) {
        redundant += group.totalRedundantBytes;
        if (arguments.contains(QStringLiteral("--list"))) {
            for (const QUrl &url : group.entries)
                std::printf("%s\n", qPrintable(url.toLocalFile()));
            std::printf("\n");
        }
    }
    std::printf("%lld %lld\n", qint64(groups.size()), redundant);
    return 0;
}

// Small files (0 to 64 bytes) spread evenly over `folders` folders two levels deep (ten at the
// top): the tree a size walk spends its time stat'ing, not reading.
static int makeSmallFilesTree(const QString &root, int count, int folders)
{
    QRandomGenerator random(61);
    QStringList paths;
    const int top = std::min(10, folders);
    for (int i = 0; i < top; ++i)
        paths << QStringLiteral("%1/top%2").arg(root).arg(i, 2, 10, QLatin1Char('0'));
    for (int i = 0; i < folders - top; ++i)
        paths << QStringLiteral("%1/sub%2").arg(paths.at(i % top)).arg(i / top, 2, 10, QLatin1Char('0'));
    for (const QString &path : std::as_const(paths)) {
        if (!QDir().mkpath(path))
            return 1;
    }
    for (int i = 0; i < count; ++i) {
        QFile file(QStringLiteral("%1/f%2.dat").arg(paths.at(i % paths.size())).arg(i, 6, 10, QLatin1Char('0')));
        if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly) || file.write(QByteArray(random.bounded(65), 'x')) < 0)
            return 1;
    }
    std::printf("%d\n", count);
    return 0;
}

// FILES empty files in DIR itself: the large folder a list shows.
static int makeFlatFolder(const QString &root, int count)
{
    if (!QDir().mkpath(root))
        return 1;
    for (int i = 0; i < count; ++i) {
        QFile file(QStringLiteral("%1/file%2.txt").arg(root).arg(i, 6, 10, QLatin1Char('0')));
        if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly))
            return 1;
    }
    std::printf("%d\n", count);
    return 0;
}

// pelk-bench make-tree DIR [FILES] [--flat | --folders N]: a reproducible tree for the sizes,
// duplicates and listing benchmarks. By default FILES files (default 100,000) of 1 byte to
// 64 KiB in 100-file folders two levels deep; about one file in ten copies an earlier one, and
// many share only their size. --flat: FILES empty files in DIR. --folders N: FILES files of 0 to
// 64 bytes spread over N folders.
static int makeTree(const QStringList &given)
{
    QStringList arguments = given;
    const bool flat = arguments.removeAll(QStringLiteral("--flat")) > 0;
    int folders = 0;
    if (const qsizetype at = arguments.indexOf(QStringLiteral("--folders")); at >= 0 && at + 1 < arguments.size()) {
        folders = arguments.at(at + 1).toInt();
        arguments.remove(at, 2);
    }
    if (arguments.isEmpty() || arguments.size() > 2) {
        std::fprintf(stderr, "usage: pelk-bench make-tree DIR [FILES] [--flat | --folders N]\n");
        return 2;
    }
    const QString root = arguments[0];
    const int count = arguments.size() > 1 ? arguments[1].toInt() : 100000;
    if (flat)
        return makeFlatFolder(root, count);
    if (folders > 0)
        return makeSmallFilesTree(root, count, folders);
    QRandomGenerator random(20240601);
    QList<QByteArray> originals;
    for (int i = 0; i < count; ++i) {
        const QString folder = QStringLiteral("%1/d%2/e%3").arg(root).arg(i / 10000).arg(i / 100 % 100);
        if (i % 100 == 0 && !QDir().mkpath(folder))
            return 1;
        QByteArray data;
        if (!originals.isEmpty() && random.bounded(10) == 0) {
            data = originals[random.bounded(int(originals.size()))];
        } else {
            const int size = random.bounded(2) ? 1 + random.bounded(4096) : 1 + random.bounded(65536);
            QList<quint32> words((size + 3) / 4);
            random.fillRange(words.data(), words.size());
            data = QByteArray(reinterpret_cast<const char *>(words.constData()), size);
            if (originals.size() < 2000)
                originals.push_back(data);
        }
        QFile file(QStringLiteral("%1/f%2.bin").arg(folder).arg(i));
        if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly) || file.write(data) != data.size())
            return 1;
    }
    std::printf("%d\n", count);
    return 0;
}

PELK_BENCH_COMMAND(duplicates, "duplicates", "DIR [--content] [--list]", duplicatesBench)
PELK_BENCH_PLATFORM_COMMAND(makeTree, "make-tree", "DIR [FILES] [--flat | --folders N]", makeTree)
