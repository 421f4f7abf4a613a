// The SMB driver against a recording stand-in for gio: the exact command lines and answers on
// standard input, the mount's life (shared runs, adopted mounts, time limits, release), and
// the file operations on the "mounted" folder, which the stand-in makes a plain local folder.
#include "FakeGio.h"
#include "TempTree.h"
#include "../RemoteTestSupport.h"
#include "TestRegistry.h"

#include "Platform/BlockingWait.h"
#include "Platform/FileSystemError.h"
#include "Platform/PelkError.h"
#include "Remotes/RemoteDownloadError.h"
#include "Remotes/SMB/SMBDriver.h"
#include "Remotes/SMB/SMBError.h"

#include <QFile>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QTest>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <unistd.h>

using namespace Pelk;
using namespace PelkTest;
using PelkTest::FakeGio;

namespace {

const SMBCredentials kAnn(QStringLiteral("nas.example:4450"), QStringLiteral("media"), QStringLiteral("ann"),
                          QStringLiteral("s3cret pass"), std::nullopt);
const QString kURL = QStringLiteral("smb://ann@nas.example:4450/media/");

std::shared_ptr<SMBDriver> driverOver(const FakeGio &fake, SMBDriverConfig config = {}, SMBCredentials credentials = kAnn)
{
    return SMBDriver::create(std::move(credentials), config, fake.gioPath(), fake.gioPath());
}

QStringList infoArguments()
{
    return {QStringLiteral("info"), QStringLiteral("-a"), QStringLiteral("standard::name"), kURL};
}

// The limit of the runs a test makes time out: short, yet long enough for a run that ends (a
// script that records itself) on a machine under load.
constexpr double toolLimit = 3;

// What a run that should succeed gave, its failure as the text (never an exception out of the
// test, which would end the whole class).
QString resultOf(QCoro::Task<QString> task)
{
    try {
        return blockingWait(std::move(task));
    } catch (const PelkError &error) {
        return QStringLiteral("failed: ") + error.message();
    }
}

QStringList unmountArguments()
{
    return {QStringLiteral("mount"), QStringLiteral("-u"), kURL};
}

} // namespace

class SMBDriverToolsTest : public QObject
{
    Q_OBJECT

private slots:
    // gio mounts the location and is told the password on its standard input; the mount
    // point is what gio info reports; a second mount() runs nothing.
    void mountsThroughGio()
    {
        FakeGio fake;
        const std::shared_ptr<SMBDriver> driver = driverOver(fake);
        QCOMPARE(blockingWait(driver->mount()), fake.share());
        QCOMPARE(blockingWait(driver->mount()), fake.share());
        QVERIFY(driver->ownsMount());
        const QList<FakeGio::Call> calls = fake.calls();
        QCOMPARE(calls.size(), 2);
        QCOMPARE(calls[0].arguments, (QStringList{QStringLiteral("mount"), kURL}));
        QCOMPARE(calls[0].standardInput, QByteArray("\ns3cret pass\n"));
        QCOMPARE(calls[1].arguments, infoArguments());
        QCOMPARE(calls[1].standardInput, QByteArray());
        for (const FakeGio::Call &call : calls)
            QVERIFY(!call.arguments.join(QLatin1Char(' ')).contains(QStringLiteral("s3cret")));

        blockingWait(driver->unmount());
        QCOMPARE(driver->mountPoint(), std::nullopt);
        QCOMPARE(fake.calls().last().arguments, unmountArguments());
        blockingWait(driver->unmount()); // nothing mounted: no tool
        QCOMPARE(fake.calls().size(), 3);
    }

    void overlappingMountsShareOneRun()
    {
        FakeGio fake;
        fake.reply(0, {}, {}, 0, "sleep 0.3\n");
        const std::shared_ptr<SMBDriver> driver = driverOver(fake);
        QCoro::Task<QString> first = driver->mount();
        QCoro::Task<QString> second = driver->mount();
        QCOMPARE(blockingWait(std::move(first)), fake.share());
        QCOMPARE(blockingWait(std::move(second)), fake.share());
        QCOMPARE(fake.calls().size(), 2); // one mount, one info
    }

    // A share already mounted in the session is used and left mounted for its owner.
    void anExistingMountIsAdoptedAndLeftInPlace()
    {
        FakeGio fake;
        fake.reply(0, {}, "\n(process:1): GVFS-WARNING **: noise\ngio: " + kURL.toUtf8() + ": Location is already mounted\n", 2);
        const std::shared_ptr<SMBDriver> driver = driverOver(fake);
        QCOMPARE(blockingWait(driver->mount()), fake.share());
        QVERIFY(!driver->ownsMount());
        blockingWait(driver->unmount());
        QCOMPARE(driver->mountPoint(), std::nullopt);
        QCOMPARE(fake.calls().size(), 2); // mount and info; no unmount
    }

