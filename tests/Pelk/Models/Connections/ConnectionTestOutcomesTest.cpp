/*
 * Runs the connection test of AddConnectionModel against malformed addresses, a port that refuses,
 * and an HTTP server scripted inside the test, then compares the status the model ends with. The
 * tests share one path: build a Sheet, fill the form of one kind, call runTest and drive the
 * returned task to its end with blockingWait. The status is the final one only after that wait;
 * two tests also read it before, to see what the sheet shows while a test runs. Much of the weight
 * is on the text of the status, which must not repeat a password.
 */
#include "RefusingPort.h"
#include "ScriptedHttpServer.h"
#include "TestRegistry.h"
#include "TempTree.h"

#include "Models/Connections/AddConnectionModel.h"
#include "Models/Connections/ConnectionStore.h"
#include "Platform/BlockingWait.h"

#include <QTest>

using namespace Pelk;

namespace {

using TestState = AddConnectionModel::TestState;

// Member order matters here: the paths come from tree, and store is given pointers to aws and ssh,
// so those must be built before it and destroyed after it. Both discoveries point into the
// temporary tree, which keeps the AWS and SSH settings of whoever runs the tests out of the
// results.
struct Sheet
{
    PelkTest::TempTree tree;
    AWSProfileDiscovery aws{tree.path(QStringLiteral("credentials")), tree.path(QStringLiteral("config"))};
    SSHConfigDiscovery ssh{tree.path(QStringLiteral("ssh_config")), QStringLiteral("/nonexistent/ssh")};
    ConnectionStore store{tree.path(QStringLiteral("store")), QStringLiteral("dev.pelk.test.outcomes"), &aws, &ssh};
};

// Shared by the forms that are filled in and the check that the status text does not contain it,
// so the two cannot drift apart.
const QString password = QStringLiteral("Sup3r-Secret-Pa55");

} // namespace

