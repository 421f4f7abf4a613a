// The FTP driver, its adapter and its location driver against a private vsftpd on loopback,
// in plain FTP and in explicit TLS. The server's login folder is a deep folder of its file
// system, not its root, so a command that acts in the wrong folder shows.
#include "FTPServer.h"
#include "SpawnedProcess.h"
#include "../RemoteTestSupport.h"
#include "TestRegistry.h"

#include "Platform/BlockingWait.h"
#include "Platform/CancellationToken.h"
#include "Platform/FileNameCodec.h"
#include "Platform/FileSystemError.h"
#include "Remotes/FTP/FTPDriver.h"
#include "Remotes/FTP/FTPError.h"
#include "Remotes/FTP/FTPFilesystemAdapter.h"
#include "Remotes/FTP/FTPFilesystemDriver.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QSet>
#include <QTest>

#include <atomic>
#include <cerrno>
#include <thread>

#include <fcntl.h>
#include <unistd.h>

using namespace Pelk;
using namespace PelkTest;
using PelkTest::FTPServer;

namespace {

// Compared as a set because the order in which a server lists a folder is not part of what the
// tests check.
QSet<QString> names(const QList<RemoteEntry> &entries)
{
    QSet<QString> set;
    for (const RemoteEntry &entry : entries)
        set.insert(entry.name);
    return set;
}

// Names in a folder other than the ones given: what a transfer left behind.
QStringList leftovers(const QString &folder, const QStringList &expected)
{
    // Hidden is needed to find temporaries whose names begin with a dot, and System to find
    // entries such as broken links, which entryList() otherwise leaves out.
    QStringList found = QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    // An expected name that is absent is not reported, so callers check the files they want
    // separately.
    for (const QString &name : expected)
        found.removeAll(name);
    return found;
}

// Every process's command line, read while something runs.
class CommandLineWatch
{
public:
    // The secret is what must not be seen. The marker is a text known to be on the watched command
    // line, and seeing it proves that the watch looked while that command ran.
    explicit CommandLineWatch(QByteArray secret, QByteArray marker)
        : m_secret(std::move(secret)), m_marker(std::move(marker)), m_thread([this] { watch(); })
    {
    }
    // A std::thread that is still joinable when destroyed ends the whole program, so a test that
    // returns early on a failed check needs this too.
    ~CommandLineWatch() { stop(); }

    // Waits for the round in progress to finish, so the flags no longer change afterwards. A
    // second call finds nothing to join and does no harm.
    void stop()
    {
        m_stop = true;
        if (m_thread.joinable())
            m_thread.join();
    }
    bool sawMarker() const { return m_sawMarker; }
    bool sawSecret() const { return m_sawSecret; }

private:
    void watch()
    {
        while (!m_stop) {
            const QStringList pids = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
            for (const QString &pid : pids) {
                // The kernel separates the arguments in cmdline with zero bytes, so a text is
                // found only if it lies within one argument.
                const QByteArray line = contents(QStringLiteral("/proc/") + pid + QStringLiteral("/cmdline"));
                if (line.contains(m_marker))
                    m_sawMarker = true;
                if (line.contains(m_secret))
                    m_sawSecret = true;
            }
            // This is sampling: a process that lives for less than a round can be missed, so the
            // watched command has to run for much longer than 5 ms.
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }

    QByteArray m_secret;
    QByteArray m_marker;
    // The flags are atomic because the watching thread and the test's thread use them at the same
    // time.
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_sawMarker{false};
    std::atomic<bool> m_sawSecret{false};
    // Declared last on purpose: members are built in declaration order, and the thread reads the
    // texts and flags above as soon as it starts.
    std::thread m_thread;
};

} // namespace

// A download or upload run by a process of its own, which the test kills: ARGS are the port,
// the user, the CA file, "download" or "upload", the remote path and the local path; the
// password comes in PELK_TEST_FTP_PASSWORD.
PELK_TEST_HELPER(ftpTransferUntilKilled)
{
    FTPCredentials credentials;
    credentials.host = QStringLiteral("127.0.0.1");
    credentials.port = arguments.value(0).toInt();
    credentials.user = arguments.value(1);
    // Taken from the environment because the helper's arguments are readable by other processes.
    credentials.password = qEnvironmentVariable("PELK_TEST_FTP_PASSWORD");
    credentials.useTLS = true;
    FTPDriverConfig config;
    config.caCertificateFile = arguments.value(2);
    const std::shared_ptr<FTPDriver> ftp = FTPDriver::create(credentials, config);
    return transferThrough(*ftp, arguments.value(3), arguments.value(4), arguments.value(5));
}

// The cases share two servers and whatever earlier cases left on them, so each works in a remote
// folder or under names of its own. Local files go into siblings of the login folder, such as
// home-race, which the FTP user's paths do not name but which lie in the same temporary tree.
class FTPServerTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<FTPServer> m_server;
    // The same kind of server, holding every transfer to a slow rate.
    std::unique_ptr<FTPServer> m_slow;

