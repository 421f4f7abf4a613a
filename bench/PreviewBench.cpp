// pelk-bench preview FILE | preview-classify DIR
// "preview" runs the preview service on one file as the preview panel does (limit 5,000,000
// bytes) and prints, last, the kind and its line count with the time, the peak memory above
// what the process held before and the CPU time of every thread meanwhile (what a busy machine
// cannot lengthen), so it can sit beside pygmentize, jq and ffprobe under
// hyperfine. "preview-classify" reads the head of every regular file of a folder and classifies
// it, as beside `file --mime-type -b -f LIST`.
#include "BenchRegistry.h"

#include <Platform/BlockingWait.h>
#include <Platform/FileNameCodec.h>
#include <Platform/FileOps.h>
#include <Platform/UniqueFd.h>
#include <Previews/PreviewClassifier.h>
#include <Previews/PreviewService.h>

#include <QElapsedTimer>
#include <QFileInfo>
#include <QMap>

#include <fcntl.h>

#include <cstdio>

namespace {

using namespace Pelk;

qsizetype linesOf(const QString &text)
{
    if (text.isEmpty())
        return 0;
    return text.count(QLatin1Char('\n')) + (text.endsWith(QLatin1Char('\n')) ? 0 : 1);
}

// What the panel would show as lines: source lines, text lines, properties or entries.
qsizetype lineCount(const PreviewKind &kind)
{
    if (const auto *code = kind.as<PreviewKind::SyntaxHighlightedCode>())
        return code->lines.size();
    if (const auto *p = kind.as<PreviewKind::MarkdownRendered>())
        return linesOf(p->html);
    if (const auto *p = kind.as<PreviewKind::PrettyJSON>())
        return linesOf(p->text);
    if (const auto *p = kind.as<PreviewKind::PrettyYAML>())
        return linesOf(p->text);
    if (const auto *p = kind.as<PreviewKind::HexDump>())
        return linesOf(p->text);
    if (const auto *p = kind.as<PreviewKind::PlainText>())
        return linesOf(p->text);
    if (const auto *p = kind.as<PreviewKind::ImageWithEXIF>())
        return p->exif.size();
    if (const auto *p = kind.as<PreviewKind::ArchiveContents>())
        return p->entries.size();
    return 1; // a video's one line of properties
}

QString detailOf(const PreviewKind &kind)
{
    if (const auto *code = kind.as<PreviewKind::SyntaxHighlightedCode>())
        return code->language;
    if (const auto *video = kind.as<PreviewKind::VideoMetadata>()) {
        const QString size = video->dimensions ? QStringLiteral("%1x%2").arg(video->dimensions->width()).arg(video->dimensions->height())
                                               : QStringLiteral("no video");
        return QStringLiteral("%1 s %2 %3").arg(video->duration, 0, 'f', 3).arg(video->codec.isEmpty() ? QStringLiteral("-") : video->codec, size);
    }
    return {};
}

int runPreview(const QStringList &args)
{
    if (args.size() != 1) {
        std::fprintf(stderr, "usage: pelk-bench preview FILE\n");
        return 2;
    }
    const QUrl url = FileNameCodec::fileUrl(QFileInfo(args[0]).absoluteFilePath());
    const qint64 idle = PelkBench::currentResidentBytes();
    PelkBench::resetPeak();
    QElapsedTimer timer;
    timer.start();
    const double cpuBefore = PelkBench::cpuSeconds();
    const PreviewKind kind = blockingWait(PreviewService::shared().generate(url, PreviewService::defaultMaxBytes));
    const qint64 ms = timer.elapsed();
    const double cpuMs = (PelkBench::cpuSeconds() - cpuBefore) * 1000;
    const qint64 above = (PelkBench::peakResidentBytes() - idle) >> 20;
    const QString detail = detailOf(kind);
    std::printf("%lld ms, peak %lld MiB above idle (%lld MiB), CPU %.0f ms\n", ms, above, idle >> 20, cpuMs);
    std::printf("%s%s%s %lld lines\n", qPrintable(kind.caseName()), detail.isEmpty() ? "" : " ", qPrintable(detail),
                qint64(lineCount(kind)));
    return 0;
}

QString className(PreviewClassifier::PreviewClass::Kind kind)
{
    static const char *const names[] = {"code", "markdown", "json", "yaml", "image", "video", "archive", "text", "binary"};
    return QString::fromLatin1(names[int(kind)]);
}

int runClassify(const QStringList &args)
{
    if (args.size() != 1) {
        std::fprintf(stderr, "usage: pelk-bench preview-classify DIR\n");
        return 2;
    }
    const QString folder = QFileInfo(args[0]).absoluteFilePath();
    QElapsedTimer timer;
    timer.start();
    const UniqueFd dir(::open(FileNameCodec::encode(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!dir.isValid()) {
        std::fprintf(stderr, "cannot open %s\n", qPrintable(folder));
        return 1;
    }
    QMap<QString, int> counts;
    qint64 files = 0;
    for (const QByteArray &name : FileOps::folderNames(dir.get(), folder)) {
        const QString path = folder + QLatin1Char('/') + FileNameCodec::decode(name);
        std::optional<QByteArray> head;
        try {
            head = FileOps::readHead(path, PreviewClassifier::headBytes);
        } catch (const FileSystemError &) {
        }
        const auto found = PreviewClassifier::classify(FileNameCodec::fileUrl(path), head);
        ++counts[className(found.kind)];
        ++files;
    }
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        std::printf("%-9s %d\n", qPrintable(it.key()), it.value());
    std::printf("classified %lld files in %lld ms\n", files, timer.elapsed());
    return 0;
}

} // namespace

PELK_BENCH_COMMAND(preview, "preview", "FILE", runPreview)
PELK_BENCH_COMMAND(previewClassify, "preview-classify", "DIR", runClassify)