    void failuresAreClassified_data()
    {
        QTest::addColumn<QByteArray>("out");
        QTest::addColumn<QByteArray>("err");
        QTest::addColumn<QString>("message");
        QTest::newRow("password refused") << QByteArray("Authentication Required\nPassword: \nAuthentication Required\nDomain: \n")
                                          << QByteArray("(process:9): libsecret-WARNING **: out of sync\n")
                                          << SMBError::authenticationFailed().message();
        QTest::newRow("unknown share")
            << QByteArray("Authentication Required\nPassword: \n")
            << QByteArray("gio: smb://ann@nas.example:4450/media/: Failed to mount Windows share: No such file or directory\n")
            << QStringLiteral("SMB share not found: media"); // the share asked for, not gio's words
    }

    void failuresAreClassified()
    {
        QFETCH(QByteArray, out);
        QFETCH(QByteArray, err);
        QFETCH(QString, message);
        FakeGio fake;
        fake.reply(0, out, err, 2);
        const std::shared_ptr<SMBDriver> driver = driverOver(fake);
        const std::optional<SMBError> error = errorOf<SMBError>(driver->mount());
        QVERIFY(error);
        QCOMPARE(error->message(), message);
        QCOMPARE(driver->mountPoint(), std::nullopt);
        QCOMPARE(fake.calls().size(), 1);
    }

    // A share gio mounted but that has no local folder (no FUSE daemon) is of no use: it is
    // unmounted again and the mount fails.
    void aMountWithoutLocalFolderIsUndone()
    {
        FakeGio fake;
        fake.reply(1, "name: /\nuri: smb://x/\n");
        const std::shared_ptr<SMBDriver> driver = driverOver(fake);
        const std::optional<SMBError> error = errorOf<SMBError>(driver->mount());
        QVERIFY(error);
        QCOMPARE(error->kind(), SMBError::Kind::mountFailed);
        QVERIFY(error->message().contains(QStringLiteral("gvfsd-fuse")));
        QCOMPARE(fake.calls().size(), 3);
        QCOMPARE(fake.calls()[2].arguments, unmountArguments());
    }

    void credentialsThatCannotMakeALocationAreRefused_data()
    {
        QTest::addColumn<QString>("host");
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("share");
        QTest::addColumn<QString>("password");
        QTest::addColumn<int>("kind");
        const int host = int(SMBError::Kind::invalidHost);
        const int mount = int(SMBError::Kind::mountFailed);
        QTest::newRow("host with a slash") << "nas/other" << "ann" << "s" << "p" << host;
        QTest::newRow("host with user info") << "evil@nas" << "ann" << "s" << "p" << host;
        QTest::newRow("host with a path") << "127.0.0.1:/etc" << "ann" << "s" << "p" << host;
        QTest::newRow("host as an option") << "-x" << "ann" << "s" << "p" << host;
        QTest::newRow("user with a line break") << "nas" << "ann\nx" << "s" << "p" << host;
        QTest::newRow("no share") << "nas" << "ann" << "" << "p" << mount;
        QTest::newRow("password of two lines") << "nas" << "ann" << "s" << "p\nq" << mount;
    }

    void credentialsThatCannotMakeALocationAreRefused()
    {
        QFETCH(QString, host);
        QFETCH(QString, user);
        QFETCH(QString, share);
        QFETCH(QString, password);
        QFETCH(int, kind);
        FakeGio fake;
        const std::shared_ptr<SMBDriver> driver = driverOver(fake, {}, SMBCredentials(host, share, user, password, std::nullopt));
        const std::optional<SMBError> error = errorOf<SMBError>(driver->mount());
        QVERIFY(error);
        QCOMPARE(int(error->kind()), kind);
        QCOMPARE(fake.calls().size(), 0);
    }

    void aMissingToolIsNamed()
    {
        FakeGio fake;
        const std::shared_ptr<SMBDriver> driver =
            SMBDriver::create(kAnn, {}, QStringLiteral("/nonexistent/gio"), QStringLiteral("/nonexistent/gio"));
        QCOMPARE(errorOf<SMBError>(driver->mount()), SMBError::toolMissing(QStringLiteral("/nonexistent/gio")));
    }