// The outcomes a connection test reaches without a server that answers; the answers of real
// servers are in ConnectionServersTest.
class ConnectionTestOutcomesTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // The kind travels as an int column and is cast back to ConnectionKind in the test.
    void formsThatCannotBeTriedSayWhy_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("text");
        QTest::newRow("S3") << int(ConnectionKind::s3) << "Endpoint URL is not valid.";
        QTest::newRow("WebDAV") << int(ConnectionKind::webdav) << "Base URL is not valid.";
        QTest::newRow("Dropbox") << int(ConnectionKind::dropbox)
                                 << "Dropbox isn't fully wired yet — Pelk ships the protocol surface but no OAuth client.";
    }
    void formsThatCannotBeTriedSayWhy()
    {
        QFETCH(int, kind);
        QFETCH(QString, text);
        Sheet sheet;
        AddConnectionModel model(sheet.store);
        // Both addresses are set for each row, and the kind passed to runTest decides which one
        // counts. A space in the host and an unclosed bracket are both things QUrl rejects, so the
        // test ends before any server is needed.
        model.s3().endpoint = QStringLiteral("https://bad host");
        model.webdav().baseURL = QStringLiteral("http://[nope");
        blockingWait(model.runTest(ConnectionKind(kind)));
        // The extra parentheses keep the comma inside the braces from splitting the macro's
        // arguments.
        QCOMPARE(model.testStatus(), (AddConnectionModel::TestStatus{TestState::failed, text}));
    }

    // Same refusal, two wordings: each row expects the sentence of its own driver, so a shared
    // generic message would fail here.
    void refusedServersFailWithTheDriversWordsAndNoPassword_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("text");
        QTest::newRow("SFTP") << int(ConnectionKind::sftp) << "Connection refused by remote host.";
        QTest::newRow("FTP") << int(ConnectionKind::ftp) << "Connection refused by FTP server.";
    }
    void refusedServersFailWithTheDriversWordsAndNoPassword()
    {
        QFETCH(int, kind);
        QFETCH(QString, text);
        Sheet sheet;
        AddConnectionModel model(sheet.store);
        // Stays in scope until the function ends, so the object that supplied the port outlives
        // the attempt to connect.
        const PelkTest::RefusingPort refusing;
        const QString port = refusing.text();
        // The SFTP form has one field more than the FTP form, left empty here between user and
        // password. The values are positional, so a field added to either struct shifts the
        // password and must be followed here.
        model.sftp() = {QStringLiteral("n"), QStringLiteral("127.0.0.1"), port, QStringLiteral("ada"), QString(), password};
        model.ftp() = {QStringLiteral("n"), QStringLiteral("127.0.0.1"), port, QStringLiteral("ada"), password};
        // canTestOrSave takes no kind, so the form has to be chosen before it is asked; runTest is
        // told its kind directly.
        model.choose(ConnectionKind(kind));
        QVERIFY(model.canTestOrSave());
        // A QCoro task starts running at the call and returns at its first suspension, which is
        // why the testing state can be seen before anything waits for the task.
        QCoro::Task<> testing = model.runTest(ConnectionKind(kind));
        QCOMPARE(model.testStatus().state, TestState::testing);
        QVERIFY(!model.canTestOrSave()); // no second test, no save while one runs
        // The task is move-only, so the wait takes it over.
        blockingWait(std::move(testing));
        QCOMPARE(model.testStatus(), (AddConnectionModel::TestStatus{TestState::failed, text}));
        QVERIFY(!model.testStatus().text.contains(password));
        QVERIFY(model.canTestOrSave());
        QVERIFY(sheet.store.connections().isEmpty()); // a test saves nothing
    }

    // A server that repeats the password in its refusal shows it in the test line in no form:
    // decomposed, in upper case (ß as SS); a one-letter password is masked where it stands
    // alone, and the server's other words stay as they are.
    void echoedPasswordsAreMaskedInTheTestLine_data()
    {
        QTest::addColumn<QString>("secret");
        QTest::addColumn<QByteArray>("said");
        QTest::addColumn<QString>("shown");
        const QString sharp = QStringLiteral("Passé-Straße-9");
        // Form D splits é into e and a combining accent, so the server's bytes differ from the
        // typed secret although both read the same. The mask has eight stars for this secret of 14
        // characters and for the one-letter secret below, so it does not tell the length.
        QTest::newRow("decomposed") << sharp << QByteArray("login " + sharp.normalized(QString::NormalizationForm_D).toUtf8() + " refused")
                                    << QStringLiteral("“login ******** refused”");
        // Upper case turns ß into SS, so the echo has 15 characters where the secret has 14; a
        // match that compares equal lengths would miss it.
        QTest::newRow("upper case, ß as SS") << sharp << QByteArray("LOGIN PASSÉ-STRASSE-9 REFUSED")
                                             << QStringLiteral("“LOGIN ******** REFUSED”");
        // The x in "example" is the counterpart: it must survive, since only the x standing alone
        // is masked.
        QTest::newRow("one letter") << QStringLiteral("x") << QByteArray("no user with x at evil.example")
                                    << QStringLiteral("“no user with ******** at evil.example”");
        // The whole word goes: "********word" would tell what the mask stands for.
        QTest::newRow("inside a word") << QStringLiteral("pass") << QByteArray("wrong password for user bob")
                                       << QStringLiteral("“wrong ******** for user bob”");
        // The bytes e2 80 8b are U+200B, placed between "Pass" and é. The e of "Straße" is written
        // as \x65 because a plain e after \x9f would be read as another digit of that hex escape.
        QTest::newRow("a zero-width space inside") << sharp << QByteArray("login Pass\xe2\x80\x8b\xc3\xa9-Stra\xc3\x9f\x65-9 refused")
                                                   << QStringLiteral("“login ******** refused”");
    }
    void echoedPasswordsAreMaskedInTheTestLine()
    {
        QFETCH(QString, secret);
        QFETCH(QByteArray, said);
        QFETCH(QString, shown);
        // Answers each request with 403 and the row's bytes as the body. The lambda holds said by
        // reference, which works because said is declared earlier and so outlives the server.
        PelkTest::ScriptedHttpServer server([&](const PelkTest::ScriptedHttpServer::Request &) {
            return PelkTest::ScriptedHttpServer::Answer{403, {}, said};
        });
        Sheet sheet;
        AddConnectionModel model(sheet.store);
        model.webdav() = {QStringLiteral("n"), server.url().toString() + QStringLiteral("/dav"), QStringLiteral("ann"), secret};
        blockingWait(model.runTest(ConnectionKind::webdav));
        QCOMPARE(model.testStatus().state, TestState::failed);
        // Only a part is compared, because the driver puts its own words around the quoted answer;
        // the full text is printed on failure.
        QVERIFY2(model.testStatus().text.contains(shown), qPrintable(model.testStatus().text));
    }

    // Only the server's words are masked, before the driver puts them into its sentence: a
    // one-letter password masks none of Pelk's own words around them.
    void aShortPasswordMasksOnlyTheServersWords_data()
    {
        QTest::addColumn<QString>("secret");
        QTest::addColumn<QByteArray>("document");
        QTest::addColumn<QString>("shown");
        // The password "a" also stands alone in Pelk's sentence ("a listing", "a WebDAV
        // multistatus"), and those must stay. The server's only contribution is the root element's
        // name, "html", which does not match.
        QTest::newRow("a page") << QStringLiteral("a") << QByteArray("<html><body><p>a page</p></body></html>")
                                << QStringLiteral("The server’s answer is not a listing of this folder: it is a “html” document, "
                                                  "not a WebDAV multistatus.");
        // Here the root element's name is the whole password, so the quoted name is masked while
        // each "a" of the sentence around it remains.
        QTest::newRow("an element named as the password")
            << QStringLiteral("a") << QByteArray("<a/>")
            << QStringLiteral("The server’s answer is not a listing of this folder: it is a “********” document, not a WebDAV "
                              "multistatus.");
        QTest::newRow("a long password as the element")
            << QStringLiteral("Passé-Straße-9") << QByteArray("<Passé-Straße-9/>")
            << QStringLiteral("The server’s answer is not a listing of this folder: it is a “********” document, not a WebDAV "
                              "multistatus.");
    }
    void aShortPasswordMasksOnlyTheServersWords()
    {
        QFETCH(QString, secret);
        QFETCH(QByteArray, document);
        QFETCH(QString, shown);
        // 207 is the status of a proper WebDAV listing, so the failure has to come from the
        // document's root element and not from the status.
        PelkTest::ScriptedHttpServer server([&](const PelkTest::ScriptedHttpServer::Request &) {
            return PelkTest::ScriptedHttpServer::Answer{207, {{"Content-Type", "application/xml"}}, document};
        });
        Sheet sheet;
        AddConnectionModel model(sheet.store);
        model.webdav() = {QStringLiteral("n"), server.url().toString() + QStringLiteral("/dav"), QStringLiteral("ann"), secret};
        blockingWait(model.runTest(ConnectionKind::webdav));
        // Compared in full, unlike the test above: one masked word too many in Pelk's own sentence
        // would show.
        QCOMPARE(model.testStatus(), (AddConnectionModel::TestStatus{TestState::failed, shown}));
    }

    // A user and password written into the address are the ones tried, as a save would store
    // them: the server is asked with them.
    void anAddressWithCredentialsIsTriedWithThem()
    {
        // Only the exact Basic header for bob gets a listing; any other request gets 401, so an ok
        // status proves that the credentials from the address were sent.
        PelkTest::ScriptedHttpServer server([](const PelkTest::ScriptedHttpServer::Request &request) {
            if (request.headers.value("authorization") != "Basic " + QByteArray("bob:Url-Secret-77").toBase64())
                return PelkTest::ScriptedHttpServer::Answer{401, {}, "who?"};
            // The smallest listing that serves: one response, for the folder itself.
            return PelkTest::ScriptedHttpServer::Answer{
                207, {}, "<D:multistatus xmlns:D=\"DAV:\"><D:response><D:href>/dav/</D:href></D:response></D:multistatus>"};
        });
        Sheet sheet;
        AddConnectionModel model(sheet.store);
        QUrl address = server.url();
        address.setUserInfo(QStringLiteral("bob:Url-Secret-77"));
        // QUrl's toString keeps the password in the address, and the form's own user and password
        // stay empty, so the address is the only source for them.
        model.webdav() = {QStringLiteral("n"), address.toString() + QStringLiteral("/dav/"), QString(), QString()};
        blockingWait(model.runTest(ConnectionKind::webdav));
        QCOMPARE(model.testStatus(), (AddConnectionModel::TestStatus{TestState::ok, QStringLiteral("Connected to 127.0.0.1.")}));
    }

    // Leaving the form resets the shown status at once but does not cancel the running test, so
    // idle is followed by failed. Destroying the model is different: nothing may be written to it
    // afterwards.
    void anOutcomeOutlivesBackButNotTheSheet()
    {
        Sheet sheet;
        // Held by pointer so that the model can be destroyed in the middle of a test, while the
        // store it refers to lives on in sheet.
        auto model = std::make_unique<AddConnectionModel>(sheet.store);
        model->choose(ConnectionKind::ftp);
        const PelkTest::RefusingPort refusing;
        model->ftp() = {QStringLiteral("n"), QStringLiteral("127.0.0.1"), refusing.text(), QStringLiteral("u")};
        QCoro::Task<> testing = model->runTest(ConnectionKind::ftp);
        model->back(); // the test goes on; its outcome lands when it arrives
        QCOMPARE(model->testStatus().state, TestState::idle);
        blockingWait(std::move(testing));
        QCOMPARE(model->testStatus().state, TestState::failed);

        // Closed while testing: the outcome is dropped with the sheet.
        QCoro::Task<> orphan = model->runTest(ConnectionKind::ftp);
        // The coroutine is still unfinished here. The wait below must complete without touching
        // the destroyed model; there is no status left to compare, so finishing cleanly is the
        // whole check.
        model.reset();
        blockingWait(std::move(orphan));
    }
};

PELK_TEST_CLASS(ConnectionTestOutcomesTest)
#include "ConnectionTestOutcomesTest.moc"
