/*
 * Runs the add-connection sheet's test, and then a RemoteSession, against servers started on
 * loopback for SFTP, FTP, S3, WebDAV and SMB. The usual path is: start the server or skip, fill
 * the sheet's fields with a wrong secret, expect a refusal, correct it, expect success, then build
 * the connection, open a session and list a folder through the shared drivers. Secrets reach a
 * session by way of the keychain, so initTestCase() starts a Secret Service, and session parts
 * that need a stored secret are skipped without one. Several tests also check that a mount or
 * shared connection ends with its session.
 */
#include "TestRegistry.h"
#include "../Connections/SecretService.h"
#include "ApacheDav.h"
#include "FTPServer.h"
#include "SSHServer.h"
#include "SambaServer.h"
#include "ScriptedHttpServer.h"
#include "SwiftS3Fixture.h"

#include "Models/Connections/AddConnectionModel.h"
#include "Models/Connections/ConnectionStore.h"
#include "Models/AppState/TabState.h"
#include "Models/Navigation/BreadcrumbPath.h"
#include "Models/Remotes/RemoteSession.h"
#include "Platform/BlockingWait.h"
#include "Platform/JsonFile.h"
#include "Remotes/SFTP/SFTPDriver.h"

#include <QDir>
#include <QFileInfo>
#include <QTest>

#include "Platform/WorkPool.h"

#include <pwd.h>
#include <unistd.h>

using namespace Pelk;

namespace Pelk {

// What QCOMPARE prints of a status that differs: its state and its text.
char *toString(const AddConnectionModel::TestStatus &status)
{
    // Indexed by the enum's number, so the order must follow TestState's; a value out of range
    // prints "?".
    static const char *const states[] = {"idle", "testing", "ok", "failed"};
    const int state = int(status.state);
    const QByteArray text = QByteArray(state >= 0 && state < 4 ? states[state] : "?") + " \"" + status.text.toUtf8() + '"';
    // QCOMPARE releases the returned text with delete[], so it has to come from qstrdup(). The
    // function stands in the type's own namespace because that is where QTest's call finds it.
    return qstrdup(text.constData());
}

} // namespace Pelk

namespace {

using TestState = AddConnectionModel::TestState;
using TestStatus = AddConnectionModel::TestStatus;

// The order of the members matters. The tree comes first because the others take their paths from
// it, and the two discoveries come before the store, which is given their addresses. Destruction
// runs the other way, so the store goes before what it points to.
struct Store
{
    PelkTest::TempTree tree;
    AWSProfileDiscovery aws{tree.path(QStringLiteral("credentials")), tree.path(QStringLiteral("config"))};
    // No ssh exists at this path, so the machine's own ssh plays no part in this discovery.
    SSHConfigDiscovery ssh{tree.path(QStringLiteral("ssh_config")), QStringLiteral("/nonexistent/ssh")};
    // A new UUID in the keychain's service name keeps the secrets of one Store apart from those of
    // another.
    ConnectionStore store{tree.path(QStringLiteral("store")),
                          QStringLiteral("dev.pelk.test.") + QUuid::createUuid().toString(QUuid::WithoutBraces), &aws, &ssh};
};

// Waits for the test to end and returns the status it left in the model, so that one QCOMPARE
// checks state and text together.
TestStatus run(AddConnectionModel &model, ConnectionKind kind)
{
    blockingWait(model.runTest(kind));
    return model.testStatus();
}

// The names a session's folder lists, through the drivers' registry as a tab lists it.
QStringList listed(const RemoteSession &session, const QString &path)
{
    const QUrl url = session.url(path);
    ListingStream stream = FilesystemDrivers::shared().driverFor(url)->list(url, {});
    // Earlier events are passed over, and the names come from the complete event. They are sorted,
    // since a server may list in any order.
    while (std::optional<ListingEvent> event = blockingWait(stream.next())) {
        // A failure comes back as a one-entry list, so the comparison in the test fails with the
        // driver's message in view. It also keeps an error apart from an empty folder, which gives
        // an empty list.
        if (event->kind == ListingEvent::Kind::failed)
            return {QStringLiteral("failed: ") + event->errorMessage()};
        if (event->kind == ListingEvent::Kind::complete) {
            QStringList names;
            for (const FileEntry &entry : event->entries)
                names << entry.name();
            names.sort();
            return names;
        }
    }
    // Reached when the stream ends without having reported either completion or failure.
    return {QStringLiteral("no end")};
}

Connection saved(Store &store, AddConnectionModel &model, ConnectionKind kind)
{
    // Takes the connection from the sheet without model.save(), and stores its secret under the
    // connection's id, where the session will look it up. An empty secret is not stored.
    auto [connection, secret] = model.buildConnection(kind);
    if (secret && !secret->isEmpty())
        blockingWait(store.store.keychain().set(*secret, JsonFile::uuidText(connection.id)));
    return connection;
}

QString homeFolder()
{
    // Asks the account database and not $HOME: sshd starts a login in the folder named there,
    // while the environment of the test run may point elsewhere.
    const passwd *entry = ::getpwuid(::geteuid());
    return entry ? QString::fromLocal8Bit(entry->pw_dir) : QString();
}

} // namespace

