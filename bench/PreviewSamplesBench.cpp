// pelk-bench preview-samples DIR [large]
// Makes a folder of sample files of every preview kind, hostile ones among them (five million
// "[" as Markdown, JSON nested five million deep, a FIFO, a link to /dev/zero), a folder of
// 10,000 mixed small files for preview-classify, and with "large" files of 10 MB and 1 GB
// (text, binary, MP4). Then it previews each sample in a child "pelk-bench preview" and checks
// the bounds: a hostile sample within 1 s and 50 MiB above idle, a FIFO or device within
// 100 ms, every other preview within 150 MiB above idle, and a 1 GB file within 1.2 times the time and 20 MiB of the memory of the
// 10 MB file of its kind.
#include "BenchRegistry.h"

#include <Platform/ProcessRunner.h>

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageWriter>
#include <QRegularExpression>

#include <sys/stat.h>

#include <cstdio>

namespace {

using namespace Pelk;

// Succeeds only when the whole of data was accepted, and replaces what an earlier run left under
// the same name.
bool write(const QString &path, const QByteArray &data)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(data) == data.size();
}

// Real bytes first, then a hole up to size: only the start is ever read by a preview.
bool writeSparse(const QString &path, const QByteArray &start, qint64 size)
{
    QFile file(path);
    // The resize makes the file longer, and the added part reads as zeros. The size must be no
    // smaller than start, or the resize would cut the real bytes off.
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(start) == start.size() && file.resize(size);
}

// Encodes a one-colour picture in memory, so the image samples need no files of their own beside
// the program.
QByteArray imageBytes(const char *format)
{
    QImage picture(64, 48, QImage::Format_RGB32);
    picture.fill(QColor(200, 80, 40));
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter(&buffer, format).write(picture);
    return out;
}

QByteArray pythonSource(qint64 size)
{
    const QByteArray unit = "import os\n\n# Walks a tree and counts what it finds.\n"
                            "def count(root, limit=0x10):\n    total = 0\n"
                            "    for name in os.listdir(root):\n        if name.startswith('.'):\n"
                            "            continue\n        total += len(name) * 3.5  # weight\n"
                            "    return {\"root\": root, \"total\": total, \"ok\": True}\n\n";
    // One repeat more than fits is made and the surplus cut off, so the result is exactly size
    // bytes. For 2000 and the unit of 281 bytes: 2000 / 281 + 1 = 8 repeats, 2248 bytes, cut to
    // 2000. The cut may fall inside a line, which is fine for text that is only shown.
    return unit.repeated(int(size / unit.size() + 1)).left(size);
}

QByteArray jsonDocument(qint64 size)
{
    QByteArray out = "[";
    // Stops 200 bytes short of size. An item takes fewer than 100 bytes, so the last one added
    // cannot carry the document past size.
    for (int i = 0; out.size() < size - 200; ++i)
        out += "{\"name\":\"item " + QByteArray::number(i) + "\",\"size\":" + QByteArray::number(i * 37)
             + ",\"tags\":[\"a\",\"b/c\"],\"ok\":true,\"ratio\":0.25},";
    // Drops the comma after the last item, which JSON does not allow before the closing bracket.
    // This counts on at least one item, so size must be above 201; otherwise the opening bracket
    // would go instead.
    out.chop(1);
    return out + "]";
}