    // Returns a fresh copy, so a test can spoil the password or the port without affecting others.
    // Both kinds of login go to the same port.
    FTPCredentials credentials(bool tls) const
    {
        FTPCredentials credentials;
        credentials.host = QStringLiteral("127.0.0.1");
        credentials.port = m_server->port();
        credentials.user = m_server->user();
        credentials.password = m_server->password();
        credentials.useTLS = tls;
        return credentials;
    }

    // A test can pass a script in place of curl to change how the tool behaves. The CA file is
    // added just for TLS; tests that want an untrusted certificate call FTPDriver::create()
    // themselves.
    std::shared_ptr<FTPDriver> driver(bool tls, const QString &curl = QStringLiteral("/usr/bin/curl"),
                                      FTPDriverConfig config = {}) const
    {
        if (tls)
            config.caCertificateFile = m_server->caFile();
        return FTPDriver::create(credentials(tls), config, curl);
    }

    // Goes to the rate-limited server, over TLS in every case, for tests that must act while a
    // transfer is still running.
    std::shared_ptr<FTPDriver> slowDriver(FTPDriverConfig config = {}, const QString &curl = QStringLiteral("/usr/bin/curl")) const
    {
        FTPCredentials credentials;
        credentials.host = QStringLiteral("127.0.0.1");
        credentials.port = m_slow->port();
        credentials.user = m_slow->user();
        credentials.password = m_slow->password();
        credentials.useTLS = true;
        config.caCertificateFile = m_slow->caFile();
        return FTPDriver::create(credentials, config, curl);
    }
    QString slowHome(const QString &relative) const { return m_slow->home() + QLatin1Char('/') + relative; }
    void serveSlowly(const QString &relative, const QByteArray &data)
    {
        write(slowHome(relative), data);
        // The test runs as root, so the new file and any folder made for it belong to root until
        // they are handed over. Without this the FTP user could not replace or delete them.
        m_slow->giveToUser(m_slow->home());
    }

    QString home(const QString &relative) const { return m_server->home() + QLatin1Char('/') + relative; }

    // Files the FTP user may change, under its login folder.
    void serve(const QString &relative, const QByteArray &data)
    {
        write(home(relative), data);
        // Hands over the whole login folder, not just this file, because folders above it may be
        // new as well.
        m_server->giveToUser(m_server->home());
    }
    void serveFolder(const QString &relative)
    {
        QDir().mkpath(home(relative));
        m_server->giveToUser(m_server->home());
    }

    // A test with these rows runs twice against the same server, and the second run meets what the
    // first one left there.
    static void tlsRows()
    {
        QTest::addColumn<bool>("tls");
        QTest::newRow("plain") << false;
        QTest::newRow("explicit TLS") << true;
    }

private Q_SLOTS:
    void initTestCase()
    {
        if (const QString why = FTPServer::unavailableHere(); !why.isEmpty())
            QSKIP(qPrintable(why));
        m_server = std::make_unique<FTPServer>();
        QString why;
        const bool started = m_server->start(true, &why);
        QVERIFY2(started, qPrintable(QStringLiteral("the FTP server did not start: ") + why + QStringLiteral("\n")
                                     + QString::fromUtf8(m_server->log())));
        m_slow = std::make_unique<FTPServer>();
        // At 65536 bytes a second a 2 MiB file takes about 32 seconds, which leaves ample time to
        // cut, cancel or kill its transfer.
        const bool slowStarted = m_slow->start(true, &why, 64 * 1024);
        QVERIFY2(slowStarted, qPrintable(QStringLiteral("the slow FTP server did not start: ") + why + QStringLiteral("\n")
                                         + QString::fromUtf8(m_slow->log())));
    }

    void cleanupTestCase()
    {
        // Resetting here stops the servers and deletes their users. A pointer that was never
        // filled is null, and reset() then does nothing.
        m_slow.reset();
        m_server.reset();
    }

