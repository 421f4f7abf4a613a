// The SFTP driver against recording stand-ins for sftp and ssh: the exact argument vectors and
// batches, the shared connection's life, the fallbacks, partials and their records, and what
// is refused before any tool runs.
#include "FakeOpenSSH.h"
#include "TempTree.h"
#include "../RemoteTestSupport.h"
#include "TestRegistry.h"

#include "Platform/BlockingWait.h"
#include "Platform/CancellationToken.h"
#include "Remotes/SFTP/SFTPControlMaster.h"
#include "Remotes/SFTP/SFTPDriver.h"
#include "Remotes/SFTP/SFTPError.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTest>

#include <cerrno>
#include <csignal>

using namespace Pelk;
using namespace PelkTest;
using PelkTest::FakeOpenSSH;

namespace {

const SFTPCredentials kAnn(QStringLiteral("example.org"), 2222, QStringLiteral("ann"), QStringLiteral("/keys/id"));

QString socketOf(const SFTPCredentials &credentials)
{
    return SFTPControlMaster::socketPath(credentials.host, credentials.port, credentials.user);
}

QStringList sftpArguments(bool identity, const QString &socket)
{
    QStringList arguments{QStringLiteral("-b"), QStringLiteral("-"), QStringLiteral("-o"), QStringLiteral("Port=2222")};
    if (identity)
        arguments << QStringLiteral("-i") << QStringLiteral("/keys/id");
    arguments << QStringLiteral("-o") << QStringLiteral("BatchMode=yes") << QStringLiteral("-o")
              << QStringLiteral("ServerAliveInterval=15") << QStringLiteral("-o") << QStringLiteral("ServerAliveCountMax=4")
              << QStringLiteral("-o") << QStringLiteral("ConnectTimeout=60");
    if (!socket.isEmpty())
        arguments << QStringLiteral("-o") << QStringLiteral("ControlPath=") + socket << QStringLiteral("-o")
                  << QStringLiteral("ControlMaster=no");
    arguments << QStringLiteral("ann@example.org");
    return arguments;
}

// The stand-ins speak no SFTP: listings and looks go through the sftp tool they stand for.
SFTPDriverConfig toolsOnly()
{
    SFTPDriverConfig config;
    config.useSubsystem = false;
    return config;
}

SFTPDriverConfig withoutMaster()
{
    SFTPDriverConfig config = toolsOnly();
    config.useControlMaster = false;
    return config;
}

// What the server's sha256sum answers for the first bytes of a file when they are `bytes`.
QByteArray hashAnswer(const QByteArray &bytes)
{
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex() + "  -\n";
}

std::shared_ptr<SFTPDriver> driverOver(const FakeOpenSSH &fake, const SFTPDriverConfig &config = toolsOnly(),
                                       const SFTPCredentials &credentials = kAnn)
{
    return SFTPDriver::create(credentials, config, fake.sftpPath(), fake.sshPath());
}

} // namespace

class SFTPDriverToolsTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void listStartsTheMasterThenReusesIt()
    {
        FakeOpenSSH fake;
        fake.reply(2, "sftp> cd \"/srv/a b\"\nsftp> ls -la\n"
                      "drwxr-xr-x    ? ann ann 4096 Jan  2  2024 .\n"
                      "drwxr-xr-x    ? ann ann 4096 Jan  2  2024 ..\n"
                      "-rw-r--r--    ? ann ann 12 Jan  2  2024 notes.txt\n"
                      "sftp> ls -1a\n.\n..\nnotes.txt\n");
        const std::shared_ptr<SFTPDriver> driver = driverOver(fake);
        const QList<RemoteEntry> entries = blockingWait(driver->list(QStringLiteral("/srv/a b")));
        QCOMPARE(entries.size(), 1);
        QCOMPARE(entries.first().path, QStringLiteral("/srv/a b/notes.txt"));

        const QString socket = socketOf(kAnn);
        QCOMPARE(QFileInfo(socket).fileName(), SFTPControlMaster::socketName(kAnn.host, kAnn.port, kAnn.user));
        QCOMPARE(QFileInfo(QFileInfo(socket).path()).permissions() & 0x0077, QFileDevice::Permissions());
        QCOMPARE(driver->controlSocketPath(), std::optional(socket));

        QList<FakeOpenSSH::Call> calls = fake.calls();
        QCOMPARE(calls.size(), 3);
        QCOMPARE(calls[0].tool, QStringLiteral("ssh"));
        QCOMPARE(calls[0].arguments, SFTPControlMaster::checkArguments(socket, QStringLiteral("ann@example.org")));
        QCOMPARE(calls[1].tool, QStringLiteral("ssh"));
        QCOMPARE(calls[1].arguments,
                 QStringList({QStringLiteral("-fN"), QStringLiteral("-o"), QStringLiteral("ControlMaster=auto"),
                              QStringLiteral("-o"), QStringLiteral("ControlPath=") + socket, QStringLiteral("-o"),
                              QStringLiteral("ControlPersist=1h"), QStringLiteral("-o"), QStringLiteral("ConnectTimeout=60"), QStringLiteral("-o"), QStringLiteral("Port=2222"),
                              QStringLiteral("-i"), QStringLiteral("/keys/id"), QStringLiteral("-o"),
                              QStringLiteral("BatchMode=yes"), QStringLiteral("ann@example.org")}));
        QCOMPARE(calls[2].tool, QStringLiteral("sftp"));
        QCOMPARE(calls[2].arguments, sftpArguments(true, socket));
        // The batch goes on sftp's standard input: no file is left anywhere for it.
        QCOMPARE(calls[2].batch, QStringLiteral("cd \"/srv/a b\"\nls -la\nls -1a\n"));

        // The second operation goes straight through the recorded master.
        blockingWait(driver->mkdir(QStringLiteral("/srv/new")));
        calls = fake.calls();
        QCOMPARE(calls.size(), 4);
        QCOMPARE(calls[3].arguments, sftpArguments(true, socket));
        QCOMPARE(calls[3].batch, QStringLiteral("mkdir \"/srv/new\"\n"));

        // Disconnecting asks for the master's pid (to wait for its end), then tells it to exit.
        blockingWait(driver->disconnect());
        calls = fake.calls();
        QCOMPARE(calls.size(), 6);
        QCOMPARE(calls[4].arguments, SFTPControlMaster::checkArguments(socket, QStringLiteral("ann@example.org")));
        QCOMPARE(calls[5].arguments, QStringList({QStringLiteral("-o"), QStringLiteral("ControlPath=") + socket,
                                                  QStringLiteral("-O"), QStringLiteral("exit"),
                                                  QStringLiteral("ann@example.org")}));
        QCOMPARE(driver->controlSocketPath(), std::nullopt);
        blockingWait(driver->disconnect());
        QCOMPARE(fake.calls().size(), 6);
    }

    void withoutMasterOrIdentity()
    {
        FakeOpenSSH fake;
        SFTPCredentials credentials = kAnn;
        credentials.identityFile.reset();
        const std::shared_ptr<SFTPDriver> driver = driverOver(fake, withoutMaster(), credentials);
        blockingWait(driver->list(QString()));
        const QList<FakeOpenSSH::Call> calls = fake.calls();
        QCOMPARE(calls.size(), 1);
        QCOMPARE(calls[0].arguments, sftpArguments(false, QString()));
        QCOMPARE(calls[0].batch, QStringLiteral("cd \".\"\nls -la\nls -1a\n"));
    }

    // A master that cannot be had for a reason of ours (its socket cannot be made) is no failure:
    // the operation connects on its own, and the next one tries the master again.
    void aFailedMasterStartFallsBackAndIsTriedAgain()
    {
        FakeOpenSSH fake;
        fake.reply(1, {}, "unix_listener: path \"/run/x/pelk-ssh-1.abcdefghijklmnop\" too long for Unix domain socket\n", 255);
        const std::shared_ptr<SFTPDriver> driver = driverOver(fake);
        blockingWait(driver->mkdir(QStringLiteral("/a")));
        QCOMPARE(driver->controlSocketPath(), std::nullopt);
        blockingWait(driver->mkdir(QStringLiteral("/b")));
        const QList<FakeOpenSSH::Call> calls = fake.calls();
        QCOMPARE(calls.size(), 6);
        QCOMPARE(calls[2].arguments, sftpArguments(true, QString()));
        QCOMPARE(calls[3].arguments.at(3), QStringLiteral("check"));
        QCOMPARE(calls[4].arguments.first(), QStringLiteral("-fN"));
        QCOMPARE(calls[5].arguments, sftpArguments(true, socketOf(kAnn)));
    }

    // A server that refuses, never says a word (ssh's ConnectTimeout ends the banner exchange),
    // or holds the start past its limit: that failed master is the operation's answer, at once,
    // never a second attempt of its own at the same server.
    void aServerThatCannotBeReachedIsTheAnswer_data()
    {
        QTest::addColumn<QByteArray>("said");
        QTest::addColumn<QByteArray>("script");
        QTest::addColumn<QString>("sentence");
        QTest::newRow("refused") << QByteArray("ssh: connect to host example.org port 2222: Connection refused\n")
                                 << QByteArray() << SFTPError::connectionRefused().message();
        QTest::newRow("silent") << QByteArray("Connection timed out during banner exchange\n"
                                              "Connection to 127.0.0.1 port 2222 timed out\n")
                                << QByteArray()
                                << QStringLiteral("The server accepted the connection but never answered, so it was given up.");
        QTest::newRow("past its limit") << QByteArray() << QByteArray("sleep 60\n") << SFTPError::timeout().message();
    }
    void aServerThatCannotBeReachedIsTheAnswer()
    {
        QFETCH(QByteArray, said);
        QFETCH(QByteArray, script);
        QFETCH(QString, sentence);
        FakeOpenSSH fake;
        fake.reply(1, {}, said, script.isEmpty() ? 255 : 0, script);
        SFTPDriverConfig config = toolsOnly();
        config.connectTimeout = 2;
        const std::shared_ptr<SFTPDriver> driver = driverOver(fake, config);
        const std::optional<SFTPError> failed = errorOf<SFTPError>(driver->mkdir(QStringLiteral("/a")));
        QVERIFY(failed);
        QCOMPARE(failed->message(), sentence);
        const QList<FakeOpenSSH::Call> calls = fake.calls();
        QCOMPARE(calls.size(), 2);
        QVERIFY(calls[1].arguments.contains(QStringLiteral("ConnectTimeout=2")));
        QVERIFY(isGone(calls[1].pid));
    }

    void aRunningMasterIsAdopted()
    {
        FakeOpenSSH fake;
        fake.reply(0, {}, "Master running (pid=4242)\n", 0);
        const std::shared_ptr<SFTPDriver> driver = driverOver(fake);
        blockingWait(driver->mkdir(QStringLiteral("/a")));
        const QList<FakeOpenSSH::Call> calls = fake.calls();
        QCOMPARE(calls.size(), 2);
        QCOMPARE(calls[1].arguments, sftpArguments(true, socketOf(kAnn)));
    }

    void missingToolsAreNamed()
    {
        FakeOpenSSH fake;
        const auto noSsh = SFTPDriver::create(kAnn, toolsOnly(), fake.sftpPath(), QStringLiteral("/nonexistent/ssh"));
        QCOMPARE(errorOf<SFTPError>(noSsh->list(QStringLiteral("/"))), SFTPError::toolMissing(QStringLiteral("/nonexistent/ssh")));
        QCOMPARE(fake.calls().size(), 0);

        const auto noSftp = SFTPDriver::create(kAnn, withoutMaster(), QStringLiteral("/nonexistent/sftp"), fake.sshPath());
        const std::optional<SFTPError> error = errorOf<SFTPError>(noSftp->list(QStringLiteral("/")));
        QCOMPARE(error, SFTPError::toolMissing(QStringLiteral("/nonexistent/sftp")));
        QCOMPARE(error->message(),
                 QStringLiteral("SFTP driver requires /nonexistent/sftp; install OpenSSH client tools."));
    }

    void aRunPastItsLimitIsEnded()
    {
        FakeOpenSSH fake;
        fake.reply(0, {}, {}, 0, "sleep 60\n");
        SFTPDriverConfig config = withoutMaster();
        config.metadataTimeout = 2;
        const std::shared_ptr<SFTPDriver> driver = driverOver(fake, config);
        QCOMPARE(errorOf<SFTPError>(driver->list(QStringLiteral("/"))), SFTPError::timeout());
        const QList<FakeOpenSSH::Call> calls = fake.calls();
        QCOMPARE(calls.size(), 1);
        QVERIFY(isGone(calls[0].pid));
    }

    void aFailureWithoutErrorTextClassifiesTheOutput()
    {
        FakeOpenSSH fake;
        fake.reply(0, "odd answer\n", {}, 4);
        const std::shared_ptr<SFTPDriver> driver = driverOver(fake, withoutMaster());
        const std::optional<SFTPError> error = errorOf<SFTPError>(driver->mkdir(QStringLiteral("/a")));
        QVERIFY(error);
        QCOMPARE(error->kind(), SFTPError::Kind::commandFailed);
        QCOMPARE(error->exitCode(), 4);
        const QString command = fake.sftpPath() + QLatin1Char(' ') + fake.calls()[0].arguments.join(QLatin1Char(' '));
        QCOMPARE(error->command(), command);
        QCOMPARE(error->stderrText(), QStringLiteral("odd answer\n"));
        // A sentence: the command line and the output are for the log.
        QCOMPARE(error->message(), QStringLiteral("The SFTP operation failed. Pelk’s log has the details."));
    }

    // Line breaks and NULs would end the batch command and start another; hosts and users that
    // begin with "-" would be read by ssh as options. Nothing runs for them.
    void unsafeInputIsRefusedBeforeAnyToolRuns()
    {
        FakeOpenSSH fake;
        PelkTest::TempTree tree;
        const std::shared_ptr<SFTPDriver> driver = driverOver(fake);
        const QString local = tree.makeFile(QStringLiteral("f"), "x");
        using K = SFTPError::Kind;
        QCOMPARE(errorOf<SFTPError>(driver->list(QStringLiteral("/a\nrm -r /")))->kind(), K::invalidPath);
        QCOMPARE(errorOf<SFTPError>(driver->remove(QStringLiteral("/a\rb")))->kind(), K::invalidPath);
        QCOMPARE(errorOf<SFTPError>(driver->mkdir(QStringLiteral("/a") + QChar(u'\0')))->kind(), K::invalidPath);
        QCOMPARE(errorOf<SFTPError>(driver->upload(local, QStringLiteral("/up\nput x y")))->kind(), K::invalidPath);
        const QString folder = tree.makeDir(QStringLiteral("new\nline"));
        QCOMPARE(errorOf<SFTPError>(driver->download(QStringLiteral("/r"), folder + QStringLiteral("/f")))->kind(),
                 K::invalidPath);
        QCOMPARE(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList());
        // sftp would fetch "host:path" before it read a single command.
        for (const SFTPCredentials &credentials :
             {SFTPCredentials(QStringLiteral("-oProxyCommand=touch /tmp/owned"), 22, QStringLiteral("ann")),
              SFTPCredentials(QStringLiteral("example.org"), 22, QStringLiteral("-oProxyCommand=x")),
              SFTPCredentials(QStringLiteral("127.0.0.1:/etc/hostname"), 22, QStringLiteral("ann")),
              SFTPCredentials(QStringLiteral("example.org"), 22, QStringLiteral("ann bob")),
              SFTPCredentials(QStringLiteral("example.org\n"), 22, QStringLiteral("ann")),
              SFTPCredentials(QStringLiteral("example.org"), 22, QStringLiteral("ann:x"))}) {
            const auto risky = SFTPDriver::create(credentials, {}, fake.sftpPath(), fake.sshPath());
            QCOMPARE(errorOf<SFTPError>(risky->list(QStringLiteral("/")))->kind(), K::invalidHost);
            QCOMPARE(errorOf<SFTPError>(risky->upload(local, QStringLiteral("/up")))->kind(), K::invalidHost);
            QCOMPARE(errorOf<SFTPError>(risky->download(QStringLiteral("/r"), tree.path(QStringLiteral("r"))))->kind(),
                     K::invalidHost);
        }
        QCOMPARE(fake.calls().size(), 0);
        QVERIFY(!tree.exists(QStringLiteral("r")));
    }

    void pathsAreQuotedForTheirCommand_data()
    {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("batch");

        QTest::newRow("rm keeps a star literal") << "remove" << "/d/*" << "rm \"/d/*\"\n";
        QTest::newRow("quote and backslash") << "mkdir" << "/d/a\"b\\c" << "mkdir \"/d/a\\\"b\\\\c\"\n";
        QTest::newRow("option-like") << "mkdir" << "-rf" << "mkdir \"./-rf\"\n";
        QTest::newRow("cd takes braces literally") << "list" << "/d/{a,b}" << "cd \"/d/{a,b}\"\nls -la\nls -1a\n";
        QTest::newRow("ls expands braces") << "size" << "/d/{a,b}" << "ls -l \"/d/\\{a,b}\"\n";
    }

    void pathsAreQuotedForTheirCommand()
    {
        QFETCH(QString, operation);
        QFETCH(QString, path);
        FakeOpenSSH fake;
        const std::shared_ptr<SFTPDriver> driver = driverOver(fake, withoutMaster());
        if (operation == QLatin1String("remove"))
            blockingWait(driver->remove(path));
        else if (operation == QLatin1String("mkdir"))
            blockingWait(driver->mkdir(path));
        else if (operation == QLatin1String("list"))
            blockingWait(driver->list(path));
        else
            blockingWait(driver->remoteSize(path));
        QTEST(fake.calls().value(0).batch, "batch");
    }

    void removeTriesRmdirAfterAFailedRm()
    {
        FakeOpenSSH fake;
        fake.reply(0, {}, "remote delete /d/x: Failure\n", 1);
        const std::shared_ptr<SFTPDriver> driver = driverOver(fake, withoutMaster());
        blockingWait(driver->remove(QStringLiteral("/d/x")));
        QList<FakeOpenSSH::Call> calls = fake.calls();
        QCOMPARE(calls.size(), 2);
        QCOMPARE(calls[1].batch, QStringLiteral("rmdir \"/d/x\"\n"));

        // A connection that failed is no reason to try a folder.
        FakeOpenSSH refused;
        refused.reply(0, {}, "ssh: connect to host example.org port 2222: Connection refused\n", 255);
        const std::shared_ptr<SFTPDriver> other = driverOver(refused, withoutMaster());
        QCOMPARE(errorOf<SFTPError>(other->remove(QStringLiteral("/d/x"))), SFTPError::connectionRefused());
        QCOMPARE(refused.calls().size(), 1);
    }

    void remoteSizes()
    {
        FakeOpenSSH fake;
        fake.reply(0, "sftp> ls -l \"/d/f\"\n-rw-r--r--    ? ann ann 1234 Jan  2  2024 /d/f\n");
        fake.reply(1, {}, "Can't ls: \"/d/g\" not found\n", 1);
        const std::shared_ptr<SFTPDriver> driver = driverOver(fake, withoutMaster());
        QCOMPARE(blockingWait(driver->remoteSize(QStringLiteral("/d/f"))), std::optional<qint64>(1234));
        QCOMPARE(blockingWait(driver->remoteSize(QStringLiteral("/d/g"))), std::nullopt);
    }

    // A download lands in a hidden partial the driver made, which then takes the target's
    // place. A failed one keeps its partial; what sftp's listing says of the remote file (its
    // date to the minute, or the day) never proves it unchanged, so without the server's own
    // word (the sftp subsystem, which these stand-ins do not speak) the next download starts
    // over; a cancelled one leaves nothing.
    void downloadsGoThroughARecordedPartial()
    {
        FakeOpenSSH fake;
        PelkTest::TempTree tree;
        const QString target = tree.makeFile(QStringLiteral("file.txt"), "old");
        const std::shared_ptr<SFTPDriver> driver = driverOver(fake, withoutMaster());
        const QByteArray remote = "sftp> ls -l \"/r/f*\"\n-rw-r--r--    ? ann ann 10 Jan  2  2024 /r/f*\n";
        // The stand-in's get writes what the test says into the partial its batch names.
        const auto writing = [](const char *bytes, int exitCode = 0, const char *then = "") -> QByteArray {
            return QByteArray("p=$(sed -n 's/^[a-z]* -P \"[^\"]*\" \"\\(.*\\)\"$/\\1/p' \"$call/batch\")\nprintf '")
                + bytes + "' >> \"$p\"\n" + then + "exit " + QByteArray::number(exitCode) + "\n";
        };
        const auto hidden = [&tree] {
            return QDir(tree.root()).entryList({QStringLiteral(".pelk-partial-*")}, QDir::Files | QDir::Hidden);
        };

        fake.reply(0, remote);
        fake.reply(1, {}, "Connection closed\n", 255, writing("1234", 255));
        QVERIFY(errorOf<SFTPError>(driver->download(QStringLiteral("/r/f*"), target)));
        QCOMPARE(tree.read(QStringLiteral("file.txt")), QByteArray("old"));
        QList<FakeOpenSSH::Call> calls = fake.calls();
        QCOMPARE(calls.size(), 2);
        QCOMPARE(calls[0].batch, QStringLiteral("ls -l \"/r/f*\"\n"));
        const QStringList kept = hidden();
        QCOMPARE(kept.size(), 1);
        const QString partial = tree.path(kept.first());
        QCOMPARE(calls[1].batch, QStringLiteral("get -P \"/r/f*\" \"%1\"\n").arg(partial));
        QCOMPARE(QFileInfo(partial).permissions() & 0x0077, QFileDevice::Permissions());

        // The same listed size and date: the old partial goes, the file comes whole.
        fake.reply(2, remote);
        fake.reply(3, {}, {}, 0, writing("abcdefghij"));
        QList<RemoteTransferProgress> reports;
        blockingWait(driver->download(QStringLiteral("/r/f*"), target,
                                      [&reports](const RemoteTransferProgress &report) { reports << report; }));
        calls = fake.calls();
        QCOMPARE(calls.size(), 4);
        QVERIFY(calls[3].batch.startsWith(QStringLiteral("get -P \"/r/f*\" ")));
        QVERIFY(!QFileInfo::exists(partial));
        QCOMPARE(tree.read(QStringLiteral("file.txt")), QByteArray("abcdefghij"));
        QVERIFY(hidden().isEmpty());
        QVERIFY(!reports.isEmpty());
        QCOMPARE(reports.last(), (RemoteTransferProgress{QStringLiteral("/r/f*"), 10, 10}));

        // A remote file of another date: the old partial goes, the file comes whole.
        fake.reply(4, remote);
        fake.reply(5, {}, "Connection closed\n", 255, writing("1234", 255));
        QVERIFY(errorOf<SFTPError>(driver->download(QStringLiteral("/r/f*"), target)));
        fake.reply(6, QByteArray(remote).replace("Jan  2  2024", "Mar  3  2024"));
        fake.reply(7, {}, {}, 0, writing("abcdefghij"));
        blockingWait(driver->download(QStringLiteral("/r/f*"), target));
        calls = fake.calls();
        QCOMPARE(calls.size(), 8);
        QVERIFY(calls[7].batch.startsWith(QStringLiteral("get -P ")));
        QCOMPARE(tree.read(QStringLiteral("file.txt")), QByteArray("abcdefghij"));
        QVERIFY(hidden().isEmpty());

        // A cancelled download leaves nothing, and nothing to continue.
        CancellationSource cancel;
        fake.reply(8, remote);
        fake.reply(9, {}, {}, 0, writing("12", 0, "sleep 30\n"));
        QCoro::Task<> downloading = driver->download(QStringLiteral("/r/f*"), tree.path(QStringLiteral("new.txt")), {},
                                                     cancel.token());
        QTRY_VERIFY_WITH_TIMEOUT(fake.calls().size() == 10 && !hidden().isEmpty(), 20000);
        cancel.cancel();
        QVERIFY_THROWS_EXCEPTION(CancelledError, blockingWait(std::move(downloading)));
        QVERIFY(hidden().isEmpty());
        QVERIFY(!tree.exists(QStringLiteral("new.txt")));
        QCOMPARE(fake.calls().size(), 10);
        QVERIFY(isGone(fake.calls()[9].pid));
    }

    // An upload goes to a hidden partial beside the target, renamed onto it once complete:
    // with the server's plain rename, which refuses a name that is taken, unless it is to
    // replace. A failed upload's partial is continued only for the same, unchanged local file,
    // and only when its bytes, all of them hashed by the server, are that file's. The server is
    // given one command of fixed text; the partial's length and path go on its standard input.
    void uploadsGoThroughARecordedPartial()
    {
        FakeOpenSSH fake;
        PelkTest::TempTree tree;
        const QString local = tree.makeFile(QStringLiteral("up [1].bin"), "0123456789");
        SFTPDriverConfig config = withoutMaster();
        config.useSubsystem = true; // for the look at the partial's last bytes alone
        const std::shared_ptr<SFTPDriver> driver = driverOver(fake, config);
        static const QRegularExpression put(QStringLiteral("^put -P \"(.*)\" \"(/r/\\.pelk-partial-[0-9A-Fa-f-]{36})\"\n$"));
        const auto failedUpload = [&](int call) {
            fake.reply(call, {}, "Connection closed\n", 255);
            QVERIFY(errorOf<SFTPError>(driver->upload(local, QStringLiteral("/r/up.bin"))));
        };

        failedUpload(0);
        const QRegularExpressionMatch first = put.match(fake.calls()[0].batch);
        QVERIFY2(first.hasMatch(), qPrintable(fake.calls()[0].batch));
        QCOMPARE(first.captured(1), local);
        const QString partial = first.captured(2);

        // The same local file: the partial's size and its bytes are asked for, and it is continued.
        fake.reply(1, "-rw-r--r--    ? ann ann 4 Jan  2  2024 " + partial.toUtf8() + "\n");
        fake.reply(2, hashAnswer("0123"));
        blockingWait(driver->upload(local, QStringLiteral("/r/up.bin")));
        QList<FakeOpenSSH::Call> calls = fake.calls();
        QCOMPARE(calls.size(), 5);
        QCOMPARE(calls[1].batch, QStringLiteral("ls -l \"%1\"\n").arg(partial));
        QCOMPARE(calls[2].tool, QStringLiteral("ssh"));
        QCOMPARE(calls[2].arguments, driver->hashArguments(std::nullopt));
        QVERIFY(!calls[2].arguments.last().contains(QStringLiteral("pelk-partial")));
        QCOMPARE(calls[2].batch, QStringLiteral("4\n%1\n").arg(partial));
        QCOMPARE(calls[3].batch, QStringLiteral("reput -P \"%1\" \"%2\"\n").arg(local, partial));
        QCOMPARE(calls[4].batch, QStringLiteral("rename \"%1\" \"/r/up.bin\"\n").arg(partial));

        // The same size and time, other bytes (a rewrite within the second): it goes whole.
        failedUpload(5);
        const QString rewritten = put.match(fake.calls()[5].batch).captured(2);
        fake.reply(6, "-rw-r--r--    ? ann ann 4 Jan  2  2024 " + rewritten.toUtf8() + "\n");
        fake.reply(7, hashAnswer("0XY3"));
        blockingWait(driver->upload(local, QStringLiteral("/r/up.bin")));
        calls = fake.calls();
        QCOMPARE(calls.size(), 11);
        QCOMPARE(calls[8].batch, QStringLiteral("rm \"%1\"\n").arg(rewritten));
        QVERIFY(put.match(calls[9].batch).hasMatch());
        QVERIFY(put.match(calls[9].batch).captured(2) != rewritten);

        // A local file changed since: its old partial is removed and it goes whole, and where
        // nothing may be replaced the name is asked for first and the plain rename used.
        failedUpload(11);
        const QString stale = put.match(fake.calls()[11].batch).captured(2);
        tree.makeFile(QStringLiteral("up [1].bin"), "changed!!!");
        fake.reply(12, {}, "Can't ls: \"/r/up.bin\" not found\n", 1);
        blockingWait(driver->upload(local, QStringLiteral("/r/up.bin"), {}, {}, false));
        calls = fake.calls();
        QCOMPARE(calls.size(), 16);
        QCOMPARE(calls[12].batch, QStringLiteral("ls -l \"/r/up.bin\"\n"));
        QCOMPARE(calls[13].batch, QStringLiteral("rm \"%1\"\n").arg(stale));
        const QString fresh = put.match(calls[14].batch).captured(2);
        QVERIFY(!fresh.isEmpty() && fresh != stale);
        QCOMPARE(calls[15].batch, QStringLiteral("rename -l \"%1\" \"/r/up.bin\"\n").arg(fresh));
    }

    // What earlier versions left in the temporary folder goes; a batch a running one has just
    // written, and anything not theirs, stays.
    void batchFilesLeftBehindAreRemoved()
    {
        TempTree temporary;
        const QString old = temporary.makeFile(QStringLiteral("pelk-sftp-0F8A4C2E-1B3D-4E5F-8A9B-0C1D2E3F4A5B.batch"), "get x\n");
        const QString fresh = temporary.makeFile(QStringLiteral("pelk-sftp-1F8A4C2E-1B3D-4E5F-8A9B-0C1D2E3F4A5B.batch"), "get y\n");
        const QString other = temporary.makeFile(QStringLiteral("pelk-sftp-notes.batch"), "mine");
        const QString folder = temporary.makeDir(QStringLiteral("pelk-sftp-2F8A4C2E-1B3D-4E5F-8A9B-0C1D2E3F4A5B.batch"));
        for (const QString &path : {old, other, folder})
            temporary.setModified(QFileInfo(path).fileName(), QDateTime::currentDateTimeUtc().addSecs(-3600));
        QCOMPARE(SFTPDriver::removeLeftBatchFiles(temporary.root()), 1);
        QVERIFY(!QFileInfo::exists(old));
        QVERIFY(QFileInfo::exists(fresh) && QFileInfo::exists(other) && QFileInfo(folder).isDir());
    }

    void renameNeverReplaces()
    {
        FakeOpenSSH fake;
        const std::shared_ptr<SFTPDriver> driver = driverOver(fake, withoutMaster());
        blockingWait(driver->rename(QStringLiteral("/d/a"), QStringLiteral("/d/b c")));
        QCOMPARE(fake.calls()[0].batch, QStringLiteral("rename -l \"/d/a\" \"/d/b c\"\n"));
    }

    void releasingTheDriverEndsItsMaster()
    {
        FakeOpenSSH fake;
        {
            const std::shared_ptr<SFTPDriver> driver = driverOver(fake);
            blockingWait(driver->mkdir(QStringLiteral("/a")));
        }
        // The recording of the last call may still be being written when it first shows.
        QTRY_VERIFY_WITH_TIMEOUT(fake.calls().size() == 5 && fake.calls()[4].arguments.size() > 3, 10000);
        QCOMPARE(fake.calls()[4].arguments.at(3), QStringLiteral("exit"));
    }

    // A driver of the same account made while the master of one let go is still ending waits
    // for that end, then starts its own: it never adopts a master about to go (which would cut
    // its transfer off).
    void aMasterThatIsEndingIsNotAdopted()
    {
        FakeOpenSSH fake;
        fake.reply(3, {}, "Control socket connect(x): No such file or directory\n", 255, "sleep 1\n");
        {
            const std::shared_ptr<SFTPDriver> first = driverOver(fake);
            blockingWait(first->mkdir(QStringLiteral("/a")));
        }
        const std::shared_ptr<SFTPDriver> second = driverOver(fake);
        blockingWait(second->mkdir(QStringLiteral("/b")));
        const QList<FakeOpenSSH::Call> calls = fake.calls();
        QCOMPARE(calls.size(), 8);
        QCOMPARE(calls[4].arguments.value(3), QStringLiteral("exit")); // the first driver's master ended
        QCOMPARE(calls[5].arguments.value(3), QStringLiteral("check"));
        QCOMPARE(calls[6].arguments.value(0), QStringLiteral("-fN")); // then the second one's started
        QCOMPARE(calls[7].batch, QStringLiteral("mkdir \"/b\"\n"));
        blockingWait(second->disconnect());
    }
};

PELK_TEST_CLASS(SFTPDriverToolsTest)
#include "SFTPDriverToolsTest.moc"
