// The SMB driver's values and pure functions: the classifiers (with gio's own messages as
// recorded from GVfs 1.50 against Samba 4.17), remote path functions, the mount location and
// the answers gio reads, and the error sentences.
#include "TestRegistry.h"

#include "Platform/FileNameCodec.h"
#include "Platform/FileSystemError.h"
#include "Remotes/SMB/SMBCredentials.h"
#include "Remotes/SMB/SMBDriver.h"
#include "Remotes/SMB/SMBError.h"
#include "Remotes/SMB/SMBErrorClassifier.h"
#include "Remotes/SMB/SMBGioList.h"
#include "Remotes/SMB/SMBPath.h"

#include <QTest>

#include <cerrno>

using namespace Pelk;

// Lets mountLocation_data() put whole credentials in a table column. The macro specializes a
// template at global scope, so it has to stay outside the namespaces and above the class that uses
// it.
Q_DECLARE_METATYPE(Pelk::SMBCredentials)

namespace {

// An expected error as a table value (the error has no empty state of its own).
struct Expected
{
    // Optional so that a table value can be default-constructed. classifyMount() dereferences it
    // unchecked, so each row has to fill it in.
    std::optional<SMBError> error;
};

// What gio printed, as SMBDriver hands it to the classifier (SMBErrorClassifier::toolErrorText).
const QString kPromptedTwice = QStringLiteral(
    "Authentication Required\nEnter password for share “share” on “127.0.0.1”:\nDomain [WORKGROUP]: Password: \n"
    "Authentication Required\nEnter password for share “share” on “127.0.0.1”:\nDomain [WORKGROUP]: \n");
// The same first prompt as above without the second round. Both texts are classified with exit
// code 2, so the repeated prompt alone separates a refused password from some other mount failure.
const QString kPromptedOnce = QStringLiteral(
    "Authentication Required\nEnter password for share “share” on “127.0.0.1”:\nDomain [WORKGROUP]: Password: \n");

} // namespace

// Has to follow the definition of Expected and stand outside the unnamed namespace, whose names
// are still visible here.
Q_DECLARE_METATYPE(Expected)