    void listing_data() { tlsRows(); }
    void listing()
    {
        QFETCH(bool, tls);
        serve(QStringLiteral("list/a.txt"), "abc");
        // The two blanks in a row would shrink to one if the listing line were split at white
        // space and joined again.
        serve(QStringLiteral("list/two  spaces"), "");
        serveFolder(QStringLiteral("list/sub"));
        // A name that is not UTF-8 among good ones: listed as its bytes.
        const QByteArray latin1 = QFile::encodeName(home(QStringLiteral("list/"))) + "caf\xe9";
        // open(2) takes the name as raw bytes. A lone 0xE9 is not valid UTF-8, so going through a
        // QString could change it.
        const int fd = ::open(latin1.constData(), O_CREAT | O_WRONLY, 0644);
        QVERIFY(fd >= 0);
        ::close(fd);
        // The file just opened was created by root, after serveFolder() had handed over the rest.
        m_server->giveToUser(m_server->home());

        // The log still holds the lines of earlier cases and rows, so the check for AUTH below
        // looks only at what is added after this point.
        const QByteArray before = m_server->log();
        const QList<RemoteEntry> entries = blockingWait(driver(tls)->list(QStringLiteral("list")));
        QCOMPARE(names(entries), QSet<QString>({QStringLiteral("a.txt"), QStringLiteral("two  spaces"), QStringLiteral("sub"),
                                                FileNameCodec::decode("caf\xe9")}));
        for (const RemoteEntry &entry : entries) {
            // The folder was asked for as "list", yet its entries carry full paths such as
            // /list/a.txt.
            QCOMPARE(entry.path, QStringLiteral("/list/") + entry.name);
            QCOMPARE(entry.isDirectory, entry.name == QLatin1String("sub"));
            if (entry.name == QLatin1String("a.txt"))
                QCOMPARE(entry.size, 3);
        }
        // TLS is asked for on the server's one port.
        QCOMPARE(m_server->log().mid(before.size()).contains("AUTH "), tls);

        // The adapter lists the login folder for an empty path.
        FTPFilesystemAdapter adapter(driver(tls));
        const QList<RemoteListing> top = blockingWait(adapter.listRemote(QString()));
        bool sawList = false;
        // The login folder also holds what other cases left, so this looks for one folder and does
        // not compare the full list.
        for (const RemoteListing &listing : top)
            sawList |= listing.path == QLatin1String("/list") && listing.isDirectory;
        QVERIFY(sawList);
        ::unlink(latin1.constData()); // no QDir can remove it
    }

    // A server that sends bare names: read as plain files (NLST through a curl that asks for it).
    void namesOnlyListing()
    {
        serve(QStringLiteral("names/a.txt"), "abc");
        serveFolder(QStringLiteral("names/sub"));
        // The extra option goes in front of the driver's own arguments, which "$@" passes on
        // unchanged, blanks included.
        const QString curl = m_server->makeScript(QStringLiteral("nlst-curl"), "exec /usr/bin/curl --list-only \"$@\"\n");
        const QList<RemoteEntry> entries = blockingWait(driver(false, curl)->list(QStringLiteral("/names/")));
        QCOMPARE(names(entries), QSet<QString>({QStringLiteral("a.txt"), QStringLiteral("sub")}));
        for (const RemoteEntry &entry : entries) {
            // Bare names tell neither size nor kind, so even the folder "sub" comes back as a file
            // of size 0.
            QCOMPARE(entry.size, 0);
            QVERIFY(!entry.isDirectory);
            // The slash at the end of the requested path is not doubled: the entry is
            // /names/a.txt.
            QCOMPARE(entry.path, QStringLiteral("/names/") + entry.name);
        }
    }

    void transfers_data() { tlsRows(); }
    void transfers()
    {
        QFETCH(bool, tls);
        // Keeps the two rows apart, so the TLS row cannot pass on files that the plain row
        // uploaded.
        const QString tag = tls ? QStringLiteral("tls") : QStringLiteral("plain");
        // 307200 random bytes are all but certain to contain line ends and zero bytes, so a
        // transfer in text mode or one that stops at a zero would show.
        const QByteArray data = randomBytes(300 * 1024);
        const QString local = m_server->home() + QStringLiteral("-") + tag;
        QDir().mkpath(local);

        // Upload with missing folders created, then download it back over an older copy.
        write(local + QStringLiteral("/up.bin"), data);
        // Neither folder in this path exists yet, so the upload has to create two levels. Below,
        // mid(1) drops the leading slash to turn the remote path into one under the login folder.
        const QString remote = QStringLiteral("/up-") + tag + QStringLiteral("/deeper/up.bin");
        blockingWait(driver(tls)->upload(local + QStringLiteral("/up.bin"), remote));
        QCOMPARE(contents(home(remote.mid(1))), data);
        // The finished file stands alone: no temporary from the upload is left beside it.
        QCOMPARE(leftovers(QFileInfo(home(remote.mid(1))).path(), {QStringLiteral("up.bin")}), QStringList());

        write(local + QStringLiteral("/down.bin"), "older");
        blockingWait(driver(tls)->download(remote, local + QStringLiteral("/down.bin")));
        QCOMPARE(contents(local + QStringLiteral("/down.bin")), data);

        // An upload onto an existing remote file replaces it.
        write(local + QStringLiteral("/up.bin"), "second");
        // Called without the third argument, upload() may replace what is there.
        // aNameTakenWhileUploadingIsNotReplaced passes false to forbid it.
        blockingWait(driver(tls)->upload(local + QStringLiteral("/up.bin"), remote));
        QCOMPARE(contents(home(remote.mid(1))), QByteArray("second"));

        // A missing remote file: the local file stays as it was, no partial file is left.
        const std::optional<FTPError> missing = errorOf<FTPError>(driver(tls)->download(QStringLiteral("/up-") + tag + QStringLiteral("/nothing"), local + QStringLiteral("/down.bin")));
        // Stops here if no error came, because the lines below dereference the optional.
        QVERIFY(missing);
        QCOMPARE(missing->kind(), FTPError::Kind::noSuchFile);
        QCOMPARE(contents(local + QStringLiteral("/down.bin")), data);
        QCOMPARE(leftovers(local, {QStringLiteral("up.bin"), QStringLiteral("down.bin")}), QStringList());

        // An empty file arrives as an empty file.
        serve(QStringLiteral("empty-") + tag, QByteArray());
        // A path without a leading slash is taken from the login folder.
        blockingWait(driver(tls)->download(QStringLiteral("empty-") + tag, local + QStringLiteral("/empty")));
        QVERIFY(QFileInfo(local + QStringLiteral("/empty")).isFile());
        QCOMPARE(QFileInfo(local + QStringLiteral("/empty")).size(), 0);
    }