    // At the limit gio is ended and reaped, the mount fails, and the mount that gio may still
    // have completed meanwhile is unmounted before the next mount starts.
    void aMountPastItsLimitIsEndedAndUndone()
    {
        FakeGio fake;
        fake.reply(0, {}, {}, 0, "sleep 30\n");
        // A limit that a loaded machine keeps for the runs that do end (the second mount's).
        const std::shared_ptr<SMBDriver> driver = driverOver(fake, SMBDriverConfig{toolLimit, 5});
        QCOMPARE(errorOf<SMBError>(driver->mount()), SMBError::timeout());
        QCOMPARE(driver->mountPoint(), std::nullopt);
        QCOMPARE(fake.calls().size(), 1);
        QVERIFY(isGone(fake.calls()[0].pid));

        QCOMPARE(resultOf(driver->mount()), fake.share());
        const QList<FakeGio::Call> calls = fake.calls();
        QCOMPARE(calls.size(), 4);
        QCOMPARE(calls[1].arguments, unmountArguments());
        QCOMPARE(calls[2].arguments, (QStringList{QStringLiteral("mount"), kURL}));
    }

    void anUnmountPastItsLimitForgetsTheMount()
    {
        FakeGio fake;
        fake.reply(2, {}, {}, 0, "sleep 30\n");
        const std::shared_ptr<SMBDriver> driver = driverOver(fake, SMBDriverConfig{30, toolLimit});
        QCOMPARE(resultOf(driver->mount()), fake.share());
        QCOMPARE(errorOf<SMBError>(driver->unmount()), SMBError::timeout());
        QCOMPARE(driver->mountPoint(), std::nullopt);
        QCOMPARE(fake.calls().size(), 3);
        QVERIFY(isGone(fake.calls()[2].pid));
    }

    // GVfs refuses an unmount while any other job of the share runs, a lookup as much as an
    // open file: the refusal is tried again within the limit, and a share still busy at the
    // limit is an error that forgets the mount all the same.
    // The limit bounds all the tries together: a share busy for a moment is given one that a
    // loaded machine keeps for two runs of the stand-in and the pause between them.
    void aBusyUnmountStillForgetsTheMount_data()
    {
        QTest::addColumn<int>("busyRuns");
        QTest::addColumn<double>("unmountLimit");
        QTest::newRow("busy for a moment") << 1 << 30.0;
        QTest::newRow("busy past the limit") << 1000 << toolLimit;
    }

    void aBusyUnmountStillForgetsTheMount()
    {
        QFETCH(int, busyRuns);
        QFETCH(double, unmountLimit);
        FakeGio fake;
        for (int run = 2; run < 2 + std::min(busyRuns, 100); ++run)
            fake.reply(run, {}, "gio: " + kURL.toUtf8() + ": File system is busy\n", 2);
        const std::shared_ptr<SMBDriver> driver = driverOver(fake, SMBDriverConfig{30, unmountLimit});
        blockingWait(driver->mount());
        const std::optional<SMBError> error = errorOf<SMBError>(driver->unmount());
        QCOMPARE(driver->mountPoint(), std::nullopt);
        const QList<FakeGio::Call> calls = fake.calls();
        for (qsizetype run = 2; run < calls.size(); ++run) {
            // The last retry of a share busy past the limit is stopped at the limit, on a
            // loaded machine before the stand-in has written its arguments down.
            if (busyRuns > 1 && run == calls.size() - 1 && calls[run].arguments.isEmpty())
                continue;
            QCOMPARE(calls[run].arguments, unmountArguments());
        }
        if (busyRuns == 1) {
            QCOMPARE(error, std::nullopt);
            QCOMPARE(calls.size(), 4);
        } else {
            QVERIFY(error);
            QVERIFY(error->text().startsWith(QStringLiteral("share is busy; close any open files in ")));
            QVERIFY(calls.size() > 3);
        }
        // Forgotten: nothing more is run.
        blockingWait(driver->unmount());
        blockingWait(driver->disconnect());
        QCOMPARE(fake.calls().size(), calls.size());
    }

    // The owner's thread does not wait: the share is unmounted on a worker.
    void releaseUnmounts()
    {
        FakeGio fake;
        std::shared_ptr<SMBDriver> driver = driverOver(fake);
        blockingWait(driver->mount());
        driver.reset();
        // The recording of the last call may still be being written when it first shows.
        QTRY_VERIFY(fake.calls().size() == 3 && !fake.calls()[2].arguments.isEmpty());
        QCOMPARE(fake.calls()[2].arguments, unmountArguments());
    }

