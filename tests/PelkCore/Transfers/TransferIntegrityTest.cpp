#include "TempTree.h"
#include "TestRegistry.h"
#include "TransferTestSupport.h"

#include "Transfers/TransferQueue.h"
#include "Transfers/TransferQueueFile.h"

#include "Platform/FileNameCodec.h"
#include "Platform/FileOps.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Pelk;
using namespace PelkTest;

namespace {

std::optional<ConflictPolicy> policyNamed(const QString &name)
{
    if (name.isEmpty())
        return std::nullopt;
    return conflictPolicyFromRawValue(name).value();
}

QStringList partialsIn(const QString &folder)
{
    return QDir(folder).entryList({QStringLiteral(".pelk-partial-*")}, QDir::AllEntries | QDir::Hidden | QDir::System);
}

// Runs this test program's child class `child` with the environment given, behind the
// command `wrapper` (strace, setpriv) when there is one. Returns its exit code; its output
// lands in *output.
int runChild(const QString &child, const QMap<QString, QString> &environment, const QStringList &wrapper = {},
             QByteArray *output = nullptr)
{
    PelkTest::ToolOptions options;
    QProcessEnvironment &env = options.environment;
    env = QProcessEnvironment::systemEnvironment();
    for (auto it = environment.cbegin(); it != environment.cend(); ++it)
        env.insert(it.key(), it.value());
    // The leak checker cannot run under a tracer and would fail the traced child at its exit.
    if (!wrapper.isEmpty() && env.contains(QStringLiteral("ASAN_OPTIONS")))
        env.insert(QStringLiteral("ASAN_OPTIONS"), env.value(QStringLiteral("ASAN_OPTIONS")) + QStringLiteral(":detect_leaks=0"));
    options.timeoutMs = 240000;
    QStringList arguments = wrapper.mid(1);
    arguments << QCoreApplication::applicationFilePath() << QStringLiteral("--class") << child;
    const QString program = wrapper.isEmpty() ? arguments.takeFirst() : wrapper.first();
    PelkTest::ToolRun run = PelkTest::runTool(program, arguments, options);
    if (output)
        *output = std::move(run.output);
    return run.exitCode;
}

void chownTree(const QString &path, uid_t uid)
{
    QVERIFY(::lchown(QFile::encodeName(path).constData(), uid, uid) == 0);
    if (QFileInfo(path).isDir() && !QFileInfo(path).isSymLink()) {
        for (const QString &name : QDir(path).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot))
            chownTree(path + QLatin1Char('/') + name, uid);
    }
}

// The lines of an strace log that name the calls of interest, in the order they were made.
QStringList traced(const QString &log, const QStringList &calls)
{
    QFile file(log);
    file.open(QIODevice::ReadOnly);
    QStringList lines;
    for (const QByteArray &line : file.readAll().split('\n')) {
        const QString text = QString::fromUtf8(line);
        for (const QString &call : calls) {
            if (text.contains(QLatin1Char(' ') + call + QLatin1Char('(')))
                lines << text;
        }
    }
    return lines;
}

qsizetype firstIndex(const QStringList &lines, const std::function<bool(const QString &)> &matches)
{
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (matches(lines[i]))
            return i;
    }
    return -1;
}

constexpr uid_t nobody = 65534;

// A file of 3 MiB, or a small tree of six files in two folders.
void makeItem(const QString &path, bool file)
{
    if (file) {
        QFile out(path);
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write(patternBytes(3 << 20));
        return;
    }
    for (int i = 0; i < 6; ++i) {
        QDir().mkpath(path + QStringLiteral("/d%1").arg(i % 2));
        QFile out(path + QStringLiteral("/d%1/f%2").arg(i % 2).arg(i));
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write(patternBytes(100000, i));
    }
}