    // A transfer that fails part-way leaves the previous file, here and there.
    void failedTransfersKeepPreviousFiles()
    {
        serveSlowly(QStringLiteral("keep/file.bin"), "old remote");
        // Needs about 32 seconds at this server's rate, so a limit of one second ends the transfer
        // long before it is complete.
        serveSlowly(QStringLiteral("keep/big.bin"), randomBytes(2 * 1024 * 1024));
        const QString local = m_slow->home() + QStringLiteral("-local");
        QDir().mkpath(local);
        write(local + QStringLiteral("/big.bin"), randomBytes(2 * 1024 * 1024));
        write(local + QStringLiteral("/file.bin"), "old local");
        // Each transfer cut off a second in, half-way.
        const QString cutting = m_slow->makeScript(QStringLiteral("cutting-curl"), "exec /usr/bin/curl \"$@\" --max-time 1\n");

        const std::optional<FTPError> up = errorOf<FTPError>(slowDriver({}, cutting)->upload(local + QStringLiteral("/big.bin"), QStringLiteral("/keep/file.bin")));
        QVERIFY(up);
        // curl's own time-out has to arrive as this kind, not as a general failure.
        QCOMPARE(up->kind(), FTPError::Kind::timeout);
        QCOMPARE(contents(slowHome(QStringLiteral("keep/file.bin"))), QByteArray("old remote"));

        // Uses the ordinary curl, so the missing local file is the one thing wrong. The remote
        // file must not be emptied before the source turns out to be absent.
        const std::optional<FTPError> noSource = errorOf<FTPError>(slowDriver()->upload(local + QStringLiteral("/absent"), QStringLiteral("/keep/file.bin")));
        QVERIFY(noSource);
        QCOMPARE(contents(slowHome(QStringLiteral("keep/file.bin"))), QByteArray("old remote"));

        const std::optional<FTPError> down = errorOf<FTPError>(slowDriver({}, cutting)->download(QStringLiteral("/keep/big.bin"), local + QStringLiteral("/file.bin")));
        QVERIFY(down);
        QCOMPARE(down->kind(), FTPError::Kind::timeout);
        QCOMPARE(contents(local + QStringLiteral("/file.bin")), QByteArray("old local"));
        // The partial file of the broken download is gone as well, not merely kept away from the
        // old name.
        QCOMPARE(leftovers(local, {QStringLiteral("big.bin"), QStringLiteral("file.bin")}), QStringList());
    }

    // MKD, DELE and RMD act on the folder named, not on a namesake in the login folder.
    void foldersAndRemovalOutsideTheLoginFolder_data() { tlsRows(); }
    void foldersAndRemovalOutsideTheLoginFolder()
    {
        QFETCH(bool, tls);
        const QString tag = tls ? QStringLiteral("-tls") : QString();
        // Each target in the work folder has a namesake in the login folder. A bare "DELE
        // gone.txt" sent without the right folder would delete the decoy, and the checks on the
        // decoys would show it.
        serve(QStringLiteral("work") + tag + QStringLiteral("/gone.txt"), "target");
        serve(QStringLiteral("gone.txt"), "decoy");
        serveFolder(QStringLiteral("work") + tag + QStringLiteral("/hollow"));
        serveFolder(QStringLiteral("hollow"));
        serve(QStringLiteral("work") + tag + QStringLiteral("/full/inside.txt"), "kept");

        const std::shared_ptr<FTPDriver> ftp = driver(tls);
        blockingWait(ftp->mkdir(QStringLiteral("/work") + tag + QStringLiteral("/made")));
        QVERIFY(QFileInfo(home(QStringLiteral("work") + tag + QStringLiteral("/made"))).isDir());
        // A folder at this place would mean that MKD had worked in the login folder.
        QVERIFY(!QFileInfo::exists(home(QStringLiteral("made"))));

        // This path has no leading slash, while the folder below is removed with a slash at both
        // ends, so both ways of writing a path are covered.
        blockingWait(ftp->remove(QStringLiteral("work") + tag + QStringLiteral("/gone.txt")));
        QVERIFY(!QFileInfo::exists(home(QStringLiteral("work") + tag + QStringLiteral("/gone.txt"))));
        QCOMPARE(contents(home(QStringLiteral("gone.txt"))), QByteArray("decoy"));

        // A folder: DELE fails, RMD removes it.
        blockingWait(ftp->remove(QStringLiteral("/work") + tag + QStringLiteral("/hollow/")));
        QVERIFY(!QFileInfo::exists(home(QStringLiteral("work") + tag + QStringLiteral("/hollow"))));
        QVERIFY(QFileInfo(home(QStringLiteral("hollow"))).isDir());

        // Nothing is removed recursively.
        QVERIFY(errorOf<FTPError>(ftp->remove(QStringLiteral("/work") + tag + QStringLiteral("/full"))));
        QCOMPARE(contents(home(QStringLiteral("work") + tag + QStringLiteral("/full/inside.txt"))), QByteArray("kept"));

        // A line break never reaches the control connection.
        const QByteArray log = m_server->log();
        // If this reached the server as it stands, the part after the line break would be a
        // command of its own and delete the decoy.
        const std::optional<FTPError> injected = errorOf<FTPError>(ftp->mkdir(QStringLiteral("/x\r\nDELE gone.txt")));
        QVERIFY(injected);
        QCOMPARE(injected->kind(), FTPError::Kind::invalidPath);
        // Connections are logged too, so an unchanged log shows that the path was refused before
        // any connection was made.
        QCOMPARE(m_server->log(), log);
        QCOMPARE(contents(home(QStringLiteral("gone.txt"))), QByteArray("decoy"));
    }

