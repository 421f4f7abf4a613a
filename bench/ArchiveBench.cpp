// pelk-bench archive create FORMAT OUT SRC... | extract ARCHIVE DEST | list ARCHIVE | limits WORKDIR
// Runs the archive service as the application would and prints the outcome last (with the
// process's peak resident memory), so the command can sit beside zip, unzip and tar under
// hyperfine. Paths are taken by their bytes; DEST must be a folder that exists (the service
// itself would make it, so a mistyped target would pass unnoticed). "limits" checks the
// memory and hang bounds of untrusted input and of ZIP64: it makes its own fixtures (sparse
// files), runs each operation as a child pelk-bench and reports the child's peak memory
// against a 1 GiB bound.
#include "BenchRegistry.h"

#include <Archives/ArchiveError.h>
#include <Archives/ArchiveService.h>
#include <Platform/BlockingWait.h>
#include <Platform/FileNameCodec.h>
#include <Platform/FileSystemError.h>
#include <Platform/PelkError.h>
#include <Platform/ProcessRunner.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <optional>

namespace {

using namespace Pelk;

QUrl urlOf(const QString &path) { return PelkBench::pathUrl(path); }

// The bytes live in a temporary that lasts until the end of the full expression, so constData() on
// the result is valid inside a printf call but must not be stored.
QByteArray shown(const QString &path) { return FileNameCodec::display(path).toLocal8Bit(); }

// The sentence for an extraction target that is not a folder that exists; none when it is.
std::optional<QString> missingTarget(const QString &argument)
{
    // Made absolute the same way urlOf does it, so the folder checked here is the one the service
    // is later given.
    const QString path = PelkBench::absolutePath(argument);
    struct stat st;
    // stat follows links, so a link to a folder passes as a target.
    if (::stat(FileNameCodec::encode(path).constData(), &st) != 0)
        return FileSystemError(errno, FileNameCodec::display(path), FileSystemError::Operation::List).message();
    // The stat call succeeded here and left no error to report, so ENOTDIR is supplied by hand to
    // get the same kind of sentence.
    if (!S_ISDIR(st.st_mode))
        return FileSystemError(ENOTDIR, FileNameCodec::display(path), FileSystemError::Operation::List).message();
    return std::nullopt;
}

// The match is exact and case-sensitive: "tgz" and "tar.gz" mean the same format, while "ZIP"
// gives none and ends the command with code 2.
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

// Whole MiB, rounded down. An unreadable figure of -1 stays negative, and measureChild then finds
// no digits after "peak" and counts the run as failed.
qint64 peakMiB() { return PelkBench::peakResidentBytes() >> 20; }

// Returns the exit code, or -1 when the verb or its number of arguments fits no operation, which
// runArchive answers with the usage text. PelkError is left for runArchive to catch.
int runOne(const QString &verb, const QStringList &args)
{
    QElapsedTimer timer;
    timer.start();
    // The verb counts as args[0], so four means create, FORMAT, OUT and at least one SRC.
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
        // measureChild takes the figure from the words "peak N MiB" on the last line of output, so
        // this wording must stay, and nothing may be printed to standard output after it.
        std::printf("created %s in %lld ms, peak %lld MiB\n", shown(args[2]).constData(), timer.elapsed(), peakMiB());
        return 0;
    }
    if (verb == QLatin1String("extract") && args.size() == 3) {
        if (const std::optional<QString> missing = missingTarget(args[2])) {
            std::fprintf(stderr, "%s\n", qPrintable(*missing));
            return 1;
        }
        const ExtractResult result = blockingWait(ArchiveService::shared().extract(urlOf(args[1]), urlOf(args[2])));
        std::printf("extracted %lld files (%lld members passed over) in %lld ms, peak %lld MiB\n",
                    qint64(result.fileCount()), qint64(result.skipped.size()), timer.elapsed(), peakMiB());
        return 0;
    }
    if (verb == QLatin1String("list") && args.size() == 2) {
        const QList<ArchiveEntry> entries = blockingWait(ArchiveService::shared().listEntries(urlOf(args[1])));
        std::printf("listed %lld entries in %lld ms, peak %lld MiB\n", qint64(entries.size()), timer.elapsed(), peakMiB());
        return 0;
    }
    return -1;
}

