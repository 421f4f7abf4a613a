/*
 * Runs transfers under a time limit, makes and reads test files, and runs a helper of this
 * executable on a small tmpfs. startRun wraps a coroutine in recordEnd, which notes its end in a
 * shared BoundedRun; finishWithin serves the event loop until that note appears or the limit
 * passes. On the small volume, the helper process prints one line with reportDownload, and
 * runOnSmallVolume collects it through a pipe in the test process.
 */
#include "RemoteTestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QTest>

#include "Platform/FileNameCodec.h"
#include "Remotes/RemoteDownloadError.h"
#include "SpawnedProcess.h"

#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace PelkTest {

// The size is also the seed, so a test can rebuild the expected bytes instead of keeping them. Two
// files of one size come out equal; to tell files apart, give them different sizes.
QByteArray randomBytes(int size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    QRandomGenerator generator(size);
    for (char &byte : bytes)
        byte = char(generator.bounded(256));
    return bytes;
}

QByteArray contents(const QString &path)
{
    // Through the codec: a path whose names are not UTF-8 is read under its own bytes.
    QFile file;
    const int fd = ::open(Pelk::FileNameCodec::encode(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return {};
    // Once this succeeds the QFile owns the descriptor and closes it when destroyed; after a
    // failure it is closed by hand.
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return {};
    }
    // Files under /proc report size 0, and readAll still reads them to their end, which
    // processMentions needs.
    return file.readAll();
}

void write(const QString &path, const QByteArray &data)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    // A failed check returns from this function only, so the caller runs on with the test already
    // marked as failed.
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(data), qint64(data.size()));
}

namespace {

// Both parameters are taken by value, so the coroutine's frame keeps the task and the state alive
// after startRun has returned.
QCoro::Task<> recordEnd(QCoro::Task<> task, std::shared_ptr<BoundedRun> run)
{
    try {
        co_await std::move(task);
    } catch (...) {
        run->failure = std::current_exception();
    }
    // Set last, so whoever sees `ended` also finds `failure` in place.
    run->ended = true;
}

} // namespace

std::shared_ptr<BoundedRun> startRun(QCoro::Task<> task)
{
    const auto run = std::make_shared<BoundedRun>();
    // It runs on by itself; its frame holds the run's state.
    recordEnd(std::move(task), run);
    return run;
}

BoundedRun finishWithin(const std::shared_ptr<BoundedRun> &run, Pelk::CancellationSource cancel, int limitMs,
                        const std::function<bool()> &givenUp)
{
    (void)QTest::qWaitFor([&] { return run->ended || (givenUp && givenUp()); }, limitMs);
    // The wait also succeeds when `givenUp` says so, hence `ended` is asked again rather than the
    // wait's result.
    if (run->ended)
        return *run;
    cancel.cancel();
    // Cancelled, the tools are ended within their grace; a run that still hangs is one more
    // failure, and nothing is left running behind the test.
    if (!QTest::qWaitFor([&run] { return run->ended; }, 60000))
        qFatal("a cancelled transfer did not end");
    BoundedRun late = *run;
    // The shared state says ended by now, but only because of the cancel; the copy tells the
    // caller that the limit was missed and keeps the failure.
    late.ended = false;
    return late;
}

qint64 bytesIn(const QString &folder)
{
    qint64 bytes = 0;
    for (const QFileInfo &file : QDir(folder).entryInfoList(QDir::Files | QDir::Hidden | QDir::NoSymLinks))
        bytes += file.size();
    return bytes;
}

BoundedRun runWithin(QCoro::Task<> task, Pelk::CancellationSource cancel, int limitMs)
{
    return finishWithin(startRun(std::move(task)), std::move(cancel), limitMs);
}

int reportDownload(const std::function<void()> &download)
{
    QByteArray line;
    try {
        download();
        line = "whole";
    } catch (const Pelk::RemoteDownloadError &error) {
        line = error.kind() == Pelk::RemoteDownloadError::Kind::pastFreeSpace ? "pastFreeSpace" : "pastAnnouncedSize";
    } catch (const Pelk::PelkError &error) {
        line = error.message().toUtf8();
    }
    std::fwrite(line.constData(), 1, size_t(line.size()), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
    // A failed download returns 0 too, which leaves exit codes 1 and 97 for runOnSmallVolume to
    // read as a refused namespace or mount.
    return 0;
}

SmallVolumeRun runOnSmallVolume(const QString &mountPoint, int mebibytes, const QString &helper,
                                const QStringList &arguments)
{
    // The mount is made inside the namespace, then the helper takes the shell's place; 97 says
    // the mount could not be made.
    const QString script = QStringLiteral("mount -t tmpfs -o size=%1m pelk-test-volume \"$0\" || exit 97; exec \"$@\"")
                               .arg(mebibytes);
    // The first word after the script becomes $0, the mount point, and the rest become $@, the
    // command to exec. /proc/self/exe is resolved here because inside the shell it would name the
    // shell.
    QStringList command{QStringLiteral("--mount"), QStringLiteral("--propagation"), QStringLiteral("private"), QStringLiteral("--"),
                        QStringLiteral("/bin/sh"), QStringLiteral("-c"), script, mountPoint,
                        QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath(), QStringLiteral("--helper"), helper};
    command += arguments;
    SpawnedProcess run;
    SpawnedProcess::Options options;
    options.output = SpawnedProcess::Stream::pipe;
    SmallVolumeRun result;
    if (!run.start(QStringLiteral("/usr/bin/unshare"), command, options) || !run.waitForExitServingEvents(240000))
        return result;
    // unshare ends with 1 when the machine refuses it; the helper itself always ends with 0.
    result.mounted = run.exitCode() != 97 && !(run.exitCode() == 1 && run.output().isEmpty());
    result.report = run.output().trimmed();
    return result;
}

bool processMentions(const QString &text)
{
    const QByteArray needle = text.toUtf8();
    for (const QString &pid : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        const QByteArray state = contents(QStringLiteral("/proc/%1/stat").arg(pid));
        // The name in parentheses may itself hold a ')', so the last one counts. In "7 (tool) Z 1"
        // it is at index 7 and the state letter at 9.
        const qsizetype end = state.lastIndexOf(')');
        const bool zombie = end >= 0 && end + 2 < state.size() && state.at(end + 2) == 'Z';
        // Arguments are separated by zero bytes here, so a text spanning two of them is not found.
        // A process that ended since the listing reads as empty and does not match.
        if (!zombie && contents(QStringLiteral("/proc/%1/cmdline").arg(pid)).contains(needle))
            return true;
    }
    return false;
}

void addTransferDirections()
{
    QTest::addColumn<QString>("direction");
    QTest::newRow("download") << QStringLiteral("download");
    QTest::newRow("upload") << QStringLiteral("upload");
}

} // namespace PelkTest
