#include "CrashChild.h"
#include "TestRegistry.h"
#include "TransferTestSupport.h"

#include "Transfers/PartialJournal.h"
#include "Transfers/TransferQueue.h"

#include "Platform/FileOps.h"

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

} // namespace

// The child side of the crash tests: this same test program, started with --class
// TransferCrashChild and the job in its environment, runs one transfer (or a batch of them)
// through a queue with a file, until the parent kills it (or it kills itself at the moment it
// was told); or holds or churns journaled partial items as runs in progress do.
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