// Each kind's connection test and session against a real server of that kind on loopback.
class ConnectionServersTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        QString why;
        // Runs once, before the tests. The flag records whether a keychain is to be had; tests
        // read it before they open a session that depends on a stored secret.
        m_keychain = PelkTest::SecretService::start(&why);
    }

    void sftp()
    {
        PelkTest::SSHServer server;
        QString why;
        if (!server.start(&why))
            QSKIP(qPrintable(why));
        // Made on disk beforehand and looked for in the listing at the end; the space in its name
        // goes through the whole path too.
        QDir().mkpath(server.files() + QStringLiteral("/a folder"));
        Store store;
        AddConnectionModel model(store.store);
        RemoteDrivers::Tools tools;
        tools.sftp = server.sftpPath();
        tools.ssh = server.sshPath();
        model.setTools(tools);
        // The fields are name, host, port, user, key file and password. The key is one the server
        // does not know, which makes the first run fail at authentication.
        model.sftp() = {QStringLiteral("Box"), QStringLiteral("127.0.0.1"), QString::number(server.port()), server.user(),
                        server.makeStrangerKey(), QStringLiteral("Ssh-Pa55word")};
        // The refusals first, while no shared connection of this account is up.
        // A key the server refuses: the password comes after it, and this server takes keys
        // alone; the refusal names the keys, never the password.
        QCOMPARE(run(model, ConnectionKind::sftp),
                 (TestStatus{TestState::failed, QStringLiteral("SSH authentication failed (check ssh-agent / identity file).")}));
        // A host key that is not the one known: refused, never accepted.
        model.sftp().identityPath = server.identityFile();
        const QString distrusting = server.makeDistrustingTools(QStringLiteral("other"));
        RemoteDrivers::Tools other = tools;
        other.sftp = distrusting + QStringLiteral("/sftp");
        other.ssh = distrusting + QStringLiteral("/ssh");
        // The model now uses wrappers that trust another host key; the working tools are set again
        // before the test that is to succeed.
        model.setTools(other);
        QCOMPARE(run(model, ConnectionKind::sftp),
                 (TestStatus{TestState::failed, QStringLiteral("Host key verification failed; the remote host key has "
                                                               "changed or is not trusted.")}));

        // The host is read again when the answer comes: the edited one is named.
        model.setTools(tools);
        QCoro::Task<> testing = model.runTest(ConnectionKind::sftp);
        model.sftp().host = QStringLiteral("localhost");
        blockingWait(std::move(testing));
        QCOMPARE(model.testStatus(), (TestStatus{TestState::ok, QStringLiteral("Connected to localhost.")}));
        // Put back before the connection is built from the sheet, and to match the host used for
        // the socket path below.
        model.sftp().host = QStringLiteral("127.0.0.1");
        // The test's driver ends its shared connection once the test is over.
        const QString socket = SFTPDriver::makeControlSocketPath(QStringLiteral("127.0.0.1"), server.port(), server.user());
        // Polled, because the shared connection is closed in the background after the result is
        // in.
        QTRY_VERIFY(!QFileInfo::exists(socket));

        // A session opens at the login folder, as the server names it, and lists through it;
        // its end ends its shared connection.
        auto session = blockingWait(RemoteSession::make(saved(store, model, ConnectionKind::sftp), &store.store, tools));
        QCOMPARE(blockingWait(session->startPath()), homeFolder());
        // Its tab there, and its breadcrumb's root, name the connection, as every kind's root does.
        QCOMPARE(TabState(session->url(homeFolder())).title(), QStringLiteral("Box"));
        // Below the login folder's root the tab goes back to the folder's own name.
        QCOMPARE(TabState(session->url(server.files())).title(), QFileInfo(server.files()).fileName());
        const LocationScope scope = LocationScope::of(session->url(homeFolder()));
        QCOMPARE(BreadcrumbPath::segments(session->url(homeFolder()), scope).constFirst().label, QStringLiteral("Box"));
        QVERIFY(listed(*session, server.files()).contains(QStringLiteral("a folder")));
        // Checked while the session lives; without this, the check after reset() would also pass
        // if no shared connection had ever been made.
        QVERIFY(QFileInfo::exists(socket));
        session.reset();
        QTRY_VERIFY(!QFileInfo::exists(socket));
    }

    // A new user's first connection: a server that takes passwords alone, added through the
    // sheet with its password (tested, saved to the keychain), opened and listed.
    void sftpWithAPasswordAlone()
    {
        // Here the password is the sole way in, and the session gets it from the keychain, so the
        // whole test is skipped without one.
        if (!m_keychain)
            QSKIP("no Secret Service here");
        PelkTest::SSHServer server;
        QString why;
        if (!server.startWithPasswordOnly(&why))
            QSKIP(qPrintable(why));
        QDir().mkpath(server.files() + QStringLiteral("/remote folder"));
        Store store;
        AddConnectionModel model(store.store);
        RemoteDrivers::Tools tools;
        tools.sftp = server.sftpPath();
        tools.ssh = server.sshPath();
        model.setTools(tools);
        // The key file is left empty, so the password is what the test can log in with.
        model.sftp() = {QStringLiteral("Box"), QStringLiteral("127.0.0.1"), QString::number(server.port()), server.user(),
                        QString(), server.password()};
        QCOMPARE(run(model, ConnectionKind::sftp), (TestStatus{TestState::ok, QStringLiteral("Connected to 127.0.0.1.")}));
        QVERIFY(blockingWait(model.save(ConnectionKind::sftp)));
        QCOMPARE(store.store.connections().size(), 1);
        // Opened from the store's saved entry and not from the sheet, which proves that save()
        // kept enough to connect again.
        auto session = blockingWait(RemoteSession::make(store.store.connections().constFirst(), &store.store, tools));
        QCOMPARE(blockingWait(session->startPath()), server.files());
        QCOMPARE(listed(*session, server.files()), QStringList{QStringLiteral("remote folder")});
        QVERIFY(server.acceptedPasswordLogins() >= 2); // the sheet's test, then the session
    }

    void ftp()
    {
        PelkTest::FTPServer server;
        QString why;
        if (!server.start(false, &why))
            QSKIP(qPrintable(why));
        QDir().mkpath(server.home() + QStringLiteral("/inbox"));
        // The folder was made by the test's own process, so it is handed to the account that logs
        // in.
        server.giveToUser(server.home() + QStringLiteral("/inbox"));
        Store store;
        AddConnectionModel model(store.store);
        // The wrong password comes first; a later change of that one field is what turns the
        // failure into success.
        model.ftp() = {QStringLiteral("Box"), QStringLiteral("127.0.0.1"), QString::number(server.port()), server.user(),
                       QStringLiteral("wrong Pa55word")};
        const TestStatus wrong = run(model, ConnectionKind::ftp);
        QCOMPARE(wrong, (TestStatus{TestState::failed, QStringLiteral("FTP authentication failed (check user / password).")}));
        model.ftp().password = server.password();
        QCOMPARE(run(model, ConnectionKind::ftp), (TestStatus{TestState::ok, QStringLiteral("Connected to 127.0.0.1.")}));

        // The sheet's test holds the password itself and has run by now; the session would need it
        // from the keychain.
        if (!m_keychain)
            QSKIP("no Secret Service for the session's password");
        const auto session = blockingWait(RemoteSession::make(saved(store, model, ConnectionKind::ftp), &store.store));
        QCOMPARE(blockingWait(session->startPath()), QStringLiteral("/")); // the login folder
        QCOMPARE(listed(*session, QStringLiteral("/")), QStringList{"inbox"});
    }

    void s3()
    {
        PelkTest::SwiftS3Server server;
        const QString why = server.start();
        if (!why.isEmpty())
            QSKIP(qPrintable(why));
        // One empty bucket gives the expected count in the message below, and an empty listing
        // further down.
        server.createBucket(QStringLiteral("photos"));
        Store store;
        AddConnectionModel model(store.store);
        const S3Credentials credentials = server.credentials(true);
        model.s3().name = QStringLiteral("Swift");
        model.s3().endpoint = credentials.endpoint.toString();
        // The bucket goes into the path instead of the host name, so a loopback address needs no
        // name for each bucket.
        model.s3().pathStyle = true;
        model.s3().accessKey = credentials.accessKey;
        model.s3().secretKey = QStringLiteral("not-the-secret");
        const TestStatus wrong = run(model, ConnectionKind::s3);
        QCOMPARE(wrong.state, TestState::failed);
        // Compared by its beginning, because the server's own words may follow. The line after
        // makes sure that those words do not carry the secret key back into the sheet.
        QVERIFY2(wrong.text.startsWith(QStringLiteral("The server refused access (HTTP 403).")), qPrintable(wrong.text));
        QVERIFY(!wrong.text.contains(QStringLiteral("not-the-secret")));
        model.s3().secretKey = credentials.secretKey;
        QCOMPARE(run(model, ConnectionKind::s3), (TestStatus{TestState::ok, QStringLiteral("Connected. 1 bucket(s) visible.")}));

        if (!m_keychain)
            QSKIP("no Secret Service for the session's secret key");
        // Without a bucket the root lists the account's buckets; with one, the bucket.
        const auto account = blockingWait(RemoteSession::make(saved(store, model, ConnectionKind::s3), &store.store));
        QCOMPARE(listed(*account, QStringLiteral("/")), QStringList{"photos"});
        // An empty list is a real answer here: a failure would have put a "failed:" entry in it.
        QCOMPARE(listed(*account, QStringLiteral("/photos")), QStringList{});
        // The same account with a bucket named: the root is now the bucket, which is empty, where
        // before it listed "photos".
        model.s3().bucket = QStringLiteral("photos");
        const auto bucket = blockingWait(RemoteSession::make(saved(store, model, ConnectionKind::s3), &store.store));
        QCOMPARE(listed(*bucket, QStringLiteral("/")), QStringList{});
    }

    void s3KeysThatMayOnlyReadTheirBucket()
    {
        // A server that refuses the account's list of buckets but answers for one bucket.
        PelkTest::ScriptedHttpServer server([](const PelkTest::ScriptedHttpServer::Request &request) {
            PelkTest::ScriptedHttpServer::Answer answer;
            // With path style the bucket leads the request's path, so "/own" picks out requests
            // for it. The rest, the account's list among them, gets 403.
            if (request.target.startsWith("/own")) {
                answer.body = "<ListBucketResult><Name>own</Name><Prefix></Prefix><KeyCount>0</KeyCount>"
                              "<MaxKeys>1000</MaxKeys><IsTruncated>false</IsTruncated></ListBucketResult>";
            } else {
                answer.status = 403;
                answer.body = "<Error><Code>AccessDenied</Code><Message>Access Denied</Message></Error>";
            }
            return answer;
        });
        Store store;
        AddConnectionModel model(store.store);
        model.s3().name = QStringLiteral("Own");
        model.s3().endpoint = server.url().toString();
        model.s3().pathStyle = true;
        model.s3().accessKey = QStringLiteral("AK");
        model.s3().secretKey = QStringLiteral("SK");
        QCOMPARE(run(model, ConnectionKind::s3).state, TestState::failed);
        // The keys are the same in both runs; the bucket's name alone makes the test ask for the
        // bucket instead of the account's list.
        model.s3().bucket = QStringLiteral("own");
        QCOMPARE(run(model, ConnectionKind::s3), (TestStatus{TestState::ok, QStringLiteral("Connected to bucket own.")}));
    }

    void webdav()
    {
        PelkTest::ApacheDav server;
        const QString why = server.start();
        if (!why.isEmpty())
            QSKIP(qPrintable(why));
        // Made before the first request, and the single name the session's listing must show at
        // the end.
        server.makeFile(QStringLiteral("notes.txt"), "notes");
        Store store;
        AddConnectionModel model(store.store);
        model.webdav() = {QStringLiteral("Files"), server.httpURL().toString(), PelkTest::ApacheDav::user, QStringLiteral("wrong-Pa55")};
        const TestStatus wrong = run(model, ConnectionKind::webdav);
        QCOMPARE(wrong.state, TestState::failed);
        QVERIFY2(wrong.text.startsWith(QStringLiteral("The server did not accept the user name or password (HTTP 401).")),
                 qPrintable(wrong.text));
        // The refusal is shown to the user, so the password just tried must not appear in it.
        QVERIFY(!wrong.text.contains(QStringLiteral("wrong-Pa55")));
        model.webdav().password = PelkTest::ApacheDav::password;
        // The base URL's host is named, never its path.
        QCOMPARE(run(model, ConnectionKind::webdav), (TestStatus{TestState::ok, QStringLiteral("Connected to 127.0.0.1.")}));

        if (!m_keychain)
            QSKIP("no Secret Service for the session's password");
        const auto session = blockingWait(RemoteSession::make(saved(store, model, ConnectionKind::webdav), &store.store));
        QCOMPARE(listed(*session, QStringLiteral("/")), QStringList{"notes.txt"});
    }

    void smb()
    {
        PelkTest::SambaServer server;
        const QString why = server.start();
        if (!why.isEmpty())
            QSKIP(qPrintable(why));
        server.makeFile(QStringLiteral("report.pdf"), "pdf");
        Store store;
        AddConnectionModel model(store.store);
        RemoteDrivers::Tools tools;
        // The share is reached through gio, so the server's own gio is given to the model and,
        // further down, to the sessions.
        tools.gio = server.gioPath();
        model.setTools(tools);
        // The port is part of the host field, and the success message repeats both.
        const QString host = QStringLiteral("127.0.0.1:%1").arg(server.port());
        model.smb() = {QStringLiteral("Share"), host, PelkTest::SambaServer::share, server.user(),
                       QStringLiteral("Wrong-Pa55")};
        const TestStatus wrong = run(model, ConnectionKind::smb);
        // The state is checked and not the wording; what matters about the text is that the
        // password is not in it.
        QCOMPARE(wrong.state, TestState::failed);
        QVERIFY(!wrong.text.contains(QStringLiteral("Wrong-Pa55")));
        model.smb().password = PelkTest::SambaServer::password;
        QCOMPARE(run(model, ConnectionKind::smb),
                 (TestStatus{TestState::ok, QStringLiteral("Connected to //") + host + QStringLiteral("/share.")}));

        // A condition instead of QSKIP, which would leave the function before the last check on
        // the server.
        if (m_keychain) {
            // A session mounts the share to list it and unmounts it when it ends.
            const Connection share = saved(store, model, ConnectionKind::smb);
            auto session = blockingWait(RemoteSession::make(share, &store.store, tools));
            QCOMPARE(listed(*session, QStringLiteral("/")), QStringList{"report.pdf"});
            // The connection opened again (a second tab) while the first tab still shows it,
            // then the first tab closed: the share stays mounted for the second.
            auto again = blockingWait(RemoteSession::make(share, &store.store, tools));
            QCOMPARE(listed(*again, QStringLiteral("/")), QStringList{"report.pdf"});
            session.reset();
            // The unmount runs on this pool. Listing right away could succeed just because an
            // unmount had not finished yet, so the pool is drained first.
            QVERIFY(WorkPool::io()->waitForDone(30000)); // an unmount, had one started, is over
            QCOMPARE(listed(*again, QStringLiteral("/")), QStringList{"report.pdf"});
            // The last session on the share goes, and with it the mount that would stop the server
            // from ending without complaint.
            again.reset();
        }
        // stop() is called again on each try until it returns an empty text, as the unmount
        // started by the reset may still be running.
        QTRY_COMPARE(server.stop(), QString()); // nothing left mounted
    }

private:
    // False until initTestCase() has started the service.
    bool m_keychain = false;
};

PELK_TEST_CLASS(ConnectionServersTest)
#include "ConnectionServersTest.moc"
