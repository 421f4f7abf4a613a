// The check against the standard tool: one tree synced one way by Pelk and, on a copy of the
// same starting point, by `rsync -a --delete --exclude='.*'`, must end with the same regular
// files (`find -type f`, sorted) holding the same bytes (`cmp`). Only regular files are
// compared, since a plan holds only non-hidden files and neither makes nor removes folders.
#include "TempTree.h"
#include "TestRegistry.h"
#include "TransferTestSupport.h"

#include "Transfers/FolderSync.h"
#include "Transfers/TransferQueue.h"

#include "Platform/FileNameCodec.h"
#include "Platform/ProcessRunner.h"

#include <QStandardPaths>
#include <QTest>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Pelk;
using namespace PelkTest;

namespace {

constexpr time_t baseSeconds = 1600000000;

void makeFile(const QString &root, const QByteArray &relative, const QByteArray &contents, time_t seconds = baseSeconds)
{
    const QByteArray path = QFile::encodeName(root) + '/' + relative;
    for (qsizetype slash = path.indexOf('/', 1); slash > 0; slash = path.indexOf('/', slash + 1))
        ::mkdir(path.left(slash).constData(), 0755);
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    QVERIFY2(fd >= 0, path.constData());
    QCOMPARE(::write(fd, contents.constData(), size_t(contents.size())), ssize_t(contents.size()));
    const struct timespec times[2] = {{seconds, 0}, {seconds, 0}};
    ::futimens(fd, times);
    ::close(fd);
}

// Runs a tool by argument vector; the arguments may be names that are not UTF-8.
ProcessResult run(const QString &tool, const QStringList &arguments)
{
    ProcessRequest request;
    request.program = tool;
    request.arguments = arguments;
    request.timeoutMs = 120000;
    return ProcessRunner::runSync(request);
}

// The regular files below root as `find -type f` lists them, relative and sorted by bytes.
QList<QByteArray> regularFiles(const QString &root)
{
    const ProcessResult found = run(QStringLiteral("find"), {root, QStringLiteral("-type"), QStringLiteral("f"),
                                                             QStringLiteral("-printf"), QStringLiteral("%P\\0")});
    if (!found.succeeded())
        return {"find failed"};
    QList<QByteArray> names = found.standardOutput.split('\0');
    names.removeAll(QByteArray());
    std::sort(names.begin(), names.end());
    return names;
}

// The starting points of both sides: the left tree, and a right tree that differs from it.
void buildTrees(const QString &left, const QString &right)
{
    const QByteArray longAscii = QByteArray(251, 'l') + ".txt"; // 255 bytes, the longest name
    const QByteArray longUtf8 = QString(127, QChar(0xE9)).toUtf8() + "x"; // 255 bytes in UTF-8
    const QList<QPair<QByteArray, QByteArray>> files = {
        {"plain.txt", "plain"},
        {"\xc3\x9cn\xc3\xaf" "code dir/na\xc3\xafve caf\xc3\xa9.txt", "non-ASCII"},
        {"\xe6\x97\xa5\xe6\x9c\xac/\xe3\x83\x95\xe3\x82\xa1\xe3\x82\xa4\xe3\x83\xab.md", "CJK"},
        {"bad\xe9name.txt", "Latin-1 name"},
        {"dir\xff/inner \xfe", "bad bytes in folder and file"},
        {"long/" + longAscii, "long ASCII name"},
        {"long/" + longUtf8, "long UTF-8 name"},
        {"sized.txt", "12345"},
        {"same.txt", "unchanged"},
        {"links/a", "one file, three names"},
        {".hidden", "never synced"},
    };
    for (const auto &[name, contents] : files)
        makeFile(left, name, contents);
    const QByteArray base = QFile::encodeName(left) + '/';
    const auto at = [&base](const char *relative) { return QByteArray(base + relative); };
    QCOMPARE(::link(at("links/a").constData(), at("links/b").constData()), 0);
    ::mkdir(at("elsewhere").constData(), 0755);
    QCOMPARE(::link(at("links/a").constData(), at("elsewhere/c").constData()), 0);
    ::mkdir(at("empty").constData(), 0755);

    makeFile(right, "same.txt", "unchanged");
    makeFile(right, "sized.txt", "123456"); // one byte more, same time
    makeFile(right, "links/b", "an older b", baseSeconds - 100);
    makeFile(right, "extra.txt", "only on the right");
    makeFile(right, "dir\xff/gone\xe9", "only on the right, not UTF-8");
    makeFile(right, ".right-hidden", "left alone by both");
}

} // namespace

class SyncAgainstRsyncTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void oneWaySyncEndsLikeRsync()
    {
        for (const char *tool : {"rsync", "find", "cmp", "cp"}) {
            if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty())
                QSKIP(qPrintable(QStringLiteral("%1 is not installed").arg(QString::fromLatin1(tool))));
        }
        TempTree tree;
        const QString left = tree.makeDir(QStringLiteral("L"));
        const QString start = tree.makeDir(QStringLiteral("start"));
        buildTrees(left, start);
        if (QTest::currentTestFailed())
            return;
        const QString ours = tree.path(QStringLiteral("pelk"));
        const QString theirs = tree.path(QStringLiteral("rsync"));
        QVERIFY(run(QStringLiteral("cp"), {QStringLiteral("-a"), start, ours}).succeeded());
        QVERIFY(run(QStringLiteral("cp"), {QStringLiteral("-a"), start, theirs}).succeeded());

        const SyncPlan plan = blockingWait(FolderSync::plan(SyncDirection::oneWay(QUrl::fromLocalFile(left), QUrl::fromLocalFile(ours))));
        QVERIFY(plan.conflicts.isEmpty());
        TransferQueue queue;
        blockingWait(FolderSync::apply(plan, &queue));
        for (const TransferJob &job : waitUntilAllFinal(queue))
            QVERIFY2(job.status.kind() == TransferStatus::Kind::completed, qPrintable(job.status.description()));
        const ProcessResult rsync = run(QStringLiteral("rsync"), {QStringLiteral("-a"), QStringLiteral("--delete"), QStringLiteral("--exclude=.*"),
                                                                  left + QLatin1Char('/'), theirs + QLatin1Char('/')});
        QVERIFY2(rsync.succeeded(), rsync.standardError.constData());

        const QList<QByteArray> files = regularFiles(ours);
        QCOMPARE(files, regularFiles(theirs));
        QVERIFY(files.contains("dir\xff/inner \xfe"));
        QVERIFY(files.contains("elsewhere/c"));
        QVERIFY(!files.contains("extra.txt"));
        for (const QByteArray &file : files) {
            const QByteArray mine = QFile::encodeName(ours) + '/' + file;
            const QByteArray rsyncs = QFile::encodeName(theirs) + '/' + file;
            const ProcessResult same = run(QStringLiteral("cmp"), {FileNameCodec::decode(mine), FileNameCodec::decode(rsyncs)});
            QVERIFY2(same.succeeded(), QByteArray(file + ": " + same.standardOutput + same.standardError).constData());
        }
    }
};

PELK_TEST_CLASS(SyncAgainstRsyncTest)
#include "SyncAgainstRsyncTest.moc"
