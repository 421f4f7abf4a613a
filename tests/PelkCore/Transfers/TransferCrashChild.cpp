#include "CrashChild.h"
#include "WindowModelStores.h"
#include "TempTree.h"
#include "TestRegistry.h"
#include "TransferTestSupport.h"

#include "Archives/ArchiveService.h"
#include "Models/AppState/AppState.h"
#include "Models/FileOperations/FileTemplates.h"
#include "Models/FileOperations/NewItems.h"
#include "Rename/BulkRenameEngine.h"
#include "Services/LeftoverSweep.h"
#include "Transfers/TransferQueue.h"

#include "Platform/BlockingWait.h"
#include "Platform/FileOps.h"
#include "Platform/PartialJournal.h"

#include <QDirIterator>
#include <QTest>

#include <csignal>
#include <deque>
#include <memory>
#include <pthread.h>
#include <sched.h>
#include <sys/inotify.h>
#include <thread>
#include <unistd.h>

using namespace Pelk;
using namespace PelkTest;

namespace {

QString journalOf(const QString &queueFile)
{
    return TransferQueue::journalFolder(queueFile);
}

// Ends this process with SIGKILL once `count` entries below root have been removed, as a crash
// at that moment of a move's removal would. Every folder is watched before the move begins;
// the watching thread runs ahead of the removal (real-time where that is allowed), so the end
// comes at the moment counted, not after the whole removal.
void killAfterRemovals(const QString &root, int count)
{
    const int fd = ::inotify_init1(IN_CLOEXEC);
    if (fd < 0)
        ::_exit(4);
    QStringList folders{root};
    QDirIterator it(root, QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext())
        folders << it.next();
    for (const QString &folder : std::as_const(folders)) {
        if (::inotify_add_watch(fd, QFile::encodeName(folder).constData(), IN_DELETE) < 0)
            ::_exit(4);
    }
    std::thread([fd, count] {
        sched_param param{};
        param.sched_priority = 1;
        ::pthread_setschedparam(::pthread_self(), SCHED_FIFO, &param); // best effort
        alignas(inotify_event) char buffer[8192];
        int removed = 0;
        for (;;) {
            const ssize_t n = ::read(fd, buffer, sizeof buffer);
            if (n <= 0)
                continue;
            for (const char *at = buffer; at < buffer + n;) {
                const auto *event = reinterpret_cast<const inotify_event *>(at);
                removed += (event->mask & IN_DELETE) ? 1 : 0;
                at += sizeof(inotify_event) + event->len;
            }
            if (removed >= count)
                ::kill(::getpid(), SIGKILL);
        }
    }).detach();
}

// Ends this process with SIGKILL as soon as an item is renamed to `path`: the moment a copy is
// committed. The watching thread runs ahead of the run that renames (real-time where that is
// allowed), so the end comes before the run's next step.
void killOnceNamed(const QString &path)
{
    const int fd = ::inotify_init1(IN_CLOEXEC);
    if (fd < 0 || ::inotify_add_watch(fd, QFile::encodeName(QFileInfo(path).path()).constData(), IN_MOVED_TO) < 0)
        ::_exit(4);
    const QByteArray name = QFile::encodeName(QFileInfo(path).fileName());
    std::thread([fd, name] {
        sched_param param{};
        param.sched_priority = 1;
        ::pthread_setschedparam(::pthread_self(), SCHED_FIFO, &param); // best effort
        alignas(inotify_event) char buffer[8192];
        for (;;) {
            const ssize_t n = ::read(fd, buffer, sizeof buffer);
            for (const char *at = buffer; n > 0 && at < buffer + n;) {
                const auto *event = reinterpret_cast<const inotify_event *>(at);
                if (event->len > 0 && name == event->name)
                    ::kill(::getpid(), SIGKILL);
                at += sizeof(inotify_event) + event->len;
            }
        }
    }).detach();
}

// Ends this process with SIGKILL once the hidden partials in folder hold at least `bytes`: an
// action outside the queue killed while it copies or writes. Looked at from a thread of its own
// that runs ahead of the copy (real-time where that is allowed).
void killOncePartialHolds(const QString &folder, qint64 bytes)
{
    std::thread([folder, bytes] {
        sched_param param{};
        param.sched_priority = 1;
        ::pthread_setschedparam(::pthread_self(), SCHED_FIFO, &param); // best effort
        for (;;) {
            if (partialProgress(folder) >= bytes)
                ::kill(::getpid(), SIGKILL);
            ::usleep(100);
        }
    }).detach();
}

// Renames f0 → f1 → f2 → f3 → f0 in folder (each through a hidden name) and g → h (directly) as
// Bulk Rename does, and ends this process with SIGKILL right after its move number killAfter.
[[noreturn]] void renameInCycle(const QString &folder, int killAfter)
{
    const auto url = [&folder](const QString &name) { return QUrl::fromLocalFile(folder + QLatin1Char('/') + name); };
    RenamePlan plan;
    for (int i = 0; i < 4; ++i)
        plan.entries << RenamePlanEntry{url(QStringLiteral("f%1").arg(i)), url(QStringLiteral("f%1").arg((i + 1) % 4)), RenameStatus::ok()};
    plan.entries << RenamePlanEntry{url(QStringLiteral("g")), url(QStringLiteral("h")), RenameStatus::ok()};
    auto moves = std::make_shared<int>(0);
    BulkRenameEngine engine([moves, killAfter](const QString &from, const QString &to) {
        FileOps::renameNoReplace(from, to);
        if (++*moves == killAfter)
            ::kill(::getpid(), SIGKILL);
    });
    engine.commit(plan);
    ::_exit(0);
}

// An action outside the queue, as the window runs it: its hidden items are noted in the files'
// journal of the data folder that holds the queue file's folder ("Pelk"). The child ends itself
// once the partial under `destination` holds `limit` bytes, or, renaming, after move `limit`.
[[noreturn]] void runAction(const QString &queueFile, const QString &mode, const QString &source, const QString &destination)
{
    qputenv("XDG_DATA_HOME", QFile::encodeName(QFileInfo(QFileInfo(queueFile).path()).path()));
    const int limit = qEnvironmentVariableIntValue("PELK_CRASH_LIMIT");
    if (mode == QLatin1String("start")) {
        // The next start of the application, as main sweeps.
        LeftoverSweep::run();
        ::_exit(0);
    }
    if (mode == QLatin1String("rename"))
        renameInCycle(source, limit);
    const QString folder = QFileInfo(destination).path();
    killOncePartialHolds(mode == QLatin1String("new-folder") ? destination : folder, limit);
    if (mode == QLatin1String("duplicate")) {
        AppState app(PelkTest::windowStores());
        blockingWait(app.duplicateInPlace({QUrl::fromLocalFile(source)}));
    } else if (mode == QLatin1String("new-folder")) {
        NewItems::createFolderAndMove(QUrl::fromLocalFile(folder), QFileInfo(destination).fileName(), {QUrl::fromLocalFile(source)});
    } else if (mode == QLatin1String("template")) {
        FileTemplate text{QStringLiteral("txt"), QStringLiteral("Text"), QStringLiteral("txt"), {}, {}};
        text.body = QString::fromLatin1(readFile(source));
        FileTemplates::create(text, QUrl::fromLocalFile(folder), QFileInfo(destination).fileName());
    } else if (mode == QLatin1String("archive")) {
        // As the archive sheet does: the application's service, noting in the data folder.
        ArchiveService service;
        blockingWait(service.create(ArchiveFormat::tar, {QUrl::fromLocalFile(source)}, QUrl::fromLocalFile(destination)));
    }
    ::_exit(0);
}

} // namespace