// Resizing a new, empty file sets its length without writing data, so on a file system with sparse
// files gigabytes of zeros take almost no disk space. A folder that could not be made shows up as
// a failed open.
bool makeSparse(const QString &path, qint64 size)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.resize(size);
}

// Runs "pelk-bench archive ARGS" as a child and reports its last line and peak memory.
bool measureChild(const QString &label, const QStringList &args)
{
    ProcessRequest request;
    // The child is this same executable. Each operation gets a process of its own because the peak
    // is a high-water mark for the whole process: a large operation would hide the figures of
    // those after it.
    request.program = QCoreApplication::applicationFilePath();
    request.arguments = QStringList{QStringLiteral("archive")} + args;
    request.timeoutMs = 0;
    const ProcessResult result = ProcessRunner::runSync(request);
    const QString last = result.outputText().trimmed().section(QLatin1Char('\n'), -1);
    const QRegularExpressionMatch peak = QRegularExpression(QStringLiteral("peak (\\d+) MiB")).match(last);
    // The child must exit well, print a peak and stay below 1024. As the figure is rounded down, a
    // printed 1023 means less than 1 GiB, while exactly 1 GiB prints 1024 and fails.
    const bool within = result.succeeded() && peak.hasMatch() && peak.captured(1).toLongLong() < 1024;
    std::printf("%-48s %s %s\n", qPrintable(label), within ? "ok  " : "FAIL",
                qPrintable(result.succeeded() ? last : result.errorText().trimmed()));
    return within;
}

// Runs an outside tool over what pelk-bench made (unzip -t over a ZIP64 archive).
bool checkWithTool(const QString &label, const QString &program, const QStringList &arguments)
{
    ProcessRequest request;
    request.program = program;
    request.arguments = arguments;
    request.timeoutMs = 0;
    const ProcessResult result = ProcessRunner::runSync(request);
    // Both streams are joined so that the tool's last words are shown whichever stream they went
    // to; the verdict itself rests on the exit status alone.
    const QString all = result.outputText() + result.errorText();
    const QString last = all.trimmed().section(QLatin1Char('\n'), -1);
    std::printf("%-48s %s %s\n", qPrintable(label), result.succeeded() ? "ok  " : "FAIL", qPrintable(last));
    return result.succeeded();
}

// A refusal that must come at once: sources holding a FIFO, or a link to /dev/zero.
bool measureRefusal(const QString &label, const QList<QUrl> &sources, const QString &out)
{
    QElapsedTimer timer;
    timer.start();
    // This text stands only if nothing is thrown, and it lacks the prefix tested below, so an
    // archive that gets made counts as a failure.
    QString outcome = QStringLiteral("archived (should have been refused)");
    try {
        ArchiveService::createNow(ArchiveFormat::zip, sources, urlOf(out), std::nullopt, {});
    } catch (const ArchiveError &error) {
        outcome = error.summary();
    } catch (const PelkError &error) {
        outcome = error.message();
    }
    const qint64 ms = timer.elapsed();
    // Both the speed and the reason count: a quick failure with another message, such as an
    // unwritable output, does not pass as a refusal.
    const bool ok = ms < 1000 && outcome.startsWith(QLatin1String("io: only files and folders"));
    std::printf("%-48s %s %lld ms: %s\n", qPrintable(label), ok ? "ok  " : "FAIL", ms, qPrintable(outcome));
    return ok;
}