// Runs ffmpeg to its end and reports whether it succeeded; a machine without ffmpeg gives false.
// The -y lets a second run overwrite its output files.
bool ffmpeg(const QStringList &arguments)
{
    ProcessRequest request;
    request.program = ProcessRunner::findExecutable(QStringLiteral("ffmpeg"));
    request.arguments = QStringList{QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-y")} + arguments;
    request.timeoutMs = 600000;
    return !request.program.isEmpty() && ProcessRunner::runSync(request).succeeded();
}

// Every sample is tried even after one has failed, since &= does not stop early. The name prefixes
// carry meaning: "hostile" and "special" choose the time limit in runSamples, "hostile" the memory
// limit in report, and makeMixed skips "special".
bool makeKinds(const QString &dir)
{
    QDir().mkpath(dir);
    bool ok = true;
    ok &= write(dir + "/main.swift", "import Foundation\nlet x = 1 // one\nfunc f() -> Int { return 0xFF }\n");
    ok &= write(dir + "/tool.py", pythonSource(2000));
    ok &= write(dir + "/app.js", "const a = `t`;\nfunction f() { return null; } // c\n");
    ok &= write(dir + "/view.ts", "interface A { n: number }\nexport const a: A = { n: 1 };\n");
    ok &= write(dir + "/index.html", "<!doctype html>\n<p class=\"x\">Hi</p>\n");
    ok &= write(dir + "/site.css", "p { margin: 12px; color: #fff }\n");
    ok &= write(dir + "/run.sh", "#!/bin/sh\necho \"$1\" # say\n");
    ok &= write(dir + "/README.md", "# Title\n\nSome *text* with `code` and [a link](https://x.org).\n\n- one\n- two\n");
    ok &= write(dir + "/data.json", "{\"b\":[1,2],\"a\":\"x/y\"}");
    ok &= write(dir + "/ci.yaml", "on:\n\tpush:\n\n\n\tbranches: [main]   \n");
    ok &= write(dir + "/photo.png", imageBytes("png"));
    ok &= write(dir + "/photo.jpg", imageBytes("jpeg"));
    ok &= write(dir + "/photo.webp", imageBytes("webp"));
    // The length is passed because the bytes hold zeros; from the bare literal QByteArray would
    // stop at the first one.
    ok &= write(dir + "/archive.zip", QByteArray("PK\x03\x04\x14\0\0\0", 8));
    ok &= write(dir + "/archive.gz", QByteArray("\x1F\x8B\x08\0\0\0\0\0", 8));
    ok &= write(dir + "/archive.7z", QByteArray("7z\xBC\xAF\x27\x1C\0\x04", 8));
    // The literal is split after \x7F because E is a hex digit too and would be read as part of
    // the escape.
    ok &= write(dir + "/program.bin", QByteArray("\x7F" "ELF\x02\x01\x01\0", 8).repeated(500));
    ok &= write(dir + "/notes.txt", QByteArray("Привет, мир.\n").repeated(1000));
    ok &= ffmpeg({"-f", "lavfi", "-i", "testsrc=d=1:s=320x240", "-c:v", "libx264", "-pix_fmt", "yuv420p", dir + "/clip.mp4"});
    ok &= ffmpeg({"-f", "lavfi", "-i", "sine=d=1", "-c:a", "aac", dir + "/tone.m4a"});
    const qint64 n = 5'000'000;
    ok &= write(dir + "/hostile-brackets.md", QByteArray(n, '['));
    ok &= write(dir + "/hostile-links.md", QByteArray("[a](").repeated(n / 4));
    ok &= write(dir + "/hostile-backquotes.md", QByteArray(n, '`'));
    ok &= write(dir + "/hostile-emphasis.md", QByteArray("_*").repeated(n / 2));
    ok &= write(dir + "/hostile-deep.json", QByteArray(n, '['));
    // The opening x = " takes 5 bytes, so the file is n bytes in all: a single line with a string
    // that is never closed.
    ok &= write(dir + "/hostile-line.py", "x = \"" + QByteArray(n - 5, 'a'));
    ok &= write(dir + "/hostile-newlines.py", QByteArray(n, '\n'));
    ok &= write(dir + "/hostile-tabs.yaml", QByteArray(n, '\t') + "x");
    const QString fifo = dir + "/special-fifo";
    const QString zero = dir + "/special-zero";
    // mkfifo and link both fail when the name is taken, so a second run over the same folder has
    // to clear them first. Removing special-zero removes the link, not the device.
    QFile::remove(fifo);
    QFile::remove(zero);
    // Nothing ever writes to this FIFO, so a plain blocking open for reading would wait forever.
    ok &= ::mkfifo(QFile::encodeName(fifo).constData(), 0600) == 0;
    ok &= QFile::link(QStringLiteral("/dev/zero"), zero);
    return ok;
}

// 10,000 small files named and filled like a mixed folder.
bool makeMixed(const QString &kinds, const QString &dir)
{
    QDir().mkpath(dir);
    QStringList sources;
    // The size test leaves out the hostile files of five million bytes, and the name test the
    // special ones: a copy of /dev/zero would never end.
    for (const QFileInfo &info : QDir(kinds).entryInfoList(QDir::Files))
        if (info.size() < (1 << 20) && !info.fileName().startsWith(QLatin1String("special")))
            sources << info.absoluteFilePath();
    // Without a source the remainder by sources.size() below would divide by zero.
    if (sources.isEmpty())
        return false;
    // Goes round the sources in turn. The number in front keeps the names apart, and the source's
    // name behind it keeps the extension: with 20 sources, files 0 and 20 are copies of the same
    // one.
    for (int i = 0; i < 10'000; ++i) {
        const QFileInfo source(sources[i % sources.size()]);
        // QFile::copy does not overwrite, so a copy from an earlier run must go first.
        QFile::remove(dir + QStringLiteral("/%1-%2").arg(i).arg(source.fileName()));
        if (!QFile::copy(source.absoluteFilePath(), dir + QStringLiteral("/%1-%2").arg(i).arg(source.fileName())))
            return false;
    }
    return true;
}

bool makeLarge(const QString &kinds, const QString &dir)
{
    QDir().mkpath(dir);
    const qint64 tenMB = 10'000'000;
    const qint64 oneGB = 1'000'000'000;
    // A line is 45 bytes: 10,000,000 / 45 + 1 = 222,223 lines make 10,000,035 bytes, cut to
    // 10,000,000.
    const QByteArray text = QByteArray("The quick brown fox jumps over the lazy dog.\n").repeated(int(tenMB / 45 + 1)).left(tenMB);
    QByteArray binary(tenMB, '\0');
    // Fills the file with varied bytes that are the same in every run. The product is worked out
    // in 64 bits because i is a qint64, and its low byte after the shift is kept: i = 1 gives
    // 324027, stored as 187.
    for (qint64 i = 0; i < binary.size(); ++i)
        binary[i] = char((i * 2654435761u) >> 13);
    // The 1 GB file begins with the very bytes of the 10 MB one, so a preview that reads only the
    // start has the same work with both.
    bool ok = write(dir + "/text-10MB.txt", text) && writeSparse(dir + "/text-1GB.txt", text, oneGB);
    ok &= write(dir + "/binary-10MB.bin", binary) && writeSparse(dir + "/binary-1GB.bin", binary, oneGB);
    // Ten seconds at 8 Mbit/s come to about 10 MB.
    ok &= ffmpeg({"-f", "lavfi", "-i", "testsrc=d=10:s=1280x720", "-c:v", "libx264", "-preset", "ultrafast", "-b:v",
                  "8M", "-pix_fmt", "yuv420p", dir + "/video-10MB.mp4"});
    // Looping 99 times plays the clip 100 times in all, about 1 GB, and copying the stream avoids
    // encoding it again.
    ok &= ffmpeg({"-stream_loop", "99", "-i", dir + "/video-10MB.mp4", "-c", "copy", dir + "/video-1GB.mp4"});
    ok &= write(dir + "/python-5MB.py", pythonSource(5'000'000));
    ok &= write(dir + "/data-5MB.json", jsonDocument(5'000'000));
    Q_UNUSED(kinds);
    return ok;
}

// What one child preview reported. ok stays false unless the child succeeded and its figures could
// be read; cpuMs is printed but held to no bound.
struct Run
{
    bool ok = false;
    qint64 ms = 0;
    qint64 peakMiB = 0;
    qint64 cpuMs = 0;
    QString kind;
};

// Each sample gets a fresh process, so the peak memory of one cannot hide in or add to that of the
// next.
Run previewInChild(const QString &path)
{
    ProcessRequest request;
    request.program = QCoreApplication::applicationFilePath();
    request.arguments = {QStringLiteral("preview"), path};
    request.timeoutMs = 120000;
    const ProcessResult result = ProcessRunner::runSync(request);
    const QStringList lines = result.outputText().trimmed().split(QLatin1Char('\n'));
    // The figures are expected on the line before the last and the kind on the last. A line
    // starting "12 ms, peak 8 MiB" and holding "CPU 10 ms" later gives 12, 8 and 10. With fewer
    // than two lines value() returns an empty string, nothing matches and the run counts as
    // failed.
    const auto figures = QRegularExpression(QStringLiteral("^(\\d+) ms, peak (-?\\d+) MiB.*CPU (\\d+) ms"))
                             .match(lines.value(lines.size() - 2));
    Run run;
    run.ok = result.succeeded() && figures.hasMatch();
    run.ms = figures.captured(1).toLongLong();
    run.peakMiB = figures.captured(2).toLongLong();
    run.cpuMs = figures.captured(3).toLongLong();
    run.kind = lines.value(lines.size() - 1);
    return run;
}

// Prints one line for a sample and tells whether it kept its bounds. A maxMs of 0 means no time
// limit, and any text in extra makes the sample fail besides being printed.
bool report(const QString &name, const Run &run, qint64 maxMs, const QString &extra = {})
{
    // A hostile sample builds in proportion to its bytes and caps what markup it makes: its
    // text (5,000,000 bytes at most) read, decoded and written out once, and little more.
    const qint64 maxMiB = name.startsWith(QLatin1String("hostile")) ? 50 : 150;
    const bool ok = run.ok && run.peakMiB <= maxMiB && (maxMs <= 0 || run.ms <= maxMs) && extra.isEmpty();
    std::printf("%-24s %s %6lld ms %5lld MiB %6lld ms CPU  %s%s\n", qPrintable(name), ok ? "ok  " : "FAIL", run.ms,
                run.peakMiB, run.cpuMs, qPrintable(run.kind), qPrintable(extra));
    return ok;
}

// Returns 2 for wrong arguments, 1 when samples could not be made or a bound was broken, and 0
// otherwise.
int runSamples(const QStringList &args)
{
    if (args.isEmpty() || args.size() > 2 || (args.size() == 2 && args[1] != QLatin1String("large"))) {
        std::fprintf(stderr, "usage: pelk-bench preview-samples DIR [large]\n");
        return 2;
    }
    const QString root = QFileInfo(args[0]).absoluteFilePath();
    const QString kinds = root + QStringLiteral("/kinds");
    if (!makeKinds(kinds) || !makeMixed(kinds, root + QStringLiteral("/mixed"))) {
        std::fprintf(stderr, "could not make the samples in %s\n", qPrintable(root));
        return 1;
    }
    bool ok = true;
    // QDir::System is needed for the FIFO and the link to the device, which the listing would
    // otherwise leave out.
    for (const QFileInfo &info : QDir(kinds).entryInfoList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot, QDir::Name)) {
        const QString name = info.fileName();
        const qint64 limit = name.startsWith(QLatin1String("special")) ? 100 : name.startsWith(QLatin1String("hostile")) ? 1000 : 0;
        ok &= report(name, previewInChild(info.absoluteFilePath()), limit);
    }
    if (args.size() == 2) {
        const QString large = root + QStringLiteral("/large");
        if (!makeLarge(kinds, large)) {
            std::fprintf(stderr, "could not make the large samples in %s\n", qPrintable(large));
            return 1;
        }
        const QStringList pairs = {QStringLiteral("text-%1.txt"), QStringLiteral("binary-%1.bin"), QStringLiteral("video-%1.mp4")};
        for (const QString &pattern : pairs) {
            const Run small = previewInChild(large + QLatin1Char('/') + pattern.arg(QStringLiteral("10MB")));
            const Run big = previewInChild(large + QLatin1Char('/') + pattern.arg(QStringLiteral("1GB")));
            ok &= report(pattern.arg(QStringLiteral("10MB")), small, 0);
            // A few milliseconds are noise, not a ratio.
            const bool close = big.ms <= std::max<qint64>(small.ms * 12 / 10, small.ms + 5) && big.peakMiB <= small.peakMiB + 20;
            // Up to 25 ms the 5 ms allowance decides, above that the ratio: 10 ms allows 15 ms,
            // 100 ms allows 120 ms.
            ok &= report(pattern.arg(QStringLiteral("1GB")), big, 0, close ? QString() : QStringLiteral("  (not within 1.2x / 20 MiB)"));
        }
        ok &= report(QStringLiteral("python-5MB.py"), previewInChild(large + QStringLiteral("/python-5MB.py")), 0);
        ok &= report(QStringLiteral("data-5MB.json"), previewInChild(large + QStringLiteral("/data-5MB.json")), 0);
    }
    std::printf("%s\n", ok ? "all within bounds" : "some bounds FAILED");
    return ok ? 0 : 1;
}

} // namespace

PELK_BENCH_COMMAND(previewSamples, "preview-samples", "DIR [large]", runSamples)