class SMBValuesTest : public QObject
{
    Q_OBJECT

private slots:
    // `gio list -u -l -n -a ...` as GVfs prints it: the name is the URL's last segment, decoded,
    // so no byte of a name can split it; any line that is not a member fails the whole listing
    // (the driver then reads the mount instead).
    void gioListings_data()
    {
        QTest::addColumn<QString>("output");
        QTest::addColumn<QStringList>("members"); // "path size kind msecs", or "none" for no listing
        const QString file = QStringLiteral("smb://h/s/d/a.txt\t6\t(regular)\tstandard::type=1 standard::size=6 "
                                            "time::modified=1700000000 time::modified-usec=123456\n");
        // Seconds and microseconds are joined into milliseconds: 1700000000 * 1000 + 123456 / 1000
        // gives 1700000000123, and the last 456 microseconds are dropped.
        QTest::newRow("file") << file << QStringList{"/d/a.txt 6 file 1700000000123"};
        // The folder's URL ends in a slash, which must not leave an empty name: the last segment
        // is still "sub". With no time::modified the entry has no date, shown as "-".
        QTest::newRow("folder, its size ignored") << "smb://h/s/d/sub/\t4096\t(directory)\tstandard::type=2\n"
                                                  << QStringList{"/d/sub 0 folder -"};
        // The decoded name holds a line that looks like a listing line of its own. One member
        // comes out because lines and fields are split while the URL is still encoded; decoding
        // first would break this row.
        QTest::newRow("line break in a name") << "smb://h/s/d/a%0Ab%0A-rw-r--r--%20fake\t3\t(regular)\t\n"
                                              << QStringList{"/d/a\nb\n-rw-r--r-- fake 3 file -"};
        // The lone byte E9 is not valid UTF-8. The expected name is built with FileNameCodec, so
        // the row asks for the codec's form of the byte and does not spell out that form.
        QTest::newRow("Latin-1 byte") << "smb://h/s/d/caf%E9\t1\t(regular)\t\n"
                                      << QStringList{"/d/" + FileNameCodec::decode("caf\xe9") + " 1 file -"};
        // A dot name is skipped without failing the listing, and the member after it is still
        // read.
        QTest::newRow("hidden names left out") << "smb://h/s/d/.hidden\t1\t(regular)\t\n" + file
                                               << QStringList{"/d/a.txt 6 file 1700000000123"};
        // An unreadable size becomes 0 and an unreadable time becomes no date; neither costs the
        // member its place in the list.
        QTest::newRow("no size, no time") << "smb://h/s/d/x\t?\t(regular)\ttime::modified=soon\n"
                                          << QStringList{"/d/x 0 file -"};
        // No output is a valid listing with no members, which is different from "none", where
        // parse() returns nothing at all.
        QTest::newRow("empty folder") << "" << QStringList();
        // The good member ahead of the bad line is given up too, so a partial listing can't pass
        // for a complete one.
        QTest::newRow("a line without its fields") << file + "Error: no such file\n" << QStringList{"none"};
        // The field count is right here, but without a URL there is no name to take, so this also
        // fails the listing.
        QTest::newRow("a member without a URL") << "\t0\t(regular)\t\n" << QStringList{"none"};
    }
    void gioListings()
    {
        // Qt Test runs this slot once for each row of gioListings_data(). The names and types
        // fetched must match the columns added there.
        QFETCH(QString, output);
        QFETCH(QStringList, members);
        const std::optional<QList<RemoteEntry>> entries = SMBGioList::parse(output, QStringLiteral("/d"));
        QStringList read;
        if (!entries)
            read.append(QStringLiteral("none"));
        for (const RemoteEntry &entry : entries.value_or(QList<RemoteEntry>())) {
            // The path is the folder given to parse() plus the decoded name, not the path inside
            // the URL. A mismatch returns from the slot at once.
            QCOMPARE(entry.path, QStringLiteral("/d/") + entry.name);
            // Chained arg() calls also replace markers brought in by earlier values, so a row
            // whose decoded name held something like %2 would be garbled here.
            read.append(QStringLiteral("%1 %2 %3 %4")
                            .arg(entry.path)
                            .arg(entry.size)
                            .arg(entry.isDirectory ? QStringLiteral("folder") : QStringLiteral("file"))
                            .arg(entry.modifiedDate ? QString::number(entry.modifiedDate->toMSecsSinceEpoch()) : QStringLiteral("-")));
        }
        // Lists are compared in order, so members must come out in the order of the output lines.
        QCOMPARE(read, members);
        // The location has to be the last argument, after the options.
        QCOMPARE(SMBGioList::arguments(QStringLiteral("smb://h/s/d/")).last(), QStringLiteral("smb://h/s/d/"));
    }

    void classifyMount_data()
    {
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("text");
        QTest::addColumn<Expected>("expected");

        // The words are matched whatever their case: "AUTHENTICATION Error" counts.
        QTest::newRow("authentication error, any case") << 77 << QStringLiteral("mount: AUTHENTICATION Error")
                                                        << Expected{SMBError::authenticationFailed()};
        QTest::newRow("not authorized") << 1 << QStringLiteral("server said: not authorized") << Expected{SMBError::authenticationFailed()};
        // The mention of a password turns a denied permission into a failed login. The next row
        // has the same opening words without it and stays permissionDenied, so the narrower test
        // has to win.
        QTest::newRow("permission denied with password")
            << 1 << QStringLiteral("Permission denied: bad password") << Expected{SMBError::authenticationFailed()};
        QTest::newRow("permission denied alone, first line")
            << 1 << QStringLiteral("Permission denied: //nas/x\nmore") << Expected{SMBError::permissionDenied(QString())};
        // The share's name stands between "share" and "does not exist", so the match can't rely on
        // one fixed phrase. The name is not passed on: the error carries an empty one.
        QTest::newRow("share does not exist") << 2 << QStringLiteral("\nThe share media does not exist\nsecond")
                                              << Expected{SMBError::shareNotFound(QString())};
        QTest::newRow("share not found") << 2 << QStringLiteral("share not found") << Expected{SMBError::shareNotFound(QString())};
        QTest::newRow("timed out") << 2 << QStringLiteral("Operation timed out") << Expected{SMBError::timeout()};
        // gio's own words are for the log: the error is a sentence.
        QTest::newRow("other") << 68 << QStringLiteral("first line\nsecond line") << Expected{SMBError::mountFailed(QString())};

        // gio, recorded against the real smbd.
        QTest::newRow("gio: password asked again") << 2 << kPromptedTwice << Expected{SMBError::authenticationFailed()};
        QTest::newRow("gio: anonymous refused") << 2 << QStringLiteral("Anonymous access denied") << Expected{SMBError::authenticationFailed()};
        // While mounting, "No such file or directory" is about the share, not a file. The next row
        // has the same prefix with another ending and becomes mountFailed, so the prefix decides
        // nothing.
        QTest::newRow("gio: unknown share")
            << 2 << QStringLiteral("Failed to mount Windows share: No such file or directory")
            << Expected{SMBError::shareNotFound(QString())};
        QTest::newRow("gio: connection refused")
            << 2 << QStringLiteral("Failed to mount Windows share: Connection refused")
            << Expected{SMBError::mountFailed(QString())};
        QTest::newRow("gio: prompt once then something else")
            << 2 << kPromptedOnce << Expected{SMBError::mountFailed(QString())};
    }