    void operationsNeedAMount()
    {
        FakeGio fake;
        const std::shared_ptr<SMBDriver> driver = driverOver(fake);
        QCOMPARE(errorOf<SMBError>(driver->list(QStringLiteral("/"))), SMBError::notMounted());
        QCOMPARE(errorOf<SMBError>(driver->mkdir(QStringLiteral("/a"))), SMBError::notMounted());
        QCOMPARE(errorOf<SMBError>(driver->remove(QStringLiteral("/a"))), SMBError::notMounted());
        QCOMPARE(errorOf<SMBError>(driver->download(QStringLiteral("/a"), fake.path(QStringLiteral("x")))), SMBError::notMounted());
        QCOMPARE(errorOf<SMBError>(driver->upload(fake.path(QStringLiteral("x")), QStringLiteral("/a"))), SMBError::notMounted());
        QCOMPARE(fake.calls().size(), 0);
    }

    // Nothing outside the share is ever reached: "." and ".." segments and NULs are refused,
    // and the share itself is no item to remove.
    void pathsOutsideTheShareAreRefused()
    {
        FakeGio fake;
        fake.tree().makeFile(QStringLiteral("mnt/keep.txt"), "outside");
        fake.tree().makeFile(QStringLiteral("mnt/share/inside.txt"), "inside");
        const std::shared_ptr<SMBDriver> driver = driverOver(fake);
        blockingWait(driver->mount());
        const QStringList refused{QStringLiteral("/.."), QStringLiteral(".."), QStringLiteral("/a/../../keep.txt"),
                                  QStringLiteral("/./inside.txt"), QStringLiteral("/inside.txt") + QChar(u'\0')};
        for (const QString &path : refused) {
            QCOMPARE(errorOf<SMBError>(driver->remove(path)), SMBError::invalidPath(path));
            QCOMPARE(errorOf<SMBError>(driver->list(path)), SMBError::invalidPath(path));
            QCOMPARE(errorOf<SMBError>(driver->mkdir(path)), SMBError::invalidPath(path));
            QCOMPARE(errorOf<SMBError>(driver->upload(fake.path(QStringLiteral("mnt/keep.txt")), path)), SMBError::invalidPath(path));
        }
        for (const QString &root : {QString(), QStringLiteral("/"), QStringLiteral("///")})
            QCOMPARE(errorOf<SMBError>(driver->remove(root)), SMBError::invalidPath(root));
        QCOMPARE(fake.tree().read(QStringLiteral("mnt/keep.txt")), QByteArray("outside"));
        QCOMPARE(fake.tree().read(QStringLiteral("mnt/share/inside.txt")), QByteArray("inside"));
    }

    void listsTheMountedFolder()
    {
        FakeGio fake;
        fake.tree().makeFile(QStringLiteral("mnt/share/docs/a.txt"), "12345");
        fake.tree().makeDir(QStringLiteral("mnt/share/docs/sub"));
        fake.tree().makeFile(QStringLiteral("mnt/share/docs/.hidden"), "h");
        fake.tree().makeLink(QStringLiteral("mnt/share/docs/link"), QStringLiteral("sub"));
        const QDateTime when(QDate(2024, 5, 1), QTime(10, 20, 30), Qt::UTC);
        fake.tree().setModified(QStringLiteral("mnt/share/docs/a.txt"), when);
        const std::shared_ptr<SMBDriver> driver = driverOver(fake);
        blockingWait(driver->mount());

        QList<RemoteEntry> entries = blockingWait(driver->list(QStringLiteral("//docs//")));
        std::sort(entries.begin(), entries.end(), [](const RemoteEntry &a, const RemoteEntry &b) { return a.name < b.name; });
        QCOMPARE(entries.size(), 3);
        QCOMPARE(entries[0], (RemoteEntry{QStringLiteral("/docs/a.txt"), QStringLiteral("a.txt"), 5, false, false, when}));
        QCOMPARE(entries[1].path, QStringLiteral("/docs/link"));
        QVERIFY(!entries[1].isSymlink);
        QVERIFY(!entries[1].isDirectory); // the link itself, not its target
        QCOMPARE(entries[2].path, QStringLiteral("/docs/sub"));
        QVERIFY(entries[2].isDirectory);
        QCOMPARE(entries[2].size, 0);

        const QList<RemoteEntry> root = blockingWait(driver->list(QString()));
        QCOMPARE(root.size(), 1);
        QCOMPARE(root[0].path, QStringLiteral("/docs"));
        QCOMPARE(errorOf<SMBError>(driver->list(QStringLiteral("/missing"))),
                 SMBError::noSuchFile(fake.share() + QStringLiteral("/missing")));
    }