// The child side of the crash tests: this same test program, started with --class
// TransferCrashChild and the job in its environment, runs one transfer (or a batch of them)
// through a queue with a file, until the parent kills it (or it kills itself at the moment it
// was told); or holds or churns journaled partial items as runs in progress do; or runs an
// action that copies, moves or renames outside the queue and kills itself half-way.
class TransferCrashChild : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void run()
    {
        const QString queueFile = qEnvironmentVariable("PELK_CRASH_QUEUE_FILE");
        if (queueFile.isEmpty())
            QSKIP("started only by the crash tests");
        const QString source = qEnvironmentVariable("PELK_CRASH_SOURCE");
        const QString destination = qEnvironmentVariable("PELK_CRASH_DESTINATION");
        const QString mode = qEnvironmentVariable("PELK_CRASH_MODE");
        if (QStringList{QStringLiteral("duplicate"), QStringLiteral("new-folder"), QStringLiteral("template"), QStringLiteral("rename"),
                        QStringLiteral("archive"), QStringLiteral("start")}
                .contains(mode))
            runAction(queueFile, mode, source, destination);
        if (mode == QLatin1String("aside")) {
            // The moment of a replace without an atomic exchange, between setting the old item
            // aside and moving the new one in.
            auto journal = std::make_shared<PartialJournal>(journalOf(queueFile));
            auto *aside = new PartialJournal::Item(journal, FileOps::temporarySiblingPath(destination), destination);
            FileOps::renameNoReplace(destination, aside->path());
            ::_exit(0);
        }
        if (mode == QLatin1String("hold"))
            hold(queueFile, destination);
        if (mode == QLatin1String("churn"))
            churn(queueFile, destination);
        if (const int count = qEnvironmentVariableIntValue("PELK_CRASH_KILL_AFTER_REMOVALS"); count > 0)
            killAfterRemovals(source, count);
        if (qEnvironmentVariableIntValue("PELK_CRASH_KILL_ON_COMMIT") == 1)
            killOnceNamed(destination);
        // pelk-bench's queue: no file of jobs, the application's journal.
        std::unique_ptr<TransferQueue> queue = mode == QLatin1String("journaled-copy")
            ? std::make_unique<TransferQueue>(TransferQueue::Journal{journalOf(queueFile)})
            : std::make_unique<TransferQueue>(queueFile);
        blockingWait(queue->setBandwidthLimit(qEnvironmentVariableIntValue("PELK_CRASH_LIMIT")));
        if (mode.startsWith(QLatin1String("batch")))
            runBatch(*queue, source, destination);
        const auto kind = mode == QLatin1String("move") ? TransferKind::move : TransferKind::copy;
        const auto policy = conflictPolicyFromRawValue(qEnvironmentVariable("PELK_CRASH_POLICY"));
        const auto job = TransferJob::make(kind, QUrl::fromLocalFile(source), QUrl::fromLocalFile(destination), policy);
        runJob(*queue, job);
        ::_exit(0);
    }