    void failures()
    {
        FTPCredentials wrong = credentials(false);
        wrong.password = QStringLiteral("Wrong-Pa55word-xyz");
        // Other cases write to the same log, so the count is compared with its earlier value and
        // not with 1.
        const int failedBefore = int(m_server->log().count("FAIL LOGIN"));
        // remove() is the telling call here, as it follows a failed DELE with RMD. A refused login
        // must not lead to that second step and so to another login.
        const std::optional<FTPError> denied = errorOf<FTPError>(FTPDriver::create(wrong)->remove(QStringLiteral("/x")));
        QVERIFY(denied);
        QCOMPARE(denied->kind(), FTPError::Kind::authenticationFailed);
        QCOMPARE(denied->message(), QStringLiteral("FTP authentication failed (check user / password)."));
        // No second attempt after a refused login.
        QCOMPARE(int(m_server->log().count("FAIL LOGIN")), failedBefore + 1);

        FTPCredentials closed = credentials(false);
        closed.port = 1; // nothing listens there
        const std::optional<FTPError> refused = errorOf<FTPError>(FTPDriver::create(closed)->list(QStringLiteral("/")));
        QVERIFY(refused);
        QCOMPARE(refused->kind(), FTPError::Kind::connectionRefused);

        // The message has to name the path that was tried, not a fixed one.
        const std::optional<FTPError> noTool = errorOf<FTPError>(driver(false, QStringLiteral("/no/such/curl"))->list(QStringLiteral("/")));
        QVERIFY(noTool);
        QCOMPARE(noTool->message(), QStringLiteral("FTP driver requires /no/such/curl; install curl."));

        // TLS with a certificate no one here trusts (the test CA is not given): refused in a
        // sentence, with neither curl's words nor its command line, and no password sent.
        FTPCredentials tls = credentials(true);
        // Created without a configuration, so the CA file that driver() would add is missing.
        const std::optional<FTPError> untrusted = errorOf<FTPError>(FTPDriver::create(tls)->list(QStringLiteral("/")));
        QVERIFY(untrusted);
        QCOMPARE(untrusted->kind(), FTPError::Kind::untrustedCertificate);
        QCOMPARE(untrusted->message(), QStringLiteral("The FTP server’s certificate is not trusted: no authority this computer "
                                                      "trusts signed it, or it is made out to another host. Nothing was sent "
                                                      "to the server."));

        // A tool that prints the password into its error: the error keeps that output for the
        // log with the password masked, and its sentence shows none of it.
        const QString echoing = m_server->makeScript(QStringLiteral("echo-curl"), "cat >&2\nexit 3\n");
        const std::optional<FTPError> echoed = errorOf<FTPError>(driver(false, echoing)->list(QStringLiteral("/")));
        QVERIFY(echoed);
        QCOMPARE(echoed->message(), QStringLiteral("The FTP operation failed. Pelk’s log has the details."));
        // Looks for a piece of the password without its quote or backslash, so a copy in which
        // those were escaped would be found as well.
        QVERIFY(!echoed->stderrText().contains(QStringLiteral("Pa55")));
        // The mask shows that the output was kept and edited, not simply dropped.
        QVERIFY(echoed->stderrText().contains(QStringLiteral("********")));
    }