int runLimits(const QString &workDir)
{
    const QString src = workDir + QStringLiteral("/limits-src");
    const QString out = workDir + QStringLiteral("/limits-out");
    // Archives of an earlier run go first, so that a create step that fails cannot leave an old
    // file for the later steps to read.
    QDir(out).removeRecursively();
    QDir().mkpath(out);
    // Results are gathered with &=, which does not short-circuit, so each check runs and prints
    // its line even after one has failed.
    bool ok = true;
    // The cast comes before the shift because sizes such as 6 << 30 do not fit in an int.
    for (int i = 1; i <= 8; ++i)
        ok &= makeSparse(src + QStringLiteral("/eight/zeros-%1").arg(i), qint64(1) << 30);
    ok &= makeSparse(src + QStringLiteral("/two/big.bin"), qint64(2000) << 20);
    // 4500 MiB is 4,718,592,000 bytes, above the 4,294,967,295 that a 32-bit ZIP size field can
    // hold, so this member needs ZIP64. The 2000 MiB file above stays below even 2^31.
    ok &= makeSparse(src + QStringLiteral("/zip64/big.bin"), qint64(4500) << 20);
    for (int i = 1; i <= 3; ++i)
        ok &= makeSparse(src + QStringLiteral("/huge/zeros-%1").arg(i), qint64(6) << 30);
    if (!ok) {
        std::fprintf(stderr, "could not make the sparse fixtures in %s\n", qPrintable(src));
        return 1;
    }
    ok &= measureChild(QStringLiteral("create zip of eight 1 GiB files of zeros"),
                       {"create", "zip", out + "/eight.zip", src + "/eight"});
    // The extract command refuses a target that does not exist, so the folder is made before the
    // child starts.
    QDir().mkpath(out + QStringLiteral("/eight"));
    ok &= measureChild(QStringLiteral("extract zip of eight 1 GiB members of zeros"),
                       {"extract", out + "/eight.zip", out + "/eight"});
    // The extracted members can take up to 8 GiB of real disk space, so they go before the next
    // archive is made.
    QDir(out + QStringLiteral("/eight")).removeRecursively();
    ok &= measureChild(QStringLiteral("create zip of one 2 GB file"), {"create", "zip", out + "/two.zip", src + "/two"});
    ok &= measureChild(QStringLiteral("create zip of one 4.4 GiB file (ZIP64)"),
                       {"create", "zip", out + "/zip64.zip", src + "/zip64"});
    ok &= checkWithTool(QStringLiteral("unzip -t of that ZIP64 archive"), QStringLiteral("/usr/bin/unzip"),
                        {"-tq", out + "/zip64.zip"});
    QDir().mkpath(out + QStringLiteral("/zip64"));
    ok &= measureChild(QStringLiteral("extract its 4.4 GiB member"), {"extract", out + "/zip64.zip", out + "/zip64"});
    QDir(out + QStringLiteral("/zip64")).removeRecursively();
    ok &= measureChild(QStringLiteral("create tar.gz of 18 GiB of zeros"),
                       {"create", "tar.gz", out + "/huge.tar.gz", src + "/huge"});
    ok &= measureChild(QStringLiteral("list tar.gz holding 18 GiB"), {"list", out + "/huge.tar.gz"});

    QDir().mkpath(src + QStringLiteral("/odd"));
    // mkfifo and QFile::link both fail when the name is taken, so leftovers of an earlier run are
    // removed first.
    QFile::remove(src + QStringLiteral("/odd/fifo"));
    ::mkfifo(QFile::encodeName(src + QStringLiteral("/odd/fifo")).constData(), 0600);
    QFile::remove(src + QStringLiteral("/zero"));
    QFile::link(QStringLiteral("/dev/zero"), src + QStringLiteral("/zero"));
    // The refusals run in this process, since they are judged by time and message, not by peak
    // memory.
    ok &= measureRefusal(QStringLiteral("refuse a folder holding a FIFO"), {urlOf(src + "/odd")}, out + "/fifo.zip");
    ok &= measureRefusal(QStringLiteral("refuse a link to /dev/zero"), {urlOf(src + "/zero")}, out + "/zero.zip");
    std::printf("%s\n", ok ? "all within bounds" : "some bounds FAILED");
    return ok ? 0 : 1;
}

int runArchive(const QStringList &args)
{
    // value() gives an empty string when there are no arguments, which matches no verb and so
    // leads to the usage text.
    const QString verb = args.value(0);
    try {
        if (verb == QLatin1String("limits") && args.size() == 2)
            return runLimits(PelkBench::absolutePath(args[1]));
        const int code = runOne(verb, args);
        if (code >= 0)
            return code;
    } catch (const PelkError &error) {
        // An operation that failed ends with 1, a command line that was not understood with 2.
        std::fprintf(stderr, "failed: %s\n", qPrintable(error.message()));
        return 1;
    }
    std::fprintf(stderr, "usage: pelk-bench archive create FORMAT OUT SRC... | extract ARCHIVE DEST | list ARCHIVE"
                         " | limits WORKDIR\n");
    return 2;
}

} // namespace

PELK_BENCH_COMMAND(archive, "archive", "create FORMAT OUT SRC... | extract ARCHIVE DEST | list ARCHIVE | limits WORKDIR", runArchive)