    void classifyMount()
    {
        QFETCH(int, exitCode);
        QFETCH(QString, text);
        QFETCH(Expected, expected);
        const SMBError error = SMBErrorClassifier::classifyMount(QStringLiteral("/usr/bin/gio mount x"), exitCode, text);
        // The sentences are compared first because QCOMPARE prints both on a mismatch, while the
        // QVERIFY below reports just its expression.
        QCOMPARE(error.message(), expected.error->message());
        QVERIFY(error == *expected.error);
    }

    void classifyUnmount_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("payload");
        QTest::newRow("gio: not mounted") << QStringLiteral("The specified location is not mounted") << QStringLiteral("not mounted");
        QTest::newRow("not currently mounted") << QStringLiteral("x: not currently mounted") << QStringLiteral("not mounted");
        // The folder is asked from the classifier, so the row holds whatever the runtime folder is
        // where the tests run; busyNamesTheGVfsFolder() pins the actual path.
        QTest::newRow("busy") << QStringLiteral("umount: Resource busy")
                              << QStringLiteral("share is busy; close any open files in ") + SMBErrorClassifier::mountsFolder();
        // Text that is not recognized gives an empty payload; neither "odd" nor any other line of
        // it reaches the error.
        QTest::newRow("other") << QStringLiteral("\r\nodd\r\nrest") << QString();
    }

    void classifyUnmount()
    {
        QFETCH(QString, text);
        QFETCH(QString, payload);
        // The expected error is built from the payload alone, so exit code 3 must leave no trace
        // in it.
        QCOMPARE(SMBErrorClassifier::classifyUnmount({}, 3, text), SMBError::unmountFailed(payload));
    }

    // The sentence names this desktop's folder, not the other platform's.
    void busyNamesTheGVfsFolder()
    {
        const QByteArray saved = qgetenv("XDG_RUNTIME_DIR");
        // A fixed runtime folder makes the sentence predictable: the classifier appends "/gvfs" to
        // it.
        qputenv("XDG_RUNTIME_DIR", "/run/user/1000");
        const SMBError error = SMBErrorClassifier::classifyUnmount({}, 1, QStringLiteral("device is busy"));
        // Comes before the comparison because a failing QCOMPARE returns at once and would leave
        // the made-up folder set for later tests.
        qputenv("XDG_RUNTIME_DIR", saved);
        QCOMPARE(error.message(), QStringLiteral("SMB unmount failed: share is busy; close any open files in /run/user/1000/gvfs"));
    }

    void toolErrorText_data()
    {
        QTest::addColumn<QString>("stdoutText");
        QTest::addColumn<QString>("stderrText");
        QTest::addColumn<QString>("expected");
        // A warning from another process on the same error stream. It doesn't start with "gio:",
        // so it must not be taken for gio's own line.
        const QString noise = QStringLiteral("\n(process:1): GVFS-RemoteVolumeMonitor-WARNING **: monitor says it's not supported\n");
        // The location contains colons itself, as in "smb:" and ":4450", so cutting at the first
        // colon after "gio: " would leave part of it in the text. The prompts on standard output
        // are ignored once a gio line is found.
        QTest::newRow("gio's line, location taken away")
            << kPromptedOnce << noise + QStringLiteral("gio: smb://ann@127.0.0.1:4450/nosuch/: Failed to mount Windows share: No such file or directory\n")
            << QStringLiteral("Failed to mount Windows share: No such file or directory");
        // Without a gio line, standard output wins over the noise. classifyMount() depends on
        // this, as it recognizes a refused password by the repeated prompt.
        QTest::newRow("no gio line: the prompts") << kPromptedTwice << noise << kPromptedTwice;
        QTest::newRow("gio line without location") << QString() << QStringLiteral("gio: Command line error\n")
                                                   << QStringLiteral("Command line error");
        // The last resort is the error output as it came, line break included, whereas text taken
        // from a gio line loses its line break.
        QTest::newRow("nothing but error output") << QString() << QStringLiteral("mount: bad\n") << QStringLiteral("mount: bad\n");
    }

    void toolErrorText()
    {
        QFETCH(QString, stdoutText);
        QFETCH(QString, stderrText);
        QFETCH(QString, expected);
        QCOMPARE(SMBErrorClassifier::toolErrorText(stdoutText, stderrText), expected);
    }

    void classifyFileError()
    {
        const QString path = QStringLiteral("/run/gvfs/share/a");
        // The error names "/x", but the result must carry the path passed beside it.
        QCOMPARE(SMBErrorClassifier::classifyFileError(FileSystemError(ENOENT, QStringLiteral("/x"), FileSystemError::Operation::Read), path),
                 SMBError::noSuchFile(path));
        QCOMPARE(SMBErrorClassifier::classifyFileError(FileSystemError(EACCES, QStringLiteral("/x"), FileSystemError::Operation::Read), path),
                 SMBError::permissionDenied(path));
        // EPERM and EACCES both mean denied permission here, whichever operation met them.
        QCOMPARE(SMBErrorClassifier::classifyFileError(FileSystemError(EPERM, QStringLiteral("/x"), FileSystemError::Operation::Remove), path),
                 SMBError::permissionDenied(path));
        const FileSystemError io(EIO, QStringLiteral("/x"), FileSystemError::Operation::Write);
        const SMBError other = SMBErrorClassifier::classifyFileError(io, path);
        // Any other errno is kept as the exit code, together with the message the file system
        // error made.
        QCOMPARE(other, SMBError::fileOperationFailed(EIO, io.message()));
        QCOMPARE(other.exitCode(), EIO);
        QCOMPARE(other.message(), io.message()); // the platform's sentence, no tool's name
    }

    void paths_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("stripped");
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QString>("child");
        QTest::newRow("empty") << QString() << QString() << QStringLiteral("/") << QStringLiteral("/n");
        QTest::newRow("root") << QStringLiteral("/") << QString() << QStringLiteral("/") << QStringLiteral("/n");
        QTest::newRow("slashes") << QStringLiteral("///a/b") << QStringLiteral("a/b") << QStringLiteral("/a/b") << QStringLiteral("/a/b/n");
        // stripLeadingSlash() leaves the end alone, so "docs/" stays as it is, while
        // normalizeDirectory() adds the leading slash and drops the trailing one.
        QTest::newRow("trailing") << QStringLiteral("docs/") << QStringLiteral("docs/") << QStringLiteral("/docs") << QStringLiteral("/docs/n");
        // All leading slashes go, but the inner double slash survives stripping; only normalizing
        // folds it, from "//a//b/" to "/a/b".
        QTest::newRow("doubled") << QStringLiteral("//a//b/") << QStringLiteral("a//b/") << QStringLiteral("/a/b") << QStringLiteral("/a/b/n");
    }

    void paths()
    {
        QFETCH(QString, path);
        QFETCH(QString, stripped);
        QFETCH(QString, folder);
        QFETCH(QString, child);
        QCOMPARE(SMBPath::stripLeadingSlash(path), stripped);
        QCOMPARE(SMBPath::normalizeDirectory(path), folder);
        // join() gives the same result for untidy folders as for normalized ones, and for the root
        // it gives "/n", not "//n".
        QCOMPARE(SMBPath::join(path, QStringLiteral("n")), child);
    }

    void safePaths_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("safe");
        QTest::newRow("plain") << QStringLiteral("/a/b.txt") << true;
        // Only a whole segment of "." or ".." is refused. Names that merely contain dots, "..."
        // among them, are ordinary.
        QTest::newRow("dots inside names") << QStringLiteral("/a../..b/.c/...") << true;
        QTest::newRow("parent") << QStringLiteral("/..") << false;
        QTest::newRow("parent inside") << QStringLiteral("a/../../etc") << false;
        QTest::newRow("current") << QStringLiteral("/a/./b") << false;
        QTest::newRow("trailing dot") << QStringLiteral("a/.") << false;
        // C file functions end a path at the NUL, so they would see "a" where the string says
        // more.
        QTest::newRow("nul") << QStringLiteral("a") + QChar(u'\0') + QStringLiteral("b") << false;
    }

    void safePaths()
    {
        QFETCH(QString, path);
        QFETCH(bool, safe);
        QCOMPARE(SMBPath::isSafe(path), safe);
    }

    void mountLocation_data()
    {
        QTest::addColumn<SMBCredentials>("credentials");
        QTest::addColumn<QString>("url");
        QTest::addColumn<QByteArray>("answers");
        // User and domain are already in the location, so one answer is left: the password, here
        // empty, which still needs its line break.
        QTest::newRow("domain") << SMBCredentials(QStringLiteral("nas"), QStringLiteral("My Share"), QStringLiteral("john doe"), QString(), QStringLiteral("WORK"))
                                << QStringLiteral("smb://WORK;john%20doe@nas/My%20Share/") << QByteArray("\n");
        // Without a domain, gio asks for one before the password. The blank line answers that
        // prompt; leaving it out would hand "pw" over as the domain. The port's colon stays
        // unencoded in the host.
        QTest::newRow("no domain") << SMBCredentials(QStringLiteral("nas:4450"), QStringLiteral("s"), QStringLiteral("ann"), QStringLiteral("pw"), std::nullopt)
                                   << QStringLiteral("smb://ann@nas:4450/s/") << QByteArray("\npw\n");
        QTest::newRow("empty domain as none") << SMBCredentials(QStringLiteral("nas"), QStringLiteral("s"), QStringLiteral("ann"), QStringLiteral("pw"), QString())
                                              << QStringLiteral("smb://ann@nas/s/") << QByteArray("\npw\n");
        // The separators ; @ : and / are encoded inside each part, so "a/b" remains one share
        // name. The password goes to standard input, not into a URL, and is sent unencoded.
        QTest::newRow("reserved characters") << SMBCredentials(QStringLiteral("nas"), QStringLiteral("a/b"), QStringLiteral("a@b:c"), QStringLiteral("p@ss:w/rd"), QStringLiteral("D;1"))
                                             << QStringLiteral("smb://D%3B1;a%40b%3Ac@nas/a%2Fb/") << QByteArray("p@ss:w/rd\n");
        // With no user the domain is left out of the location as well and moves to the answers: a
        // blank line for the user, then "W", then the password.
        QTest::newRow("no user") << SMBCredentials(QStringLiteral("nas"), QStringLiteral("s"), QString(), QStringLiteral("pw"), QStringLiteral("W"))
                                 << QStringLiteral("smb://nas/s/") << QByteArray("\nW\npw\n");
        // Both sides use UTF-8: "ü" becomes %C3%BC in the location, and "ß" is sent as the raw
        // bytes C3 9F.
        QTest::newRow("unicode") << SMBCredentials(QStringLiteral("nas"), QStringLiteral("Fotos ä"), QStringLiteral("ü"), QStringLiteral("ß"), std::nullopt)
                                 << QStringLiteral("smb://%C3%BC@nas/Fotos%20%C3%A4/") << QByteArray("\n\xc3\x9f\n");
    }

    // The password is answered on standard input and never part of the location.
    void mountLocation()
    {
        QFETCH(SMBCredentials, credentials);
        QFETCH(QString, url);
        QFETCH(QByteArray, answers);
        QCOMPARE(SMBDriver::makeMountURL(credentials), url);
        QCOMPARE(SMBDriver::mountAnswers(credentials), answers);
        // Every string contains the empty string, so without this guard the "domain" row, which
        // has no password, would fail.
        if (!credentials.password.isEmpty())
            QVERIFY(!url.contains(SMBDriver::encodeCredentialPart(credentials.password)));
        // The extra parentheses keep the commas inside the braces from splitting the macro's
        // arguments.
        QCOMPARE(SMBDriver::mountArguments(url), (QStringList{QStringLiteral("mount"), url}));
        QCOMPARE(SMBDriver::unmountArguments(url), (QStringList{QStringLiteral("mount"), QStringLiteral("-u"), url}));
    }

    void encodeCredentialPart()
    {
        // Letters, digits and - . _ ~ pass unchanged. The percent sign must itself become %25, or
        // decoding would misread what follows it.
        QCOMPARE(SMBDriver::encodeCredentialPart(QStringLiteral("az09-._~ @:/%")), QStringLiteral("az09-._~%20%40%3A%2F%25"));
    }

    void localPathFromInfo()
    {
        const QString info = QStringLiteral(
            "name: /\nuri: smb://ann@127.0.0.1:4450/share/\n"
            "local path: /run/user/0/gvfs/smb-share:port=4450,server=127.0.0.1,share=share,user=ann\n"
            "unix mount: gvfsd-fuse /run/user/0/gvfs fuse.gvfsd-fuse rw\nattributes:\n  standard::name: /\n");
        // The value runs to the end of its line, with its commas, equals signs and port intact,
        // and the "unix mount" line below, which also holds a path, is not mistaken for it.
        QCOMPARE(SMBDriver::localPathFromInfo(info),
                 std::optional(QStringLiteral("/run/user/0/gvfs/smb-share:port=4450,server=127.0.0.1,share=share,user=ann")));
        QCOMPARE(SMBDriver::localPathFromInfo(QStringLiteral("name: /\nuri: smb://x/s/\n")), std::nullopt);
        // A line that is present but holds no absolute path counts as no local path.
        QCOMPARE(SMBDriver::localPathFromInfo(QStringLiteral("local path: relative\n")), std::nullopt);
    }

    void sentences()
    {
        QCOMPARE(SMBError::toolMissing(QStringLiteral("/usr/bin/gio")).message(),
                 QStringLiteral("SMB driver requires /usr/bin/gio; install the GIO tools with the GVfs SMB and FUSE backends."));
        QCOMPARE(SMBError::notMounted().message(), QStringLiteral("SMB share is not mounted; call mount() first."));
        QCOMPARE(SMBError::authenticationFailed().message(),
                 QStringLiteral("SMB authentication failed (check user / password / domain)."));
        QCOMPARE(SMBError::timeout().message(), QStringLiteral("SMB operation timed out."));
        QCOMPARE(SMBError::shareNotFound(QStringLiteral("x")).message(), QStringLiteral("SMB share not found: x"));
        // The command, the exit code and the error text are all left out of the sentence.
        QCOMPARE(SMBError::commandFailed(QStringLiteral("c"), -3, QStringLiteral("e")).message(),
                 QStringLiteral("The SMB operation failed. Pelk’s log has the details."));
        QCOMPARE(SMBError::mountFailed(QString()).message(), QStringLiteral("The share could not be mounted. Pelk’s log has the details."));
        // An empty name switches to a sentence of its own, so the text doesn't end in a bare
        // colon. The classifier's shareNotFound errors carry an empty name and read like this.
        QCOMPARE(SMBError::shareNotFound(QString()).message(), QStringLiteral("The server has no share of that name."));
        // The limit is given in bytes, 256 << 20 = 268435456, and the sentence shows it as 256
        // MiB.
        QCOMPARE(SMBError::outputTooLarge(QStringLiteral("/usr/bin/gio"), qint64(256) << 20).message(),
                 QStringLiteral("The share’s answer was longer than 256 MiB, so it was not read."));
        // The line break in the path shows as a backslash and an "n", so the path can't split the
        // sentence over two lines.
        QVERIFY(SMBError::invalidPath(QStringLiteral("a\n..")).message().contains(QStringLiteral("a\\n..")));
    }

    void credentialsEquality()
    {
        const SMBCredentials a(QStringLiteral("h"), QStringLiteral("s"), QStringLiteral("u"), QStringLiteral("p"), std::nullopt);
        SMBCredentials b = a;
        QCOMPARE(a, b);
        // Equal values must hash alike, or a lookup in a QHash keyed by credentials would miss.
        QCOMPARE(qHash(a), qHash(b));
        // Assigning a null QString still fills the optional: the domain is now present and empty,
        // no longer std::nullopt.
        b.domain = QString();
        QVERIFY(a != b); // absent and empty differ as values, though both mean no domain
        // Pins both defaults, so changing either one means changing this line too.
        QCOMPARE(SMBDriverConfig::defaultConfig(), (SMBDriverConfig{60, 30}));
    }
};

PELK_TEST_CLASS(SMBValuesTest)

#include "SMBValuesTest.moc"