    // Explicit TLS is demanded, never hoped for: a server without TLS gets no password.
    void tlsIsRequired()
    {
        // Needs a server of its own, because the shared ones offer TLS.
        FTPServer plainOnly;
        QString why;
        if (!plainOnly.start(false, &why))
            QSKIP(qPrintable(why));
        FTPCredentials tls;
        tls.host = QStringLiteral("127.0.0.1");
        tls.port = plainOnly.port();
        tls.user = plainOnly.user();
        tls.password = plainOnly.password();
        tls.useTLS = true;
        const std::optional<FTPError> refused = errorOf<FTPError>(FTPDriver::create(tls)->list(QStringLiteral("/")));
        QVERIFY(refused);
        QCOMPARE(refused->message(), QStringLiteral("The FTP server does not offer TLS, so nothing was sent to it: the password "
                                                    "would have crossed the network as plain text."));
        // The AUTH line proves that the driver got as far as asking for TLS. vsftpd logs a
        // password command with a placeholder, so the absence of that line below means that none
        // was sent.
        QVERIFY(plainOnly.log().contains("AUTH "));
        QVERIFY(!plainOnly.log().contains("\"PASS <password>\""));
        tls.useTLS = false;
        // The same login works without TLS, which shows that the refusal came from the missing TLS
        // and not from the account. The new login folder is empty, and so is the list.
        QVERIFY(blockingWait(FTPDriver::create(tls)->list(QStringLiteral("/"))).isEmpty());
    }

    // While curl runs, no command line on the machine holds the password.
    void passwordOnNoCommandLine()
    {
        // 128 KiB at 64 KiB a second keeps curl running for about two seconds, long enough for
        // many rounds of the watch.
        serveSlowly(QStringLiteral("slow/file.bin"), randomBytes(128 * 1024));
        const QString local = m_slow->home() + QStringLiteral("-watch");
        QDir().mkpath(local);
        // Starts before the download, so curl's command line is watched from its first moment.
        CommandLineWatch watch(m_slow->password().toUtf8(), "slow/file.bin");
        blockingWait(slowDriver()->download(QStringLiteral("/slow/file.bin"), local + QStringLiteral("/file.bin")));
        watch.stop();
        // Without this check the next one would also pass if curl had not been seen at all.
        QVERIFY(watch.sawMarker());
        QVERIFY(!watch.sawSecret());
        QCOMPARE(QFileInfo(local + QStringLiteral("/file.bin")).size(), 128 * 1024);
    }

    // Names whose LIST line cannot be read for certain give no row: a line break inside a
    // name, a name that forges a whole listing line, a carriage return (which vsftpd does not
    // send as it is). A name keeps its leading blanks; a Latin-1 name beside its UTF-8 twin is
    // a row of its own; the file each row names is the one fetched.
    void namesThatCannotBeReadGiveNoRow()
    {
        const QByteArray folder = QFile::encodeName(home(QStringLiteral("hostile/")));
        QDir().mkpath(home(QStringLiteral("hostile")));
        // In the second name, the part after the line break looks like a complete listing line for
        // a 999-byte file called fake-injected. A parser that took each line at its word would
        // list a file that does not exist.
        for (const QByteArray &name :
             {QByteArray("a\nb"), QByteArray("x\n-rw-r--r--    1 ftp      ftp           999 Jan  1  2020 fake-injected"),
              QByteArray("caf\xe9"), QByteArray("plain"), QByteArray("cr\rx")}) {
            ::close(::open(QByteArray(folder + name).constData(), O_CREAT | O_WRONLY, 0644));
        }
        serve(QStringLiteral("hostile/  two leading"), "leading blanks");
        serve(QStringLiteral("hostile/café"), "utf-8 twin");
        {
            // The two spellings of café get different contents, so the downloads below can tell
            // which file was really fetched.
            const int fd = ::open(QByteArray(folder + "caf\xe9").constData(), O_WRONLY | O_TRUNC);
            QVERIFY(fd >= 0 && ::write(fd, "latin-1", 7) == 7);
            ::close(fd);
        }
        m_server->giveToUser(m_server->home());
        const QList<RemoteEntry> entries = blockingWait(driver(false)->list(QStringLiteral("/hostile")));
        // Seven files lie in the folder and four rows come back. Neither half of a broken name,
        // such as "a" or "b", may appear as a row.
        QCOMPARE(names(entries), QSet<QString>({QStringLiteral("  two leading"), QStringLiteral("plain"), QStringLiteral("café"),
                                                FileNameCodec::decode("caf\xe9")}));
        const QString twins = m_server->home() + QStringLiteral("-twins");
        QDir().mkpath(twins);
        // The decoded name has to turn back into the single byte 0xE9 on its way to the server. If
        // it became UTF-8, the twin's contents would arrive.
        blockingWait(driver(false)->download(FileNameCodec::decode("/hostile/caf\xe9"), twins + QStringLiteral("/latin")));
        blockingWait(driver(false)->download(QStringLiteral("/hostile/café"), twins + QStringLiteral("/utf")));
        QCOMPARE(contents(twins + QStringLiteral("/latin")), QByteArray("latin-1"));
        QCOMPARE(contents(twins + QStringLiteral("/utf")), QByteArray("utf-8 twin"));

        const QString local = m_server->home() + QStringLiteral("-hostile");
        QDir().mkpath(local);
        // The blanks must survive in the request too, not just in the listing.
        blockingWait(driver(false)->download(QStringLiteral("/hostile/  two leading"), local + QStringLiteral("/got")));
        QCOMPARE(contents(local + QStringLiteral("/got")), QByteArray("leading blanks"));
        for (const QByteArray &name : {QByteArray("a\nb"), QByteArray("caf\xe9"), QByteArray("cr\rx")})
            ::unlink(QByteArray(folder + name).constData()); // names no QDir can remove
        ::unlink(QByteArray(folder + "x\n-rw-r--r--    1 ftp      ftp           999 Jan  1  2020 fake-injected").constData());
    }

