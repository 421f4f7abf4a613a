// The FTP driver's pure parts: path functions, listing parser, error classification and
// messages, URLs and argument vectors.
#include "TestRegistry.h"
#include "../RemoteTestSupport.h"

#include "Platform/FileNameCodec.h"
#include "Remotes/FTP/FTPDriver.h"
#include "Remotes/FTP/FTPError.h"
#include "Remotes/FTP/FTPListParser.h"
#include "Remotes/UnixListing.h"
#include "Remotes/FTP/FTPPath.h"

#include <QTest>

using namespace Pelk;

namespace {

// Checks by value the code that turns remote names, curl's output and curl's exit codes into the
// driver's own data, with no server running. The tests call static functions or the driver's URL
// and argument builders; the one that starts real operations gives them paths that must be refused
// beforehand. The helper here fixes port and user, which is why the expected strings further down
// hold 2121 and alice. The tests share no state, and a data-driven one takes its rows from its
// _data twin, which Qt Test calls first.
std::shared_ptr<FTPDriver> driverFor(const QString &host, bool tls = false, const QString &password = QStringLiteral("s3cret"))
{
    FTPCredentials credentials;
    credentials.host = host;
    credentials.port = 2121;
    credentials.user = QStringLiteral("alice");
    credentials.password = password;
    credentials.useTLS = tls;
    return FTPDriver::create(credentials);
}

} // namespace