    void makesAndRemovesItems()
    {
        FakeGio fake;
        const std::shared_ptr<SMBDriver> driver = driverOver(fake);
        blockingWait(driver->mount());
        blockingWait(driver->mkdir(QStringLiteral("a/b/c")));
        blockingWait(driver->mkdir(QStringLiteral("/a/b/c"))); // existing: no error
        QVERIFY(QFileInfo(fake.share() + QStringLiteral("/a/b/c")).isDir());
        fake.tree().makeFile(QStringLiteral("mnt/share/a/b/c/f.txt"), "x");
        QVERIFY(blockingWait(driver->hasMembers(QStringLiteral("/a/b"))));
        blockingWait(driver->remove(QStringLiteral("/a/b/")));
        QVERIFY(!QFileInfo::exists(fake.share() + QStringLiteral("/a/b")));
        QVERIFY(!blockingWait(driver->exists(QStringLiteral("/a/b"))));
        QCOMPARE(errorOf<SMBError>(driver->remove(QStringLiteral("/a/b"))), SMBError::noSuchFile(fake.share() + QStringLiteral("/a/b")));
        fake.tree().makeFile(QStringLiteral("mnt/share/file"), "x");
        const std::optional<SMBError> onFile = errorOf<SMBError>(driver->mkdir(QStringLiteral("/file")));
        QVERIFY(onFile);
        QCOMPARE(onFile->kind(), SMBError::Kind::fileOperationFailed);
        QCOMPARE(onFile->exitCode(), EEXIST);
        QVERIFY2(onFile->message().contains(QStringLiteral("already exists")), qPrintable(onFile->message()));
    }

    void downloadsAndUploads()
    {
        FakeGio fake;
        PelkTest::TempTree local;
        fake.tree().makeFile(QStringLiteral("mnt/share/in/report.txt"), "remote");
        fake.tree().makeFile(QStringLiteral("mnt/share/in/tree/x.txt"), "x");
        const std::shared_ptr<SMBDriver> driver = driverOver(fake);
        blockingWait(driver->mount());

        qint64 reported = 0;
        SMBDriver::TransferOptions options;
        options.progress = [&reported](qint64 done, qint64 total) { reported = done == total ? done : -1; };
        blockingWait(driver->download(QStringLiteral("/in/report.txt"), local.path(QStringLiteral("report.txt")), options));
        QCOMPARE(local.read(QStringLiteral("report.txt")), QByteArray("remote"));
        QCOMPARE(reported, 6);
        // Replacing is what this call asks for; a folder comes with its contents.
        local.makeFile(QStringLiteral("old.txt"), "old");
        blockingWait(driver->download(QStringLiteral("/in/report.txt"), local.path(QStringLiteral("old.txt"))));
        QCOMPARE(local.read(QStringLiteral("old.txt")), QByteArray("remote"));
        blockingWait(driver->download(QStringLiteral("/in/tree"), local.path(QStringLiteral("tree"))));
        QCOMPARE(local.read(QStringLiteral("tree/x.txt")), QByteArray("x"));

        // Into a folder that does not exist: the copy's error, naming the item on the share.
        QCOMPARE(errorOf<SMBError>(driver->download(QStringLiteral("/in/report.txt"), local.path(QStringLiteral("nowhere/r.txt")))),
                 SMBError::noSuchFile(fake.share() + QStringLiteral("/in/report.txt")));

        // An upload makes its missing folders and replaces in one step.
        local.makeFile(QStringLiteral("up.txt"), "up");
        blockingWait(driver->upload(local.path(QStringLiteral("up.txt")), QStringLiteral("/new/deep/up.txt")));
        QCOMPARE(fake.tree().read(QStringLiteral("mnt/share/new/deep/up.txt")), QByteArray("up"));
        blockingWait(driver->upload(local.path(QStringLiteral("report.txt")), QStringLiteral("/new/deep/up.txt")));
        QCOMPARE(fake.tree().read(QStringLiteral("mnt/share/new/deep/up.txt")), QByteArray("remote"));
        QCOMPARE(QDir(fake.share() + QStringLiteral("/new/deep")).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 QStringList{QStringLiteral("up.txt")});

        SMBDriver::TransferOptions keep;
        keep.replaceExisting = false;
        const std::optional<FileSystemError> taken =
            errorOf<FileSystemError>(driver->upload(local.path(QStringLiteral("up.txt")), QStringLiteral("/new/deep/up.txt"), keep));
        QVERIFY(taken);
        QCOMPARE(taken->code(), EEXIST);
        QCOMPARE(fake.tree().read(QStringLiteral("mnt/share/new/deep/up.txt")), QByteArray("remote"));
    }