// Read-only folders d0 .. d5, one file in each, as a copy of them is read-only too.
void makeFailingTree(const QString &root)
{
    for (int i = 0; i < 6; ++i) {
        const QString folder = root + QStringLiteral("/d%1").arg(i);
        QDir().mkpath(folder);
        QFile file(folder + QStringLiteral("/f"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("data");
    }
}

// Makes the file of the folder a copy reaches last (the folder's own listing order) unreadable
// for anyone but root, then every folder read-only: the copy fails after the others were copied
// whole, read-only folders included.
void lockLastFolder(const QString &root)
{
    const QStringList order = QDir(root).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Unsorted);
    QVERIFY(!order.isEmpty());
    const QByteArray locked = QFile::encodeName(root + QLatin1Char('/') + order.last() + QStringLiteral("/f"));
    QVERIFY(::chown(locked.constData(), 0, 0) == 0);
    QVERIFY(::chmod(locked.constData(), 0600) == 0);
    for (const QString &name : order)
        QVERIFY(::chmod(QFile::encodeName(root + QLatin1Char('/') + name).constData(), 0555) == 0);
}

} // namespace

// The child side: this test program, started by the tests below (as another user, or under
// strace), runs one job from its environment through a queue of its own and prints how it
// ended; or, with only a queue file, starts a queue (which settles what a killed run left).
class TransferJobChild : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void run()
    {
        const QString queueFile = qEnvironmentVariable("PELK_JOB_QUEUE_FILE");
        const QString source = qEnvironmentVariable("PELK_JOB_SOURCE");
        if (source.isEmpty() && queueFile.isEmpty())
            QSKIP("started only by TransferIntegrityTest");
        std::unique_ptr<TransferQueue> queue = queueFile.isEmpty() ? std::make_unique<TransferQueue>()
                                                                   : std::make_unique<TransferQueue>(queueFile);
        if (source.isEmpty()) {
            blockingWait(queue->jobs()); // the start-up settling has run before this answers
            return;
        }
        const auto kind = qEnvironmentVariable("PELK_JOB_KIND") == QLatin1String("move") ? TransferKind::move : TransferKind::copy;
        const auto job = TransferJob::make(kind, QUrl::fromLocalFile(source), QUrl::fromLocalFile(qEnvironmentVariable("PELK_JOB_DESTINATION")),
                                           policyNamed(qEnvironmentVariable("PELK_JOB_POLICY")));
        const TransferJob done = runJob(*queue, job);
        std::printf("status: %s\n", qPrintable(done.status.description()));
    }
};
static PelkTest::Registrar s_jobChild("TransferJobChild", [] { return std::unique_ptr<QObject>(new TransferJobChild); });

// The child that quits right after a change: the shared queue's last write is still waiting
// for its coalescing interval when the process ends.
class TransferQueueQuitChild : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void run()
    {
        const QString dataHome = qEnvironmentVariable("PELK_QUIT_DATA_HOME");
        if (dataHome.isEmpty())
            QSKIP("started only by TransferIntegrityTest");
        qputenv("XDG_DATA_HOME", QFile::encodeName(dataHome));
        TransferQueue &queue = TransferQueue::shared();
        for (const QString &source : qEnvironmentVariable("PELK_QUIT_SOURCES").split(QLatin1Char('\n'))) {
            const auto job = TransferJob::make(TransferKind::copy, QUrl::fromLocalFile(source), QUrl::fromLocalFile(source + QStringLiteral(".copy")),
                                               ConflictPolicy::skip);
            blockingWait(queue.enqueuePaused(job));
        }
    }
};
static PelkTest::Registrar s_quitChild("TransferQueueQuitChild", [] { return std::unique_ptr<QObject>(new TransferQueueQuitChild); });

class TransferIntegrityTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // A copy onto its own path is a conflict like any other: only keepBoth makes a copy (under
    // a free name); every other answer skips, and nothing ever removes its own source.
    void anItemOntoItsOwnPath_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("policy");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("copyName");
        const int copy = int(TransferKind::copy);
        const int move = int(TransferKind::move);
        const int skipped = int(TransferStatus::Kind::skipped);
        QTest::newRow("copy, keepBoth") << copy << QStringLiteral("keepBoth") << int(TransferStatus::Kind::completed) << QStringLiteral("notes (1).txt");
        QTest::newRow("copy, askEachTime") << copy << QStringLiteral("askEachTime") << skipped << QString();
        QTest::newRow("copy, no policy") << copy << QString() << skipped << QString();
        QTest::newRow("copy, replace") << copy << QStringLiteral("replace") << skipped << QString();
        QTest::newRow("copy, skip") << copy << QStringLiteral("skip") << skipped << QString();
        QTest::newRow("move, replace") << move << QStringLiteral("replace") << skipped << QString();
        QTest::newRow("move, keepBoth") << move << QStringLiteral("keepBoth") << skipped << QString();
    }
    void anItemOntoItsOwnPath()
    {
        QFETCH(int, kind);
        QFETCH(QString, policy);
        QFETCH(int, status);
        QFETCH(QString, copyName);
        TempTree tree;
        const QString notes = tree.makeFile(QStringLiteral("dir/notes.txt"), "mine");
        tree.makeLink(QStringLiteral("alias"), tree.path(QStringLiteral("dir")));
        TransferQueue queue;
        // The same item, also when named through a link to its folder.
        for (const QString &destination : {notes, tree.path(QStringLiteral("alias/notes.txt"))}) {
            const TransferJob done = runJob(queue, TransferJob::make(TransferKind(kind), QUrl::fromLocalFile(notes),
                                                                     QUrl::fromLocalFile(destination), policyNamed(policy)));
            QCOMPARE(int(done.status.kind()), status);
            QCOMPARE(tree.read(QStringLiteral("dir/notes.txt")), QByteArray("mine"));
            if (!copyName.isEmpty()) {
                QCOMPARE(tree.read(QStringLiteral("dir/") + copyName), QByteArray("mine"));
                QCOMPARE(QFileInfo(done.destination.toLocalFile()).fileName(), copyName);
                QVERIFY(QFile::remove(tree.path(QStringLiteral("dir/") + copyName)));
            }
            QCOMPARE(QDir(tree.path(QStringLiteral("dir"))).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                     QStringList{QStringLiteral("notes.txt")});
        }
        // A folder copied inside itself is still refused, whatever the policy.
        const TransferJob inside = runJob(queue, TransferJob::make(TransferKind::copy, tree.url(QStringLiteral("dir")),
                                                                   tree.url(QStringLiteral("dir/sub/dir")), policyNamed(policy)));
        QCOMPARE(inside.status.kind(), TransferStatus::Kind::failed);
        QVERIFY(!tree.exists(QStringLiteral("dir/sub")));
    }

    // Names are bytes: a tree whose names are not UTF-8 is copied under exactly those names,
    // into a new folder whose own name is not UTF-8 either.
    void namesThatAreNotUtf8AreCopiedAsTheyAre()
    {
        TempTree tree;
        const QByteArray root = QFile::encodeName(tree.root());
        const auto at = [&root](const QByteArray &relative) { return QByteArray(root + relative); };
        QVERIFY(::mkdir(at("/src").constData(), 0755) == 0);
        QVERIFY(::mkdir(at("/src/\xff" "folder").constData(), 0755) == 0);
        for (const QByteArray &name : {QByteArray("/src/caf\xe9.txt"), QByteArray("/src/\xff" "folder/inner\xfe")}) {
            const int fd = ::open(at(name).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
            QVERIFY(fd >= 0);
            QCOMPARE(::write(fd, name.constData(), size_t(name.size())), ssize_t(name.size()));
            ::close(fd);
        }
        const QString source = FileNameCodec::decode(at("/src"));
        const QString destination = FileNameCodec::decode(at("/n\xe9w/src"));
        TransferQueue queue;
        const TransferJob done = runJob(queue, TransferJob::make(TransferKind::copy, FileNameCodec::fileUrl(source),
                                                                 FileNameCodec::fileUrl(destination), std::nullopt));
        QCOMPARE(done.status.kind(), TransferStatus::Kind::completed);
        for (const QByteArray &name : {QByteArray("/src/caf\xe9.txt"), QByteArray("/src/\xff" "folder/inner\xfe")}) {
            const int fd = ::open(at("/n\xe9w" + name).constData(), O_RDONLY | O_CLOEXEC);
            QVERIFY2(fd >= 0, name.constData());
            char buffer[256] = {};
            QCOMPARE(::read(fd, buffer, sizeof buffer), ssize_t(name.size()));
            ::close(fd);
            QCOMPARE(QByteArray(buffer), name);
        }
        // The job's destination is the URL of those bytes, and a failure would name them as shown.
        QCOMPARE(done.destination.toString(QUrl::FullyEncoded), QStringLiteral("file://") + tree.root() + QStringLiteral("/n%E9w/src"));
    }

    // What a replace or a move across volumes removes goes only once the new data are on disk;
    // a plain new copy syncs nothing, and keeps its speed.
    void newDataAreDurableBeforeTheOldGo_data()
    {
        QTest::addColumn<QString>("shape");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("policy");
        QTest::addColumn<bool>("removes");
        QTest::newRow("replace a file") << QStringLiteral("file") << QStringLiteral("copy") << QStringLiteral("replace") << true;
        QTest::newRow("replace a folder") << QStringLiteral("tree") << QStringLiteral("copy") << QStringLiteral("replace") << true;
        QTest::newRow("move a file across volumes") << QStringLiteral("file") << QStringLiteral("move") << QString() << true;
        QTest::newRow("move a folder across volumes") << QStringLiteral("tree") << QStringLiteral("move") << QString() << true;
        QTest::newRow("a new copy") << QStringLiteral("tree") << QStringLiteral("copy") << QString() << false;
    }
    void newDataAreDurableBeforeTheOldGo()
    {
        QFETCH(QString, shape);
        QFETCH(QString, kind);
        QFETCH(QString, policy);
        QFETCH(bool, removes);
        const QString strace = QStandardPaths::findExecutable(QStringLiteral("strace"));
        if (strace.isEmpty())
            QSKIP("strace is not installed");
        if (runTool(strace, {QStringLiteral("-o"), QStringLiteral("/dev/null"), QStringLiteral("true")}) != 0)
            QSKIP("strace can't trace here (ptrace is not permitted)");
        TempTree tree;
        QTemporaryDir shm(QStringLiteral("/dev/shm/pelk-test-XXXXXX"));
        const bool move = kind == QLatin1String("move");
        // Moves start on another volume (tmpfs); the source's name is what its removal names.
        const QString source = (move ? shm.path() : tree.root()) + QStringLiteral("/moved-source");
        makeItem(source, shape == QLatin1String("file"));
        const QString destination = tree.path(QStringLiteral("dst/item"));
        if (policy == QLatin1String("replace"))
            tree.makeFile(QStringLiteral("dst/item/old"), "old");
        else
            tree.makeDir(QStringLiteral("dst"));
        const QString log = tree.path(QStringLiteral("trace.log"));
        QByteArray output;
        const int code = runChild(QStringLiteral("TransferJobChild"),
                                  {{QStringLiteral("PELK_JOB_SOURCE"), source}, {QStringLiteral("PELK_JOB_DESTINATION"), destination},
                                   {QStringLiteral("PELK_JOB_KIND"), kind}, {QStringLiteral("PELK_JOB_POLICY"), policy}},
                                  {strace, QStringLiteral("-f"), QStringLiteral("-qq"), QStringLiteral("-o"), log, QStringLiteral("-e"),
                                   QStringLiteral("trace=openat,fsync,fdatasync,syncfs,unlink,unlinkat,rmdir,renameat2")},
                                  &output);
        QCOMPARE(code, 0);
        QVERIFY2(output.contains("status: completed"), output.constData());
        // From the job's first look at its source on: what the process did before is not ours.
        QStringList lines = traced(log, {QStringLiteral("openat"), QStringLiteral("fsync"), QStringLiteral("fdatasync"),
                                         QStringLiteral("syncfs"), QStringLiteral("unlink"), QStringLiteral("unlinkat"), QStringLiteral("rmdir"),
                                         QStringLiteral("renameat2")});
        const qsizetype start = firstIndex(lines, [](const QString &line) { return line.contains(QLatin1String("moved-source")); });
        QVERIFY(start >= 0);
        lines = lines.mid(start);
        lines.removeIf([](const QString &line) { return line.contains(QLatin1String(" openat(")); });
        const auto isSync = [](const QString &line) { return line.contains(QLatin1String("sync")); };
        const qsizetype firstSync = firstIndex(lines, isSync);
        if (!removes) {
            QVERIFY2(firstSync < 0, qPrintable(lines.join(QLatin1Char('\n'))));
            return;
        }
        // The new item's data are synced before it takes the old one's place (the rename of its
        // hidden name), and so before the first removal of what it replaces (set aside under a
        // hidden name) or of the source.
        const auto isRename = [](const QString &line) { return line.contains(QLatin1String(" renameat2(")); };
        const qsizetype commit = firstIndex(lines, [&](const QString &line) { return isRename(line) && line.contains(QLatin1String(".pelk-partial-")); });
        const QString removed = move ? QStringLiteral("\"moved-source\"") : QStringLiteral(".pelk-partial-");
        const qsizetype firstRemoval = firstIndex(lines, [&](const QString &line) {
            return !isSync(line) && !isRename(line) && line.contains(removed);
        });
        QVERIFY2(commit >= 0 && firstRemoval > commit, qPrintable(lines.join(QLatin1Char('\n'))));
        QVERIFY2(firstSync >= 0 && firstSync < commit, qPrintable(lines.join(QLatin1Char('\n'))));
    }

    // Removing what the application made or set aside gets past read-only folders, as an
    // ordinary user: nothing stays behind under a hidden name, and no journal entry is left
    // to fail at every start.
    void readOnlyFoldersNeverKeepTheirLeftovers_data()
    {
        QTest::addColumn<QString>("situation");
        QTest::newRow("replacing a tree that holds one") << QStringLiteral("replace");
        QTest::newRow("settling what a killed run left") << QStringLiteral("recover");
        QTest::newRow("a copy that fails after copying some") << QStringLiteral("fail");
        QTest::newRow("a copy of read-only folders") << QStringLiteral("copy");
    }
    void readOnlyFoldersNeverKeepTheirLeftovers()
    {
        QFETCH(QString, situation);
        const QString setpriv = QStandardPaths::findExecutable(QStringLiteral("setpriv"));
        if (::geteuid() != 0 || setpriv.isEmpty())
            QSKIP("needs root and setpriv to run the transfer as an ordinary user");
        TempTree tree;
        ::chmod(QFile::encodeName(tree.root()).constData(), 0755);
        const QString work = tree.makeDir(QStringLiteral("work"));
        const QString queueFile = work + QStringLiteral("/Pelk/transfer_queue.json");
        const QString partials = work + QStringLiteral("/Pelk/transfer_partials");
        QDir().mkpath(partials);
        const auto makeTree = [](const QString &root, const QByteArray &contents) {
            QDir().mkpath(root + QStringLiteral("/ro/deeper"));
            for (const QString &name : {QStringLiteral("/plain.txt"), QStringLiteral("/ro/f"), QStringLiteral("/ro/deeper/g")}) {
                QFile file(root + name);
                file.open(QIODevice::WriteOnly);
                file.write(contents);
            }
        };
        QMap<QString, QString> environment{{QStringLiteral("PELK_JOB_QUEUE_FILE"), queueFile}};
        const QString destination = work + QStringLiteral("/dst/item");
        if (situation == QLatin1String("replace")) {
            makeTree(work + QStringLiteral("/src/item"), "new");
            makeTree(destination, "old");
            environment.insert(QStringLiteral("PELK_JOB_SOURCE"), work + QStringLiteral("/src/item"));
            environment.insert(QStringLiteral("PELK_JOB_DESTINATION"), destination);
            environment.insert(QStringLiteral("PELK_JOB_POLICY"), QStringLiteral("replace"));
        } else if (situation == QLatin1String("fail") || situation == QLatin1String("copy")) {
            makeFailingTree(work + QStringLiteral("/src/item"));
            QDir().mkpath(work + QStringLiteral("/dst"));
            environment.insert(QStringLiteral("PELK_JOB_SOURCE"), work + QStringLiteral("/src/item"));
            environment.insert(QStringLiteral("PELK_JOB_DESTINATION"), destination);
        } else {
            const QString left = work + QStringLiteral("/dst/.pelk-partial-0B1E2A9C-5D2F-4B6C-8E61-3C9E1F0A7D42");
            makeTree(left, "partial");
            QFile entry(partials + QStringLiteral("/.pelk-partial-0B1E2A9C-5D2F-4B6C-8E61-3C9E1F0A7D42"));
            QVERIFY(entry.open(QIODevice::WriteOnly));
            entry.write(QByteArray(QFile::encodeName(left) + '\0' + '\0'));
        }
        chownTree(work, nobody);
        if (situation == QLatin1String("fail"))
            lockLastFolder(work + QStringLiteral("/src/item"));
        if (situation == QLatin1String("copy")) {
            for (int i = 0; i < 6; ++i)
                ::chmod(QFile::encodeName(work + QStringLiteral("/src/item/d%1").arg(i)).constData(), 0555);
            ::chmod(QFile::encodeName(work + QStringLiteral("/src/item")).constData(), 0555);
        }
        // Read-only folders, as a copy of read-only folders is: the deepest first.
        const QString dst = work + QStringLiteral("/dst");
        for (const QString &item : QDir(dst).entryList(QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot)) {
            ::chmod(QFile::encodeName(dst + QLatin1Char('/') + item + QStringLiteral("/ro/deeper")).constData(), 0555);
            ::chmod(QFile::encodeName(dst + QLatin1Char('/') + item + QStringLiteral("/ro")).constData(), 0555);
        }
        QByteArray output;
        const int code = runChild(QStringLiteral("TransferJobChild"), environment,
                                  {setpriv, QStringLiteral("--reuid=65534"), QStringLiteral("--regid=65534"), QStringLiteral("--clear-groups"),
                                   QStringLiteral("--")},
                                  &output);
        QVERIFY2(code == 0, output.constData());
        if (situation == QLatin1String("fail"))
            QVERIFY2(output.contains("status: failed"), output.constData());
        if (situation == QLatin1String("copy")) {
            // Made inside folders that end read-only, as their sources are.
            QVERIFY2(output.contains("status: completed"), output.constData());
            for (int i = 0; i < 6; ++i) {
                const QString folder = destination + QStringLiteral("/d%1").arg(i);
                QCOMPARE(int(QFileInfo(folder).permissions() & 0x0fff), int(QFileInfo(work + QStringLiteral("/src/item/d0")).permissions() & 0x0fff));
                QFile file(folder + QStringLiteral("/f"));
                QVERIFY(file.open(QIODevice::ReadOnly));
                QCOMPARE(file.readAll(), QByteArray("data"));
            }
            struct stat top;
            QCOMPARE(::stat(QFile::encodeName(destination).constData(), &top), 0);
            QCOMPARE(int(top.st_mode & 07777), 0555);
        }
        if (situation == QLatin1String("replace")) {
            QVERIFY2(output.contains("status: completed"), output.constData());
            QCOMPARE(QFile(destination + QStringLiteral("/ro/deeper/g")).exists(), true);
            QFile moved(destination + QStringLiteral("/plain.txt"));
            QVERIFY(moved.open(QIODevice::ReadOnly));
            QCOMPARE(moved.readAll(), QByteArray("new"));
        }
        QCOMPARE(partialsIn(dst), QStringList());
        QCOMPARE(QDir(partials).entryList(QDir::Files | QDir::Hidden), QStringList());
    }

    // The coalesced write of the job list is never lost: quitting right after a change, and
    // destroying a queue, both write what is pending.
    void lastChangesAreWrittenOnQuitAndDestruction()
    {
        TempTree tree;
        const QStringList sources = {tree.makeFile(QStringLiteral("a"), "a"), tree.makeFile(QStringLiteral("b"), "b"),
                                     tree.makeFile(QStringLiteral("c"), "c")};
        const QString dataHome = tree.makeDir(QStringLiteral("data"));
        QByteArray output;
        QCOMPARE(runChild(QStringLiteral("TransferQueueQuitChild"),
                          {{QStringLiteral("PELK_QUIT_DATA_HOME"), dataHome}, {QStringLiteral("PELK_QUIT_SOURCES"), sources.join(QLatin1Char('\n'))}},
                          {}, &output),
                 0);
        QCOMPARE(TransferQueueFile(dataHome + QStringLiteral("/Pelk/transfer_queue.json")).load().size(), 3);

        const QString file = tree.path(QStringLiteral("own/transfer_queue.json"));
        {
            TransferQueue queue(file);
            for (const QString &source : sources)
                blockingWait(queue.enqueuePaused(TransferJob::make(TransferKind::copy, QUrl::fromLocalFile(source),
                                                                   QUrl::fromLocalFile(source + QStringLiteral(".copy")), ConflictPolicy::skip)));
        }
        QCOMPARE(TransferQueueFile(file).load().size(), 3);
    }
};

PELK_TEST_CLASS(TransferIntegrityTest)
#include "TransferIntegrityTest.moc"