// Qt Test finds the private slots through the meta-object and ties a slot to its rows by name, so
// renaming one of a pair means renaming the other, and a QFETCH must name the column's exact type.
class FTPValuesTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The two normalizers differ in how a path ends: a directory keeps one closing slash, a file
    // drops its own. The root is the exception, a single slash under both. An empty path counts as
    // the root, and a relative one is taken from it.
    void pathFunctions()
    {
        QCOMPARE(FTPPath::normalizeDirectory(QString()), QStringLiteral("/"));
        QCOMPARE(FTPPath::normalizeDirectory(QStringLiteral("/")), QStringLiteral("/"));
        QCOMPARE(FTPPath::normalizeDirectory(QStringLiteral("pub")), QStringLiteral("/pub/"));
        QCOMPARE(FTPPath::normalizeDirectory(QStringLiteral("//pub///x")), QStringLiteral("/pub/x/"));
        QCOMPARE(FTPPath::normalizeFile(QString()), QStringLiteral("/"));
        QCOMPARE(FTPPath::normalizeFile(QStringLiteral("a/b/")), QStringLiteral("/a/b"));
        QCOMPARE(FTPPath::normalizeFile(QStringLiteral("/a/b//")), QStringLiteral("/a/b"));
        QCOMPARE(FTPPath::normalizeFile(QStringLiteral("/")), QStringLiteral("/"));
        // The closing slash is not a level of its own: /a/b/ has the parent /a/, not /a/b/. The
        // root is its own parent, so code that climbs upwards has to stop there by itself.
        QCOMPARE(FTPPath::parentDirectory(QStringLiteral("/a/b/c")), QStringLiteral("/a/b/"));
        QCOMPARE(FTPPath::parentDirectory(QStringLiteral("/a/b/")), QStringLiteral("/a/"));
        QCOMPARE(FTPPath::parentDirectory(QStringLiteral("/a")), QStringLiteral("/"));
        QCOMPARE(FTPPath::parentDirectory(QStringLiteral("a")), QStringLiteral("/"));
        QCOMPARE(FTPPath::parentDirectory(QStringLiteral("/")), QStringLiteral("/"));
        QCOMPARE(FTPPath::lastComponent(QStringLiteral("/a/b/c")), QStringLiteral("c"));
        QCOMPARE(FTPPath::lastComponent(QStringLiteral("/a/b/")), QStringLiteral("b"));
        // The root has no last name and gives an empty string, which a caller must not take for a
        // file name.
        QCOMPARE(FTPPath::lastComponent(QStringLiteral("/")), QString());
        QCOMPARE(FTPPath::lastComponent(QString()), QString());
    }

    void percentEncoding()
    {
        // In an FTP URL # would start a fragment, ? a query and ; a type suffix, so each would cut
        // the name short. The percent sign is escaped as well, so a path must be encoded just
        // once: a second pass would turn %20 into %2520.
        QCOMPARE(FTPPath::percentEncode(QStringLiteral(" #;?%")), QStringLiteral("%20%23%3B%3F%25"));
        // Escapes are made per byte of the name, not per character: this one letter is the two
        // UTF-8 bytes C3 A9.
        QCOMPARE(FTPPath::percentEncode(QStringLiteral("\u00e9")), QStringLiteral("%C3%A9"));
        QCOMPARE(FTPPath::percentEncode(QStringLiteral("\r\n")), QStringLiteral("%0D%0A"));
        // The slash is among the characters left alone, since it has to go on separating folders
        // in the URL.
        const QString kept = QStringLiteral("/azAZ09!$&'()*+,-.:=@_~");
        QCOMPARE(FTPPath::percentEncode(kept), kept);
    }

    // Commands on the control connection name their target from the login folder, and a line
    // break can never start a command of its own.
    void commandArguments()
    {
        QCOMPARE(FTPPath::commandArgument(QStringLiteral("/dir/new")), QStringLiteral("dir/new"));
        QCOMPARE(FTPPath::commandArgument(QStringLiteral("dir//new/")), QStringLiteral("dir/new"));
        // The root becomes an empty argument, which is still a value; the refusals below have no
        // value at all. A caller has to tell the two apart.
        QCOMPARE(FTPPath::commandArgument(QStringLiteral("/")), QString());
        QCOMPARE(FTPPath::commandArgument(QStringLiteral("/a b")), QStringLiteral("a b"));
        QVERIFY(!FTPPath::commandArgument(QStringLiteral("/x\r\nDELE y")));
        QVERIFY(!FTPPath::commandArgument(QStringLiteral("/x\ny")));
        // A tab could not end a command, yet it is refused too: the rule is wider than line
        // breaks.
        QVERIFY(!FTPPath::commandArgument(QStringLiteral("/x\ty")));
    }

    // For a row that is no entry, the columns after isEntry are fillers: the test returns before
    // it reads them.
    void listingLines_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<bool>("isEntry");
        QTest::addColumn<QString>("name");
        QTest::addColumn<qint64>("size");
        QTest::addColumn<bool>("isDirectory");
        QTest::addColumn<bool>("isSymlink");
        QTest::newRow("directory") << "drwxr-xr-x    2 ftp  ftp   4096 Jan 01 12:00 incoming" << true << "incoming"
                                   << qint64(4096) << true << false;
        // The name is the rest of the line as it stands. Splitting on blanks and joining again
        // would turn this one into "a b", a different file.
        QTest::newRow("two spaces kept") << "-rw-r--r-- 1 u g 5 Jan 01 2020 a  b" << true << "a  b" << qint64(5) << false << false;
        QTest::newRow("link") << "lrwxrwxrwx 1 u g 7 Jan 01 2020 current -> releases/latest" << true << "current"
                              << qint64(7) << false << true;
        // A line counts as a symlink only with both the l in its mode and an arrow. Without the
        // arrow the entry stays, under its full name, but is not marked as a link.
        QTest::newRow("link without arrow") << "lrwxrwxrwx 1 u g 7 Jan 01 2020 plain" << true << "plain" << qint64(7)
                                            << false << false;
        // The arrow is cut off for links alone; in a plain file it belongs to the name.
        QTest::newRow("arrow in a file name") << "-rw-r--r-- 1 u g 1 Jan 01 2020 a -> b" << true << "a -> b" << qint64(1)
                                              << false << false;
        QTest::newRow("marker shifts columns") << "drwxr-xr-x+ 2 u g 4096 Jan 01 12:00 d" << false << "" << qint64(0) << false << false;
        // The size is the fifth column. With the group gone, the fifth is Jan, which is no number,
        // so the line is rejected instead of being read one column off.
        QTest::newRow("no group column") << "-rw-r--r-- 1 u 5 Jan 01 2020 a" << false << "" << qint64(0) << false << false;
        // The size is read as a signed number and passed on as it is, so code that uses an entry
        // can meet a negative one.
        QTest::newRow("negative size") << "-rw-r--r-- 1 u g -1 Jan 01 2020 a" << true << "a" << qint64(-1) << false << false;
        QTest::newRow("size with unit") << "-rw-r--r-- 1 u g 12k Jan 01 2020 a" << false << "" << qint64(0) << false << false;
        QTest::newRow("total") << "total 12" << false << "" << qint64(0) << false << false;
        // Capital S and T are set-id and sticky bits without the execute bit, so they are legal
        // mode characters and must not cost the file its row.
        QTest::newRow("upper-case mode") << "-rwS--S--T 1 u g 3 Jan 01 2020 s" << true << "s" << qint64(3) << false << false;
    }

    void listingLines()
    {
        QFETCH(QString, line);
        QFETCH(bool, isEntry);
        // The folder is passed in with its closing slash, and the entry's path is that folder
        // followed by the name.
        const std::optional<RemoteEntry> entry = FTPListParser::parseLine(line, QStringLiteral("/pub/"));
        QCOMPARE(entry.has_value(), isEntry);
        if (!entry)
            return;
        QTEST(entry->name, "name");
        QCOMPARE(entry->path, QStringLiteral("/pub/") + entry->name);
        QTEST(entry->size, "size");
        QTEST(entry->isDirectory, "isDirectory");
        QTEST(entry->isSymlink, "isSymlink");
        // Each sample entry has a date in its line, yet the parser leaves the field unset: no date
        // means unknown here, not a bad line.
        QVERIFY(!entry->modifiedDate);
    }

    void listings()
    {
        // Four lines give one entry: the total line is no entry, and the folder itself and its
        // parent are skipped. The folder is given as a bare pub, so the parser has to normalize it
        // before it joins the path.
        const QString text = QStringLiteral("total 8\r\ndrwxr-xr-x 2 u g 6 Jan 01 12:00 .\r\n"
                                            "drwxr-xr-x 2 u g 6 Jan 01 12:00 ..\r\n-rw-r--r-- 1 u g 3 Jan 01 2020 a.txt\r\n");
        const QList<RemoteEntry> entries = FTPListParser::parse(text, QStringLiteral("pub"));
        QCOMPARE(entries.size(), 1);
        QCOMPARE(entries.first().path, QStringLiteral("/pub/a.txt"));

        // Only dots: an empty folder, not a names-only listing.
        const QString dots = QStringLiteral("drwxr-xr-x 2 u g 6 Jan 01 12:00 .\ndrwxr-xr-x 2 u g 6 Jan 01 12:00 ..\n");
        // The parsed list is empty for this text and for the bare names below, so emptiness cannot
        // tell the two apart. This check on the line format does.
        QVERIFY(FTPListParser::hasLongFormatLine(dots));
        QVERIFY(FTPListParser::parse(dots, QStringLiteral("/")).isEmpty());

        // Four lines, of which two are names: the empty line and the single dot are skipped, while
        // the blanks around b stay.
        const QString names = QStringLiteral("a.txt\r\n b \n\n.\n");
        QVERIFY(!FTPListParser::hasLongFormatLine(names));
        QVERIFY(FTPListParser::parse(names, QStringLiteral("/")).isEmpty());
        const QList<RemoteEntry> bare = FTPListParser::parseNamesOnly(names, QStringLiteral("/"));
        QCOMPARE(bare.size(), 2);
        QCOMPARE(bare.at(0).path, QStringLiteral("/a.txt"));
        // A name is the whole line: its blanks are its own.
        QCOMPARE(bare.at(1).name, QStringLiteral(" b "));
        // A bare name says nothing of size or type, so zero and "not a directory" are defaults
        // here, not facts about the file.
        QCOMPARE(bare.at(1).size, 0);
        QVERIFY(!bare.at(1).isDirectory);
        QVERIFY(FTPListParser::parse(QString(), QStringLiteral("/")).isEmpty());
        QVERIFY(FTPListParser::parseNamesOnly(QString(), QStringLiteral("/")).isEmpty());
    }

    // LIST read against NLST: a name keeps its blanks and a lone carriage return; a name with a
    // line break and a line forged into one give no row. Names are their bytes: a U+FFFD in a
    // name is that character, and a Latin-1 name is one of its own beside its UTF-8 twin.
    void crossCheckedListings()
    {
        // A file whose name is x, a line break and this text shows up as two lines in both
        // answers. The forged row would be called fake-injected, which is no line of NLST, and x
        // is just the start of the real name. Both go: five rows, two dropped, three left.
        const QString fake = QStringLiteral("-rw-r--r--    1 root root 999 Jan  1  2020 fake-injected");
        // Three blanks follow the year. The first separates the columns and the other two belong
        // to the name, as the NLST line confirms.
        const QString list = QStringLiteral("-rw-r--r-- 1 u g 3 Jan 01 2020   two leading\r\n"
                                            "-rw-r--r-- 1 u g 4 Jan 01 2020 cr\rx\r\n"
                                            "-rw-r--r-- 1 u g 1 Jan 01 2020 x\r\n")
            + fake + QStringLiteral("\r\n-rw-r--r-- 1 u g 1 Jan 01 2020 caf\uFFFD\r\n");
        const QString names = QStringLiteral("  two leading\r\ncr\rx\r\nx\r\n") + fake + QStringLiteral("\r\ncaf\uFFFD\r\n");
        int dropped = 0;
        const QList<RemoteEntry> entries = FTPListParser::parseChecked(list, names, QStringLiteral("/pub"), &dropped);
        QCOMPARE(entries.size(), 3);
        QCOMPARE(entries.at(0).path, QStringLiteral("/pub/  two leading"));
        QCOMPARE(entries.at(0).size, 3);
        QCOMPARE(entries.at(1).name, QStringLiteral("cr\rx"));
        QCOMPARE(entries.at(2).name, QStringLiteral("caf\uFFFD"));
        QCOMPARE(dropped, 2);

        // As curl prints it, in pieces that cut lines, line ends and characters anywhere: the
        // same rows, and none when the line that ends the LIST answer never came.
        const QByteArray printed = list.toUtf8() + "\nEND0\n" + names.toUtf8().chopped(2);
        // Pieces of one byte cut each line end and the three-byte U+FFFD apart; the last size
        // hands over everything at once.
        for (const qsizetype piece : {qsizetype(1), qsizetype(2), qsizetype(7), printed.size()}) {
            // A reader gathers what it is fed, so each piece size needs a fresh one.
            FTPListParser::ListingReader reader(QStringLiteral("END0"));
            for (qsizetype at = 0; at < printed.size(); at += piece)
                reader.feed(QByteArrayView(printed).sliced(at, qMin(piece, printed.size() - at)));
            int droppedHere = 0;
            // The rows from parseChecked are the yardstick: reading in pieces must give what the
            // whole text gives, dropped count included.
            QCOMPARE(reader.finish(QStringLiteral("/pub"), &droppedHere), std::optional(entries));
            QCOMPARE(droppedHere, 2);
        }
        FTPListParser::ListingReader twins(QStringLiteral("END0"));
        // Both names would show as café, but the first ends in the single byte E9, which is not
        // valid UTF-8, and the second in C3 A9. The sizes 1 and 2 mark them as separate files.
        twins.feed("-rw-r--r-- 1 u g 1 Jan 01 2020 caf\xe9\r\n-rw-r--r-- 1 u g 2 Jan 01 2020 caf\xc3\xa9\r\n"
                   "\nEND0\ncaf\xe9\r\ncaf\xc3\xa9\r\n");
        int droppedTwins = 0;
        const std::optional<QList<RemoteEntry>> both = twins.finish(QStringLiteral("/pub"), &droppedTwins);
        QVERIFY(both && both->size() == 2);
        QCOMPARE(both->at(0).path, FileNameCodec::decode("/pub/caf\xe9"));
        QCOMPARE(both->at(1).name, QStringLiteral("café"));
        // The escapes give back the server's own bytes. Had E9 been read as the letter é, the URL
        // would hold %C3%A9 and name the twin instead.
        QCOMPARE(FTPPath::percentEncode(both->at(0).path), QStringLiteral("/pub/caf%E9"));
        QCOMPARE(FTPPath::percentEncode(both->at(1).path), QStringLiteral("/pub/caf%C3%A9"));
        FTPListParser::ListingReader cut(QStringLiteral("END0"));
        cut.feed(QByteArray(list.toUtf8() + "\nEND1\n"));
        // Here the marker line ends in 1, so LIST did not succeed. The result is no value, not an
        // empty list, which would pass for an empty folder, and not the rows read so far.
        QCOMPARE(cut.finish(QStringLiteral("/pub"), &dropped), std::nullopt);

        // A server that answers LIST with bare names: each must be a line of NLST too.
        const QList<RemoteEntry> bare = FTPListParser::parseChecked(QStringLiteral("a\r\nb\r\n"), QStringLiteral("a\r\n"),
                                                                    QStringLiteral("/"), &dropped);
        QCOMPARE(bare.size(), 1);
        QCOMPARE(dropped, 1);
    }

    // A path with a control character never reaches curl (here a tool that does not exist,
    // which would say so), whatever the operation.
    void controlCharactersNeverReachCurl()
    {
        FTPCredentials credentials;
        credentials.host = QStringLiteral("h");
        const std::shared_ptr<FTPDriver> ftp = FTPDriver::create(credentials, {}, QStringLiteral("/nonexistent/curl"));
        for (const QString &path : {QStringLiteral("/a\nb"), QStringLiteral("/a\rRETR x"), QStringLiteral("/a\x01")}) {
            // The loop covers just the operations it names, so one added to the driver needs its
            // own line here.
            QCOMPARE(PelkTest::errorOf<FTPError>(ftp->list(path))->kind(), FTPError::Kind::invalidPath);
            QCOMPARE(PelkTest::errorOf<FTPError>(ftp->download(path, QStringLiteral("/tmp/pelk-none")))->kind(),
                     FTPError::Kind::invalidPath);
            // The remote path is the second argument, after the local file. The local name is an
            // ordinary one, so invalidPath can only be about the other.
            QCOMPARE(PelkTest::errorOf<FTPError>(ftp->upload(QStringLiteral("/etc/hostname"), path))->kind(),
                     FTPError::Kind::invalidPath);
            QCOMPARE(PelkTest::errorOf<FTPError>(ftp->mkdir(path))->kind(), FTPError::Kind::invalidPath);
            QCOMPARE(PelkTest::errorOf<FTPError>(ftp->remove(path))->kind(), FTPError::Kind::invalidPath);
        }
    }

    // curl's exit code, then its words, decide the kind; every failure is a sentence, with
    // curl's words and command line kept for the log only.
    void classification_data()
    {
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("text");
        // The kind travels as a plain int and is compared as one, so the enum needs no metatype of
        // its own.
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("message");
        using K = FTPError::Kind;
        QTest::newRow("6") << 6 << "curl: (6) Could not resolve host: x" << int(K::hostNotFound)
                           << "The FTP server’s host name could not be found.";
        QTest::newRow("7") << 7 << "anything" << int(K::connectionRefused) << "Connection refused by FTP server.";
        // The text alone would mean a missing file. Exit code 28 is clear by itself, so the words
        // are not consulted.
        QTest::newRow("28 whatever the text") << 28 << "550 No such file" << int(K::timeout) << "FTP operation timed out.";
        QTest::newRow("67 whatever the text") << 67 << "connection refused" << int(K::authenticationFailed)
                                              << "FTP authentication failed (check user / password).";
        QTest::newRow("78") << 78 << "curl: (78) RETR response: 550\n" << int(K::noSuchFile)
                            << "The server has no such file or folder.";
        // Exit code 9 does not settle the kind: the three rows that use it end as permission
        // denied, connection refused and timeout, each by its words.
        QTest::newRow("access denied") << 9 << "curl: (9) Access denied: 550\nmore" << int(K::permissionDenied)
                                       << "The server refused access.";
        QTest::newRow("530 ") << 21 << "530 Login incorrect." << int(K::authenticationFailed)
                              << "FTP authentication failed (check user / password).";
        // A 550 reply covers several causes, so the words after it decide: a missing file here, a
        // refusal in the next row.
        QTest::newRow("550 not found") << 21 << "550 No such file or directory" << int(K::noSuchFile)
                                       << "The server has no such file or folder.";
        QTest::newRow("550 other") << 21 << "550 Create directory operation failed." << int(K::permissionDenied)
                                   << "The server refused access.";
        // Here 550 is the last thing in the text, with no blank after it as in the two rows above.
        // It is not read as a server reply, and the general kind is what remains.
        QTest::newRow("550 at the end") << 21 << "curl: (21) QUOT command failed with 550" << int(K::commandFailed)
                                        << "The FTP operation failed. Pelk’s log has the details.";
        // The text fits two kinds, a refused connection and a 530 login failure. The order of the
        // checks decides, so moving them changes the result.
        QTest::newRow("refused comes first") << 9 << "connection refused 530 " << int(K::connectionRefused)
                                             << "Connection refused by FTP server.";
        QTest::newRow("timed out") << 9 << "Operation timed out" << int(K::timeout) << "FTP operation timed out.";
        // Two exit codes, 60 and 51, share this sentence, since it names both causes: an unknown
        // signer and a wrong host name.
        const QString untrusted = QStringLiteral("The FTP server’s certificate is not trusted: no authority this computer trusts "
                                                 "signed it, or it is made out to another host. Nothing was sent to the server.");
        QTest::newRow("60") << 60 << "curl: (60) SSL certificate problem: self-signed certificate in certificate chain\n"
                                     "More details here: https://curl.se/docs/sslcerts.html"
                            << int(K::untrustedCertificate) << untrusted;
        QTest::newRow("51") << 51 << "curl: (51) SSL: no alternative certificate subject name matches target host name"
                            << int(K::untrustedCertificate) << untrusted;
        // curl ends with 64 when TLS was demanded and the server has none. It differs from 35
        // below, where setting up TLS was tried and failed.
        QTest::newRow("64") << 64 << "curl: (64) Requested SSL level failed" << int(K::tlsUnavailable)
                            << "The FTP server does not offer TLS, so nothing was sent to it: the password would have crossed "
                               "the network as plain text.";
        QTest::newRow("35") << 35 << "curl: (35) OpenSSL/3.0.2: error:0A00010B:SSL routines::wrong version number"
                            << int(K::tlsFailed) << "A secure connection to the FTP server could not be set up, so nothing was sent to it.";
        QTest::newRow("56") << 56 << "curl: (56) Recv failure: Connection reset by peer" << int(K::connectionLost)
                            << "The connection to the FTP server broke off.";
    }

    void classification()
    {
        QFETCH(int, exitCode);
        QFETCH(QString, text);
        QFETCH(int, kind);
        QFETCH(QString, message);
        const FTPError error = FTPErrorClassifier::classify(QStringLiteral("/usr/bin/curl -x"), exitCode, text);
        QCOMPARE(int(error.kind()), kind);
        QCOMPARE(error.message(), message);
        // Only the general kind is asked for its command and text, and a single row, "550 at the
        // end", gets this far.
        if (error.kind() == FTPError::Kind::commandFailed) {
            QCOMPARE(error.command(), QStringLiteral("/usr/bin/curl -x"));
            QCOMPARE(error.stderrText(), text);
        }
    }

    void messages()
    {
        QCOMPARE(FTPError::toolMissing(QStringLiteral("/no/curl")).message(),
                 QStringLiteral("FTP driver requires /no/curl; install curl."));
        QCOMPARE(FTPError::connectionRefused().message(), QStringLiteral("Connection refused by FTP server."));
        QCOMPARE(FTPError::authenticationFailed().message(),
                 QStringLiteral("FTP authentication failed (check user / password)."));
        QCOMPARE(FTPError::timeout().message(), QStringLiteral("FTP operation timed out."));
        // This factory adds the path it is given; a classified failure of the same kind has a
        // sentence without one.
        QCOMPARE(FTPError::noSuchFile(QStringLiteral("x")).message(), QStringLiteral("No such file or directory: x"));
    }

    void urls()
    {
        const std::shared_ptr<FTPDriver> driver = driverFor(QStringLiteral("h"));
        // The second argument asks for a folder URL. The closing slash matters to curl: with it an
        // FTP URL is listed, without it fetched as a file.
        QCOMPARE(driver->makeURL(QStringLiteral("pub/my files"), true), QStringLiteral("ftp://h:2121/pub/my%20files/"));
        // An empty path is the root, so the slash stays even when no folder is asked for.
        QCOMPARE(driver->makeURL(QString(), false), QStringLiteral("ftp://h:2121/"));
        QCOMPARE(driver->makeURL(QStringLiteral("/a/b/"), false), QStringLiteral("ftp://h:2121/a/b"));
        QCOMPARE(driver->makeURL(QStringLiteral("a #b"), false), QStringLiteral("ftp://h:2121/a%20%23b"));
        // Explicit TLS keeps the ftp:// URL (ftps:// would be implicit TLS on another port).
        QCOMPARE(driverFor(QStringLiteral("h"), true)->makeURL(QStringLiteral("/"), true), QStringLiteral("ftp://h:2121/"));
        // An IPv6 address is put in brackets, or its colons would run into the port. One that
        // already has them, as in the next case, does not get a second pair.
        QCOMPARE(driverFor(QStringLiteral("::1"))->makeURL(QStringLiteral("/"), true), QStringLiteral("ftp://[::1]:2121/"));
        QCOMPARE(driverFor(QStringLiteral("[fe80::1]"))->makeURL(QStringLiteral("/"), true),
                 QStringLiteral("ftp://[fe80::1]:2121/"));
    }

    // Each of these would change what the URL or the command line means: a slash, ? or # ends the
    // host, @ turns what precedes it into a user, a leading dash looks like an option. Banning
    // colons outright is not possible, since ::1 is accepted, so h:99 has to be told from an
    // address.
    void unsafeHosts_data()
    {
        QTest::addColumn<QString>("host");
        for (const char *host : {"", "evil.com/x", "a?b", "a#b", "user@evil.com", "a b", "a\r\nb", "a\tb", "[nothost]",
                                 "h:99", "a\\b", "127.0.0.1:/etc/hostname", "-K/etc/passwd"})
            QTest::newRow(host[0] ? host : "empty") << QString::fromLatin1(host);
    }

    void unsafeHosts()
    {
        QFETCH(QString, host);
        try {
            // Building the driver and the URL both stand inside the try, so the test holds
            // whichever of them refuses the host. An exception of another type is not caught and
            // fails the test.
            driverFor(host)->makeURL(QStringLiteral("/"), true);
            QFAIL("the host was taken");
        } catch (const FTPError &error) {
            QCOMPARE(error.kind(), FTPError::Kind::invalidHost);
        }
    }

    // The password is only ever in the config curl reads from its standard input.
    void argumentsHoldNoPassword()
    {
        // The quote, the backslash and the line break are the three characters here that curl's
        // config syntax needs escaped.
        const QString password = QStringLiteral("pa\"ss\\w\nord");
        const std::shared_ptr<FTPDriver> plain = driverFor(QStringLiteral("h"), false, password);
        const std::shared_ptr<FTPDriver> tls = driverFor(QStringLiteral("h"), true, password);
        const QString url = plain->makeURL(QStringLiteral("/a"), false);
        const QList<QStringList> vectors{plain->downloadArguments(url, QStringLiteral("/tmp/x")),
                                         plain->uploadArguments(url, QStringLiteral("/tmp/x"), QStringLiteral(".t"), QStringLiteral("a")),
                                         plain->mkdirArguments(QStringLiteral("a")), plain->removeArguments(QStringLiteral("a"), true),
                                         tls->downloadArguments(url, QStringLiteral("/tmp/x"))};
        for (const QStringList &arguments : vectors) {
            // curl heeds --disable only as the first argument; anywhere else the user's own curl
            // config would be read and could change the transfer.
            QCOMPARE(arguments.first(), QStringLiteral("--disable"));
            QVERIFY(!arguments.contains(QStringLiteral("--user")));
            // Plain --ssl tries for TLS but goes on without it. The list is searched for whole
            // arguments, so --ssl-reqd does not match here.
            QVERIFY(!arguments.contains(QStringLiteral("--ssl")));
            // Joining the arguments first finds the password inside a longer one too, such as a
            // URL.
            QVERIFY(!arguments.join(QLatin1Char(' ')).contains(QStringLiteral("ss\\w")));
            QVERIFY(!arguments.join(QLatin1Char(' ')).contains(QStringLiteral("ftps://")));
            QCOMPARE(arguments.mid(arguments.indexOf(QStringLiteral("--config")), 2),
                     QStringList({QStringLiteral("--config"), QStringLiteral("-")}));
        }
        // A listing is LIST and NLST over one login, both demanding TLS where the connection does.
        const QByteArray listing = tls->listConfig(url, QStringLiteral("--marker-"));
        // The counts are two because next starts a fresh set of options in curl: TLS, login and
        // URL have to be given again for the second request.
        QCOMPARE(listing.count("ssl-reqd\n"), 2);
        QCOMPARE(listing.count(QByteArray("url = \"" + url.toUtf8() + "\"\n")), 2);
        QCOMPARE(listing.count("user = "), 2);
        // curl fills in the exit code of the LIST request, which gives the marker line that
        // ListingReader waits for. The line break in front puts the marker on its own line even if
        // the listing does not end in one.
        QVERIFY(listing.contains("write-out = \"\\n--marker-%{exitcode}\\n\"\nnext\n"));
        // The second request must be the one with list-only, which makes curl send NLST: the
        // reader takes what follows the marker as bare names.
        QVERIFY(listing.endsWith(QByteArray("list-only\nurl = \"" + url.toUtf8() + "\"\n")));
        QVERIFY(tls->commonArguments().contains(QStringLiteral("--ssl-reqd")));
        QVERIFY(!plain->commonArguments().contains(QStringLiteral("--ssl-reqd")));
        QCOMPARE(plain->loginConfig(), QByteArray("user = \"alice:pa\\\"ss\\\\w\\nord\"\n"));
        // Skipping the shared arguments leaves those of the operation itself. The MKD command does
        // the work; --head keeps curl from also fetching a listing of the URL.
        QCOMPARE(plain->mkdirArguments(QStringLiteral("dir/new")).mid(plain->commonArguments().size()),
                 QStringList({QStringLiteral("--head"), QStringLiteral("--quote"), QStringLiteral("MKD dir/new"),
                              QStringLiteral("ftp://h:2121/")}));
        // Position two past the shared arguments is the command, after --head and --quote as in
        // the MKD case.
        QCOMPARE(plain->removeArguments(QStringLiteral("d"), false).at(plain->commonArguments().size() + 2),
                 QStringLiteral("DELE d"));

        FTPDriverConfig config;
        // The timeout is cut to whole seconds, not rounded: 2.9 is passed to curl as 2.
        config.connectTimeout = 2.9;
        FTPCredentials credentials;
        credentials.host = QStringLiteral("h");
        const QStringList common = FTPDriver::create(credentials, config)->commonArguments();
        QCOMPARE(common.at(common.indexOf(QStringLiteral("--connect-timeout")) + 1), QStringLiteral("2"));
    }
};

// The class with Q_OBJECT is defined in a source file, so its moc output has to be included here,
// below the complete class.
PELK_TEST_CLASS(FTPValuesTest)
#include "FTPValuesTest.moc"