    // A file the mount gives more of than the size it announces is stopped a little past that
    // size, and nothing of it stays: /proc/kallsyms stands in for such a share, a file of 0
    // bytes that reads as megabytes.
    void aFileThatGivesMoreThanItsSizeIsStopped()
    {
        if (contents(QStringLiteral("/proc/kallsyms")).size() < (2 << 20))
            QSKIP("/proc/kallsyms is not readable here, or too short to stand for such a file");
        FakeGio fake;
        fake.reply(1, "name: /\nuri: " + kURL.toUtf8() + "\nlocal path: /proc\n");
        PelkTest::TempTree local;
        const std::shared_ptr<SMBDriver> driver = driverOver(fake);
        blockingWait(driver->mount());
        const std::optional<RemoteDownloadError> stopped =
            errorOf<RemoteDownloadError>(driver->download(QStringLiteral("/kallsyms"), local.path(QStringLiteral("k"))));
        QVERIFY2(stopped, "the download took whatever the mount gave");
        QCOMPARE(stopped->kind(), RemoteDownloadError::Kind::pastAnnouncedSize);
        QCOMPARE(stopped->bytes(), qint64(0));
        QCOMPARE(QDir(local.root()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList());
    }

    // A folder is held to the sizes its files announced as a file alone is: a file in it that
    // gives more (here the share's files not yet begun grow once the copy has begun; one that
    // changes under its own copy is caught as such) stops the download and nothing of the
    // folder stays.
    void aFolderThatGivesMoreThanItsSizesIsStopped()
    {
        FakeGio fake;
        PelkTest::TempTree local;
        fake.tree().makeFile(QStringLiteral("mnt/share/in/tree/a.txt"), "a");
        fake.tree().makeFile(QStringLiteral("mnt/share/in/tree/deep/b.txt"), "b");
        const std::shared_ptr<SMBDriver> driver = driverOver(fake);
        blockingWait(driver->mount());
        const QStringList growing{fake.share() + QStringLiteral("/in/tree/a.txt"), fake.share() + QStringLiteral("/in/tree/deep/b.txt")};
        SMBDriver::TransferOptions options;
        auto grown = std::make_shared<std::atomic_bool>(false);
        const QString into = local.root();
        options.progress = [growing, grown, into](qint64, qint64) {
            if (grown->exchange(true))
                return;
            QStringList begun;
            for (QDirIterator it(into, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories); it.hasNext();)
                begun << QFileInfo(it.next()).fileName();
            for (const QString &path : growing) {
                QFile file(path);
                if (!begun.contains(QFileInfo(path).fileName()) && file.open(QIODevice::Append))
                    file.write(QByteArray(3 << 20, 'x'));
            }
        };
        const std::optional<RemoteDownloadError> stopped =
            errorOf<RemoteDownloadError>(driver->download(QStringLiteral("/in/tree"), local.path(QStringLiteral("tree")), options));
        QVERIFY2(stopped, "the folder's download took whatever its files gave");
        QCOMPARE(stopped->kind(), RemoteDownloadError::Kind::pastAnnouncedSize);
        QCOMPARE(stopped->bytes(), qint64(2));
        QCOMPARE(QDir(local.root()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList());
    }

    // A copy that fails costs nothing of the item it was to replace.
    void aFailedReplaceKeepsTheOldItem()
    {
        FakeGio fake;
        PelkTest::TempTree local;
        local.makeFile(QStringLiteral("keep.txt"), "old");
        const std::shared_ptr<SMBDriver> driver = driverOver(fake);
        blockingWait(driver->mount());
        QVERIFY(errorOf<SMBError>(driver->download(QStringLiteral("/missing.txt"), local.path(QStringLiteral("keep.txt")))));
        QCOMPARE(local.read(QStringLiteral("keep.txt")), QByteArray("old"));
        QCOMPARE(QDir(local.root()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 QStringList{QStringLiteral("keep.txt")});
    }
};

PELK_TEST_CLASS(SMBDriverToolsTest)

#include "SMBDriverToolsTest.moc"