    // An upload the user gives up leaves nothing on the server, not even its hidden temporary.
    void aCancelledUploadLeavesNothing()
    {
        QDir().mkpath(slowHome(QStringLiteral("given-up")));
        m_slow->giveToUser(m_slow->home());
        const QString local = m_slow->home() + QStringLiteral("-given-up");
        write(local + QStringLiteral("/big.bin"), randomBytes(2 * 1024 * 1024));
        CancellationSource cancel;
        // A QCoro task begins to run when it is called, so the upload is under way while the lines
        // below wait and cancel.
        QCoro::Task<> uploading = slowDriver()->upload(local + QStringLiteral("/big.bin"), QStringLiteral("/given-up/big.bin"),
                                                       true, cancel.token());
        // Waits until something appears in the remote folder, so that the cancellation hits a
        // transfer that has begun. The wait runs the event loop, which the upload needs to make
        // progress.
        QTRY_VERIFY_WITH_TIMEOUT(!leftovers(slowHome(QStringLiteral("given-up")), {}).isEmpty(), 30000);
        cancel.cancel();
        QVERIFY_THROWS_EXCEPTION(CancelledError, blockingWait(std::move(uploading)));
        // Checked at once and without a retry: the clean-up on the server has to be finished by
        // the time the task reports its cancellation.
        QCOMPARE(leftovers(slowHome(QStringLiteral("given-up")), {}), QStringList());
    }

    // FTP cannot rename without replacing: the name is asked for again right before the rename,
    // so a file that took it while the upload ran is kept, and the upload leaves nothing.
    void aNameTakenWhileUploadingIsNotReplaced()
    {
        serveFolder(QStringLiteral("race"));
        const QString target = home(QStringLiteral("race/taken.bin"));
        // When called with --upload-file, the script first creates the target and then runs the
        // real curl. The name is therefore free when the upload begins and taken before the
        // rename; other calls go straight through.
        const QString planting = m_server->makeScript(
            QStringLiteral("planting-curl"),
            "case \" $* \" in *\" --upload-file \"*) printf planted > '" + QFile::encodeName(target) + "';; esac\n"
            "exec /usr/bin/curl \"$@\"\n");
        const QString local = m_server->home() + QStringLiteral("-race");
        write(local + QStringLiteral("/taken.bin"), "mine");
        // False forbids replacing, so the file planted meanwhile has to surface as EEXIST.
        QCOMPARE(errorOf<FileSystemError>(driver(false, planting)->upload(local + QStringLiteral("/taken.bin"),
                                                                         QStringLiteral("/race/taken.bin"), false))
                     ->code(),
                 EEXIST);
        QCOMPARE(contents(target), QByteArray("planted"));
        // The planted file is the only one left, so the finished but unwanted temporary was
        // deleted.
        QCOMPARE(leftovers(home(QStringLiteral("race")), {QStringLiteral("taken.bin")}), QStringList());
    }

