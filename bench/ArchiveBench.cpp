// pelk-bench archive create FORMAT OUT SRC... | extract ARCHIVE DEST | list ARCHIVE
// Runs the archive service as the application would and prints the outcome last, so the
// command can sit beside zip, unzip and tar under hyperfine.
#include "BenchRegistry.h"

#include <Archives/ArchiveError.h>
#include <Archives/ArchiveService.h>
#include <Platform/BlockingWait.h>
#include <Platform/PelkError.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>

#include <cstdio>

namespace {

using namespace Pelk;

QUrl urlOf(const QString &path) { return QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath()); }

std::optional<ArchiveFormat> formatNamed(const QString &name)
{
    if (name == QLatin1String("zip"))
        return ArchiveFormat::zip;
    if (name == QLatin1String("tar"))
        return ArchiveFormat::tar;
    if (name == QLatin1String("tar.gz") || name == QLatin1String("tgz"))
        return ArchiveFormat::tarGz;
    return std::nullopt;
}

int runArchive(const QStringList &args)
{
    const QString verb = args.value(0);
    QElapsedTimer timer;
    timer.start();
    try {
        if (verb == QLatin1String("create") && args.size() >= 4) {
            const auto format = formatNamed(args[1]);
            if (!format) {
                std::fprintf(stderr, "unknown format %s (zip, tar, tar.gz)\n", qPrintable(args[1]));
                return 2;
            }
            QList<QUrl> sources;
            for (const QString &source : args.mid(3))
                sources.append(urlOf(source));
            blockingWait(ArchiveService::shared().create(*format, sources, urlOf(args[2])));
            std::printf("created %s in %lld ms\n", qPrintable(args[2]), timer.elapsed());
            return 0;
        }
        if (verb == QLatin1String("extract") && args.size() == 3) {
            const QList<QUrl> files = blockingWait(ArchiveService::shared().extract(urlOf(args[1]), urlOf(args[2])));
            std::printf("extracted %lld files in %lld ms\n", qint64(files.size()), timer.elapsed());
            return 0;
        }
        if (verb == QLatin1String("list") && args.size() == 2) {
            const QList<ArchiveEntry> entries = blockingWait(ArchiveService::shared().listEntries(urlOf(args[1])));
            std::printf("%lld\n", qint64(entries.size()));
            return 0;
        }
    } catch (const PelkError &error) {
        std::fprintf(stderr, "failed: %s\n", qPrintable(error.message()));
        return 1;
    }
    std::fprintf(stderr, "usage: pelk-bench archive create FORMAT OUT SRC... | extract ARCHIVE DEST | list ARCHIVE\n");
    return 2;
}

} // namespace

PELK_BENCH_COMMAND(archive, "archive", "create FORMAT OUT SRC... | extract ARCHIVE DEST | list ARCHIVE", runArchive)