private:
    // Copies (or moves) every file of the source folder into the destination folder as a paste
    // does, one job per file, and waits for the end.
    [[noreturn]] static void runBatch(TransferQueue &queue, const QString &source, const QString &destination)
    {
        const auto kind = qEnvironmentVariable("PELK_CRASH_MODE") == QLatin1String("batch-move") ? TransferKind::move : TransferKind::copy;
        QList<TransferJob> jobs;
        for (const QString &name : QDir(source).entryList(QDir::Files, QDir::Name))
            jobs << TransferJob::make(kind, QUrl::fromLocalFile(source + QLatin1Char('/') + name),
                                      QUrl::fromLocalFile(destination + QLatin1Char('/') + name), ConflictPolicy::askEachTime);
        blockingWait(queue.enqueueAll(jobs));
        waitUntilAllFinal(queue, 600000);
        ::_exit(0);
    }

    // A transfer's work in progress, noted in the journal as a run notes it, held until the
    // parent ends this process: says "ready" once the partial item stands.
    [[noreturn]] static void hold(const QString &queueFile, const QString &destination)
    {
        auto journal = std::make_shared<PartialJournal>(journalOf(queueFile));
        auto *item = new PartialJournal::Item(journal, FileOps::temporarySiblingPath(destination));
        QFile partial(item->path());
        if (!partial.open(QIODevice::WriteOnly) || partial.write("work in progress") < 0)
            ::_exit(3);
        partial.close();
        std::fputs("ready\n", stdout);
        std::fflush(stdout);
        for (;;)
            ::pause();
    }

    // Runs in progress one after another, as many copies do: each notes its partial item in
    // the journal, makes it, and later settles it, a few at a time, until the parent ends this
    // process. An entry of its own that vanished while it held the item (another process's
    // start took it) ends it with status 7: had it died then, its partial would stay hidden.
    [[noreturn]] static void churn(const QString &queueFile, const QString &destination)
    {
        const QString folder = journalOf(queueFile);
        auto journal = std::make_shared<PartialJournal>(folder);
        std::deque<std::unique_ptr<PartialJournal::Item>> items;
        for (;;) {
            items.push_back(std::make_unique<PartialJournal::Item>(journal, FileOps::temporarySiblingPath(destination)));
            QFile partial(items.back()->path());
            if (!partial.open(QIODevice::WriteOnly))
                ::_exit(3);
            partial.close();
            if (items.size() <= 8)
                continue;
            if (!QFileInfo::exists(folder + QLatin1Char('/') + QFileInfo(items.front()->path()).fileName())) {
                std::fputs("an entry of a live process was taken\n", stderr);
                ::_exit(7);
            }
            items.pop_front();
        }
    }
};

// Not a test of its own: started only by the crash tests.
static PelkTest::Registrar s_crashChild("TransferCrashChild", [] { return std::unique_ptr<QObject>(new TransferCrashChild); });
#include "TransferCrashChild.moc"