    // Killed mid-transfer, Pelk leaves no curl running for it: an upload given up that way
    // never completes its rename.
    void aKilledProcessLeavesNoTransferRunning_data() { addTransferDirections(); }
    void aKilledProcessLeavesNoTransferRunning()
    {
        QFETCH(QString, direction);
        const QString remote = QStringLiteral("/killed/") + direction + QStringLiteral(".bin");
        const QString local = m_slow->home() + QStringLiteral("-killed-") + direction;
        QDir().mkpath(local);
        // A download needs its source on the server, an upload needs it on the local side.
        if (direction == QLatin1String("download"))
            serveSlowly(remote.mid(1), randomBytes(2 * 1024 * 1024));
        else
            write(local + QStringLiteral("/file.bin"), randomBytes(2 * 1024 * 1024));
        // Made for both directions: the upload's target folder has to exist and belong to the FTP
        // user.
        QDir().mkpath(slowHome(QStringLiteral("killed")));
        m_slow->giveToUser(m_slow->home());
        const QString marker = direction == QLatin1String("download") ? QStringLiteral("killed/download.bin")
                                                                      : QStringLiteral("--upload-file");
        SpawnedProcess helper;
        SpawnedProcess::Options options;
        options.environment = QProcessEnvironment::systemEnvironment();
        // Goes through the environment, matching where the helper reads it.
        options.environment.insert(QStringLiteral("PELK_TEST_FTP_PASSWORD"), m_slow->password());
        options.output = SpawnedProcess::Stream::null;
        // Starts this same test program again; --helper with the name runs the body of
        // ftpTransferUntilKilled in place of the tests.
        QVERIFY2(helper.start(QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath(),
                              {QStringLiteral("--helper"), QStringLiteral("ftpTransferUntilKilled"), QString::number(m_slow->port()),
                               m_slow->user(), m_slow->caFile(), direction, remote, local + QStringLiteral("/file.bin")},
                              options),
                 qPrintable(helper.errorString()));
        QTRY_VERIFY_WITH_TIMEOUT(processMentions(marker) && processMentions(local), 30000);
        helper.kill();
        QVERIFY(helper.waitForExit(10000));
        // The local path differs for each direction and is passed to the helper, so a process that
        // still names it belongs to this transfer. A curl left to itself would go on for about
        // half a minute, well past these 5 seconds.
        QTRY_VERIFY_WITH_TIMEOUT(!processMentions(local), 5000);
        if (direction == QLatin1String("upload"))
            QVERIFY(!QFileInfo::exists(slowHome(QStringLiteral("killed/upload.bin"))));
    }

    void locationDriver()
    {
        serve(QStringLiteral("loc/a.txt"), "abc");
        // The default options do not show hidden files, so this one must be missing from the
        // single entry expected below.
        serve(QStringLiteral("loc/.hidden"), "h");
        const QUuid id = QUuid::createUuid();
        FTPFilesystemDriver location(id, driver(false));
        const QUrl folder = location.locationURL(QStringLiteral("/loc"));
        QCOMPARE(folder.scheme(), QStringLiteral("pelk-ftp"));
        QVERIFY(location.capabilities(folder).testFlag(DriverCapability::Upload));

        ListingStream stream = location.list(folder, ListingOptions());
        QList<FileEntry> entries;
        // The stream ends with an empty optional. Entries are taken from the complete event and
        // not gathered from the events before it.
        while (std::optional<ListingEvent> event = blockingWait(stream.next())) {
            QVERIFY(event->kind != ListingEvent::Kind::failed);
            if (event->kind == ListingEvent::Kind::complete)
                entries = event->entries;
        }
        QCOMPARE(entries.size(), 1);
        QCOMPARE(entries.first().name(), QStringLiteral("a.txt"));
        QCOMPARE(entries.first().url(), location.locationURL(QStringLiteral("/loc/a.txt")));

        const QString local = m_server->home() + QStringLiteral("-location");
        QDir().mkpath(local);
        write(local + QStringLiteral("/a.txt"), "local");
        // Starts at -1 so that a callback that never ran differs from one that reported 0 bytes.
        qint64 reported = -1;
        try {
            // The target is a folder, and the file name comes from the local path, so this aims at
            // the existing /loc/a.txt.
            blockingWait(location.upload(local + QStringLiteral("/a.txt"), folder, {}, {}));
            QFAIL("an existing remote file was replaced");
        } catch (const FileSystemError &error) {
            QCOMPARE(error.code(), EEXIST);
        }
        QCOMPARE(contents(home(QStringLiteral("loc/a.txt"))), QByteArray("abc"));
        try {
            // The local a.txt from above is in the way this time, and the download must refuse it
            // just as the upload did.
            blockingWait(location.download(entries.first().url(), local + QStringLiteral("/a.txt"), {}, {}));
            QFAIL("an existing local file was replaced");
        } catch (const FileSystemError &error) {
            QCOMPARE(error.code(), EEXIST);
        }
        blockingWait(location.download(entries.first().url(), local + QStringLiteral("/b.txt"),
                                       [&reported](qint64 done, qint64) { reported = done; }, {}));
        QCOMPARE(contents(local + QStringLiteral("/b.txt")), QByteArray("abc"));
        // The last report has to equal the full size, 3 bytes for "abc".
        QCOMPARE(reported, 3);
        // No b.txt exists in the remote folder yet, so the same call that was refused above now
        // goes through.
        blockingWait(location.upload(local + QStringLiteral("/b.txt"), folder, {}, {}));
        QCOMPARE(contents(home(QStringLiteral("loc/b.txt"))), QByteArray("abc"));

        blockingWait(location.makeFolder(location.locationURL(QStringLiteral("/loc/new"))));
        QVERIFY(QFileInfo(home(QStringLiteral("loc/new"))).isDir());
        blockingWait(location.remove(location.locationURL(QStringLiteral("/loc/new")), true));
        QVERIFY(!QFileInfo::exists(home(QStringLiteral("loc/new"))));
    }
};

PELK_TEST_CLASS(FTPServerTest)
#include "FTPServerTest.moc"
