/*
 * Feeds fixed texts to the SFTP code that reads and writes text (listings, dates, sizes, progress
 * lines, quoted paths, error output, socket names) and compares the results with values written
 * out here; it starts no server and no tool. Most checks come in pairs: a slot ending in _data
 * fills a table, and Qt Test then runs the slot of the same name once per row. The slots share
 * nothing but a fixed "now", so they can run alone or in another order. Where a parser may return
 * nothing, the table has a flag, a sentinel or an invalid date for it, and the check stops before
 * it reads an absent result.
 */
#include "TestRegistry.h"

#include "Remotes/SFTP/SFTPCommand.h"
#include "Remotes/SFTP/SFTPControlMaster.h"
#include "Remotes/SFTP/SFTPErrorClassifier.h"
#include "Remotes/SFTP/SFTPListParser.h"
#include "Remotes/SFTP/SFTPProgressParser.h"

#include <QTest>

using namespace Pelk;

namespace {

// A moment in UTC, so that the expected values do not move with the time zone of the machine the
// tests run on. Left without hour and minute it is midnight, which is what a listing that gives
// only a year is expected to yield.
QDateTime utc(int year, int month, int day, int hour = 0, int minute = 0)
{
    return QDateTime(QDate(year, month, day), QTime(hour, minute), Qt::UTC);
}

// A fixed "now" for dates given with a time of day: 20 June 2024, noon.
const QDateTime kNow = utc(2024, 6, 20, 12, 0);

} // namespace

class SFTPParsersTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Lines of ls -la, good and bad. An entry is eight fields (mode, links, owner, group, size,
    // month, day, time or year) and then the name, which runs to the end of the line. In rows with
    // isEntry false the later columns are mere filler: listingLines returns before it compares
    // them.
    void listingLines_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("parent");
        QTest::addColumn<bool>("isEntry");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("path");
        QTest::addColumn<qint64>("size");
        QTest::addColumn<bool>("isDirectory");
        QTest::addColumn<bool>("isSymlink");

        const QString none;
        QTest::newRow("total") << "total 24" << "/x" << false << none << none << qint64(0) << false << false;
        QTest::newRow("empty") << "" << "/x" << false << none << none << qint64(0) << false << false;
        // The rest of this line is a good entry, so the single blank in front is what rules it
        // out. Trimming lines before they are parsed would break this row.
        QTest::newRow("leading blank") << " -rw-r--r--    1 ann staff 1024 Mar  5 14:07 a" << "/x" << false << none
                                       << none << qint64(0) << false << false;
        QTest::newRow("echoed command") << "sftp> ls -la" << "/x" << false << none << none << qint64(0) << false << false;
        QTest::newRow("two-word file")
            << "-rw-r--r--    1 ann      staff        1024 Mar  5 14:07 my notes.txt" << "/home/ann" << true
            << "my notes.txt" << "/home/ann/my notes.txt" << qint64(1024) << false << false;
        // The link count may be "?", and the two blanks inside the name must both survive. A
        // parser that split the line at blanks and joined the end again with single ones would
        // return "two sp" and fail.
        QTest::newRow("two inner spaces") << "-rw-r--r--    ? root root 7 Mar  5 14:07 two  sp" << "/x" << true
                                          << "two  sp" << "/x/two  sp" << qint64(7) << false << false;
        // OpenSSH puts one blank before the name: the name's own leading and trailing blanks stay.
        QTest::newRow("leading blank in name") << "-rw-r--r--    ? root root 0 Dec 13 16:07  lead" << "/x" << true
                                               << " lead" << "/x/ lead" << qint64(0) << false << false;
        QTest::newRow("trailing blank in name") << "-rw-r--r--    ? root root 0 Dec 13 16:07 trail " << "/x" << true
                                                << "trail " << "/x/trail " << qint64(0) << false << false;
        QTest::newRow("folder") << "drwxr-xr-x    ? root root 4096 Dec 13 16:07 docs" << "/srv" << true << "docs"
                                << "/srv/docs" << qint64(4096) << true << false;
        // The name ends at the " -> ", and the target is dropped from both name and path. The next
        // row has the same mode but no arrow, and expects isSymlink to be false: the leading "l"
        // alone does not set it.
        QTest::newRow("link with target") << "lrwxrwxrwx    1 ann staff 5 Jan  2  2021 here -> there" << "/x" << true
                                          << "here" << "/x/here" << qint64(5) << false << true;
        QTest::newRow("link without target") << "lrwxrwxrwx    ? ann staff 5 Jan  2  2021 here" << "/x" << true
                                             << "here" << "/x/here" << qint64(5) << false << false;
        // A sign after the nine permission letters keeps the line from being read as an entry at
        // all; it is not skipped over.
        QTest::newRow("marker after mode") << "-rw-r--r--+   1 ann staff 1024 Mar  5 14:07 a" << "/x" << false << none
                                           << none << qint64(0) << false << false;
        // The size must be a plain number of bytes. "4k" is not rounded or converted; the whole
        // line is refused.
        QTest::newRow("size with unit") << "-rw-r--r--    1 ann staff 4k Mar  5 14:07 a" << "/x" << false << none << none
                                        << qint64(0) << false << false;
        // Eight fields and no name after them: nothing is returned, rather than an entry with an
        // empty name.
        QTest::newRow("too few fields") << "-rw-r--r--    1 ann staff 4 Mar  5 14:07" << "/x" << false << none << none
                                        << qint64(0) << false << false;
        // An empty parent gives the bare name, with no "/" put before it. The listing of the root
        // relies on this, see wholeListingReadsEveryEntryLine.
        QTest::newRow("empty parent") << "-rw-r--r--    1 ann staff 3 Mar  5 14:07 a.txt" << "" << true << "a.txt"
                                      << "a.txt" << qint64(3) << false << false;
        // Tabs part the fields as well as blanks do, including the one right before the name.
        QTest::newRow("tab separated") << "-rw-r--r--\t1\tann\tstaff\t3\tMar\t5\t14:07\ta b" << "/x" << true << "a b"
                                       << "/x/a b" << qint64(3) << false << false;
    }

    void listingLines()
    {
        QFETCH(QString, line);
        QFETCH(QString, parent);
        QFETCH(bool, isEntry);
        const std::optional<RemoteEntry> entry = SFTPListParser::parseLine(line, parent, kNow);
        // This has to come before the entry is read: QCOMPARE leaves the function when it fails,
        // so a missing or unexpected entry is reported here, and an empty optional is never
        // dereferenced below.
        QCOMPARE(entry.has_value(), isEntry);
        if (!entry)
            return;
        QTEST(entry->name, "name");
        QTEST(entry->path, "path");
        QTEST(entry->size, "size");
        QTEST(entry->isDirectory, "isDirectory");
        QTEST(entry->isSymlink, "isSymlink");
    }

    void listingDates_data()
    {
        QTest::addColumn<QString>("month");
        QTest::addColumn<QString>("day");
        QTest::addColumn<QString>("timeOrYear");
        QTest::addColumn<QDateTime>("date"); // invalid: none

        // A time of day comes without a year, so the year is worked out from kNow. 5 March 14:07
        // lies before 20 June 2024, so it is 2024.
        QTest::newRow("this year") << "Mar" << "5" << "14:07" << utc(2024, 3, 5, 14, 7);
        QTest::newRow("year") << "Jan" << "2" << "2021" << utc(2021, 1, 2);
        // 21 June 09:00 is 21 hours after kNow and still counts as this year, which leaves room
        // for a server whose clock or zone runs ahead.
        QTest::newRow("within a day ahead") << "Jun" << "21" << "09:00" << utc(2024, 6, 21, 9, 0);
        // In 2024 this would be six months ahead of kNow, so the year before is taken: 2023. The
        // rows fix no exact limit between this and the 21 hours above.
        QTest::newRow("ahead: last year") << "Dec" << "24" << "18:30" << utc(2023, 12, 24, 18, 30);
        // Month names are matched exactly as English ls writes them; another case or another
        // language gives no date.
        QTest::newRow("lower-case month") << "jan" << "2" << "2021" << QDateTime();
        QTest::newRow("unknown month") << "Mai" << "2" << "2021" << QDateTime();
        // A colon is enough to make the field a time. If it does not split into an hour and a
        // minute, the clock falls back to midnight but the date is kept, here and in the row
        // after.
        QTest::newRow("time with one piece") << "Mar" << "5" << "12:" << utc(2024, 3, 5);
        QTest::newRow("time with three pieces") << "Mar" << "5" << "1:2:3" << utc(2024, 3, 5);
        // Days past the end of the month run on into the next: February 2021 has 28 days, so the
        // 30th becomes 2 March. QDate itself would treat 30 February as invalid, so the day cannot
        // be handed to it as it stands.
        QTest::newRow("day past the month") << "Feb" << "30" << "2021" << utc(2021, 3, 2);
        QTest::newRow("no year") << "Mar" << "5" << "soon" << QDateTime();
        QTest::newRow("no day") << "Mar" << "x" << "2021" << QDateTime();
    }

    void listingDates()
    {
        QFETCH(QString, month);
        QFETCH(QString, day);
        QFETCH(QString, timeOrYear);
        QFETCH(QDateTime, date);
        const std::optional<QDateTime> parsed = SFTPListParser::parseDate(month, day, timeOrYear, kNow);
        // An invalid QDateTime in the table stands for "no date", so its validity is the expected
        // has_value().
        QCOMPARE(parsed.has_value(), date.isValid());
        if (parsed)
            QCOMPARE(*parsed, date);
    }

    void wholeListingReadsEveryEntryLine()
    {
        // Output as a session gives it: echoed commands, line ends of both kinds, and the folder's
        // own "." and "..". The echoes and the two dot entries must vanish, no carriage return may
        // cling to a name, and a name with a replacement character is still listed.
        const QString output = QStringLiteral(
            "sftp> cd \"/srv\"\r\n"
            "sftp> ls -la\r\n"
            "drwxr-xr-x    ? root root 4096 Dec 13 16:07 .\r\n"
            "drwxr-xr-x    ? root root 4096 Dec 13 16:07 ..\r\n"
            "-rw-r--r--    ? root root 3 Dec 13 16:07 b\r\n"
            "-rw-r--r--    ? root root 3 Dec 13 16:07 a/b\n"
            "-rw-r--r--    ? root root 5 Dec 13 16:07 lat\uFFFD\n"
            "-rw-r--r--    ? root root 1 Dec 13 16:07 a\n");
        // The slash at the end of "/srv/" must not be doubled in the paths. The order of the
        // output is kept as well: "b" stays ahead of "a", as nothing is sorted here.
        const QList<RemoteEntry> entries = SFTPListParser::parse(output, QStringLiteral("/srv/"), kNow);
        QStringList paths;
        for (const RemoteEntry &entry : entries)
            paths << entry.path;
        // A name that holds "/" is no name of the folder: the one filter of every listing
        // (RemoteAdapterDriver) leaves it out; the parser reads what stands.
        QCOMPARE(paths, QStringList({QStringLiteral("/srv/b"), QStringLiteral("/srv/a/b"), QStringLiteral("/srv/lat\uFFFD"),
                                     QStringLiteral("/srv/a")}));

        // The root is listed with an empty parent: bare names.
        const QList<RemoteEntry> root = SFTPListParser::parse(QStringLiteral("-rw-r--r-- ? r r 1 Dec 13 16:07 a\n"),
                                                              QStringLiteral("/"), kNow);
        // value(0) gives a default entry if the list is empty, so a parser that found nothing
        // fails this comparison instead of reading past the list.
        QCOMPARE(root.value(0).path, QStringLiteral("a"));
    }

    void sizes_data()
    {
        QTest::addColumn<QString>("text");
        // The sentinel is -2 because -1 is a result the parser can really return, see the row
        // "negative".
        QTest::addColumn<qint64>("bytes"); // -2: none

        QTest::newRow("KB") << "1.5KB" << qint64(1536);
        QTest::newRow("any case") << "1.5kb" << qint64(1536);
        // Units are powers of 1024, and the fraction of a byte is cut off, not rounded: 12.3 ×
        // 1048576 = 12897484.8, which gives 12897484.
        QTest::newRow("MB") << "12.3MB" << qint64(12897484);
        QTest::newRow("B") << "5B" << qint64(5);
        QTest::newRow("plain") << "123" << qint64(123);
        QTest::newRow("negative") << "-1" << qint64(-1);
        // A fraction needs a unit; a number without one must be a whole count of bytes.
        QTest::newRow("fraction without unit") << "1.5" << qint64(-2);
        QTest::newRow("empty") << "" << qint64(-2);
        QTest::newRow("unit alone") << "KB" << qint64(-2);
        // About 1.1e23 bytes, while a qint64 ends near 9.2e18. The range has to be checked before
        // the conversion, since turning a double that large into an integer is undefined in C++.
        // The next row is out of range too.
        QTest::newRow("too large") << "99999999999TB" << qint64(-2);
        QTest::newRow("exponent") << "1e300KB" << qint64(-2);
    }

    void sizes()
    {
        QFETCH(QString, text);
        QFETCH(qint64, bytes);
        const std::optional<qint64> parsed = SFTPProgressParser::parseSize(text);
        QCOMPARE(parsed.value_or(-2), bytes);
    }

    void progressLines_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<qint64>("done"); // -1: no report
        QTest::addColumn<qint64>("total"); // -1: none

        // The meter prints no total, so it is estimated from the percentage: 123MB is 123 ×
        // 1048576 = 128974848 bytes, and divided by 0.45 that is 286610773 after the fraction is
        // cut off. As both printed figures are rounded, the total is only approximate.
        QTest::newRow("meter") << "blob    45% 123MB  16.2MB/s   00:07 ETA" << qint64(128974848) << qint64(286610773);
        QTest::newRow("complete") << "f 100% 5B 1.0KB/s 00:00" << qint64(5) << qint64(5);
        // At 0% there is nothing to divide by, so the report has an amount but no total.
        QTest::newRow("start") << "f 0% 0B 0.0KB/s --:--" << qint64(0) << qint64(-1);
        // A percent sign without a number before it is no percentage, and the whole line gives no
        // report.
        QTest::newRow("sign alone") << "f % 5B x" << qint64(-1) << qint64(-1);
        QTest::newRow("two fields") << "f 45%" << qint64(-1) << qint64(-1);
        // The amount is looked for after the percentage. Here the percentage comes last, so three
        // fields are still not enough.
        QTest::newRow("no amount") << "f x 45%" << qint64(-1) << qint64(-1);
    }

    void progressLines()
    {
        QFETCH(QString, line);
        QFETCH(qint64, done);
        const std::optional<RemoteTransferProgress> progress = SFTPProgressParser::parse(line, QStringLiteral("/r/f"));
        // A negative "done" marks a row that expects no report; zero is a real amount, as the row
        // "start" shows.
        QCOMPARE(progress.has_value(), done >= 0);
        if (!progress)
            return;
        // The path is the one the caller passed in, not the name printed in the line, which is
        // only "blob" or "f" in the table.
        QCOMPARE(progress->remotePath, QStringLiteral("/r/f"));
        QCOMPARE(progress->bytesTransferred, done);
        QTEST(progress->totalBytes.value_or(-1), "total");
    }

    void quoting_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("quoted");
        QTest::addColumn<QString>("pattern");

        // Both characters that mean something inside double quotes get a backslash: the three
        // characters of the text become seven, with the outer quotes.
        QTest::newRow("quote and backslash") << "\"\\x" << "\"\\\"\\\\x\"" << "\"\\\"\\\\x\"";
        // An empty text still becomes a pair of quotes, so it remains an argument of the command
        // instead of disappearing from it.
        QTest::newRow("empty") << "" << "\"\"" << "\"\"";
        QTest::newRow("spaces and newline stay") << "a b" << "\"a b\"" << "\"a b\"";
        // sftp keeps *, ? and [ literal inside quotes by itself; only ls's braces need a backslash.
        QTest::newRow("glob") << "/d/*?[x]" << "\"/d/*?[x]\"" << "\"/d/*?[x]\"";
        // Only quotePattern differs here, and it marks only the opening brace; the comma and the
        // closing brace stay as they are.
        QTest::newRow("brace") << "/d/{a,b}" << "\"/d/{a,b}\"" << "\"/d/\\{a,b}\"";
    }

    void quoting()
    {
        QFETCH(QString, text);
        QTEST(SFTPCommand::quote(text), "quoted");
        QTEST(SFTPCommand::quotePattern(text), "pattern");
    }

    // A batch file holds one command per line, so a path with a line break would end its command
    // early and the rest would be read as another one, as "rm -r /" in the second check. Quotes do
    // not help against that, so such a path is refused, as is one with a carriage return or a null
    // character.
    void batchSafety()
    {
        QVERIFY(SFTPCommand::isBatchSafe(QStringLiteral("/a b/*")));
        QVERIFY(!SFTPCommand::isBatchSafe(QStringLiteral("/a\nrm -r /")));
        QVERIFY(!SFTPCommand::isBatchSafe(QStringLiteral("/a\rb")));
        QVERIFY(!SFTPCommand::isBatchSafe(QStringLiteral("/a") + QChar(u'\0')));
        // A path that begins with a dash would be read as options. "./" in front keeps it the same
        // file; a path that begins with "/" needs no change.
        QCOMPARE(SFTPCommand::argumentPath(QStringLiteral("-rf")), QStringLiteral("./-rf"));
        QCOMPARE(SFTPCommand::argumentPath(QStringLiteral("/-rf")), QStringLiteral("/-rf"));
    }

    // Texts as OpenSSH 9.2 prints them.
    void classification_data()
    {
        QTest::addColumn<QString>("stderrText");
        QTest::addColumn<int>("kind");
        // Left empty, the sentence is not compared; the sentences of those kinds are checked in
        // sentences().
        QTest::addColumn<QString>("message"); // when it is one of the tool's failures

        using K = SFTPError::Kind;
        // The output also ends in "Connection closed", which alone would suggest a lost
        // connection. The more telling line must win, here and in the row "unknown host".
        QTest::newRow("refused") << "ssh: connect to host 127.0.0.1 port 1: Connection refused\r\nConnection closed\r\n"
                                 << int(K::connectionRefused) << "";
        QTest::newRow("unknown host key")
            << "No ED25519 host key is known for [127.0.0.1]:2222 and you have requested strict checking.\r\n"
               "Host key verification failed.\r\nConnection closed\r\n"
            << int(K::hostKeyUnknown) << "";
        // In batch mode ssh may not ask, and says nothing but the refusal.
        QTest::newRow("unknown host key, refused alone") << "Host key verification failed.\r\n" << int(K::hostKeyUnknown) << "";
        QTest::newRow("changed host key") << "@    WARNING: REMOTE HOST IDENTIFICATION HAS CHANGED!     @\r\n"
                                          << int(K::hostKeyMismatch) << "";
        // "Host key verification failed" also closes the output for an unknown key, so it cannot
        // decide by itself: the signs of a changed or revoked key have to take precedence over it.
        // Otherwise a changed key would be reported as merely unknown, and the user told how to
        // accept it.
        QTest::newRow("changed host key, strictly") << "Host key for [127.0.0.1]:2222 has changed and you have requested strict "
                                                       "checking.\r\nHost key verification failed.\r\n"
                                                    << int(K::hostKeyMismatch) << "";
        QTest::newRow("revoked host key") << "@       WARNING: REVOKED HOST KEY DETECTED!               @\r\n"
                                             "Host key verification failed.\r\n"
                                          << int(K::hostKeyMismatch) << "";
        // ssh's refusal of a login and the server's refusal of a file both say "Permission
        // denied". The list of methods in brackets marks the login; the row "remote permission"
        // has none and must become permissionDenied.
        QTest::newRow("publickey") << "root@127.0.0.1: Permission denied (publickey).\r\nConnection closed\r\n"
                                   << int(K::authenticationFailed) << "";
        QTest::newRow("no methods") << "Received disconnect: No supported authentication methods available"
                                    << int(K::authenticationFailed) << "";
        QTest::newRow("remote permission") << "\r\nremote mkdir \"/sys/foo\": Permission denied\r\n"
                                           << int(K::permissionDenied) << "The server refused access.";
        QTest::newRow("no such file") << "stat remote: No such file or directory\r\n" << int(K::noSuchFile)
                                      << "The server has no such file or folder.";
        QTest::newRow("not found") << "File \"/nonexist\" not found.\r\n" << int(K::noSuchFile)
                                   << "The server has no such file or folder.";
        QTest::newRow("timed out") << "ssh: connect to host 10.0.0.1 port 22: Connection timed out\r\n"
                                   << int(K::timeout) << "";
        QTest::newRow("unknown host") << "ssh: Could not resolve hostname nas.invalid: Name or service not known\r\n"
                                         "Connection closed\r\n"
                                      << int(K::hostNotFound) << "The SFTP server’s host name could not be found.";
        QTest::newRow("closed") << "Connection closed by 127.0.0.1 port 2222\r\nConnection closed\r\n" << int(K::connectionLost)
                                << "The connection to the SFTP server broke off.";
        QTest::newRow("reset") << "kex_exchange_identification: read: Connection reset by peer\r\n" << int(K::connectionLost)
                               << "The connection to the SFTP server broke off.";
        // Nothing in this text names a known cause, so it falls to the general kind.
        QTest::newRow("other") << "remote rmdir \"/r\": Failure\r\n" << int(K::commandFailed)
                               << "The SFTP operation failed. Pelk’s log has the details.";
    }

    // Every failure is a sentence: the tool's words and its command line are kept for the log
    // only, never shown.
    void classification()
    {
        QFETCH(QString, stderrText);
        QFETCH(int, kind);
        QFETCH(QString, message);
        const SFTPError error = SFTPErrorClassifier::classify(QStringLiteral("/usr/bin/sftp -b f u@h"), 1, stderrText);
        QCOMPARE(int(error.kind()), kind);
        if (!message.isEmpty())
            QCOMPARE(error.message(), message);
        // Checked for every row, also those with no expected sentence. A row whose first line came
        // out empty would fail here, because any string contains the empty one.
        QVERIFY2(!error.message().contains(QLatin1String("sftp -b"))
                     && !error.message().contains(RemoteText::firstLine(stderrText).trimmed()),
                 qPrintable(error.message()));
        // The general kind says the details are in the log, so it must carry the command line and
        // the tool's full output unchanged.
        if (error.kind() == SFTPError::Kind::commandFailed) {
            QCOMPARE(error.command(), QStringLiteral("/usr/bin/sftp -b f u@h"));
            QCOMPARE(error.stderrText(), stderrText);
        }
    }

    void sentences()
    {
        QCOMPARE(SFTPError::toolMissing(QStringLiteral("/usr/bin/sftp")).message(),
                 QStringLiteral("SFTP driver requires /usr/bin/sftp; install OpenSSH client tools."));
        QCOMPARE(SFTPError::authenticationFailed().message(),
                 QStringLiteral("SSH authentication failed (check ssh-agent / identity file)."));
        QCOMPARE(SFTPError::hostKeyMismatch().message(),
                 QStringLiteral("Host key verification failed; the remote host key has changed or is not trusted."));
        QCOMPARE(SFTPError::hostKeyUnknown(QStringLiteral("ssh -p 2222 ann@example.org")).message(),
                 QStringLiteral("Host key verification failed; the remote host key is not known yet. To trust it, run "
                                "“ssh -p 2222 ann@example.org” once in a terminal and accept the key if its fingerprint is "
                                "the server’s."));
        // Port 22 is ssh's default, so the command names no port.
        QCOMPARE(SFTPErrorClassifier::trustCommand(SFTPCredentials(QStringLiteral("h"), 22, QStringLiteral("u"))),
                 QStringLiteral("ssh u@h"));
        // A host of the configuration is trusted the way it is reached: by its alias, which a
        // shell must read back as one word.
        for (const auto &[alias, command] : {std::pair{"inner", "ssh inner"}, std::pair{"build box", "ssh 'build box'"},
                                             std::pair{"ann's", "ssh 'ann'\\''s'"}}) {
            // The host, port and user set here must not show up in the command: with an alias, ssh
            // takes them from its configuration. An alias with a blank is put in single quotes; an
            // apostrophe closes the quotes, stands escaped, and opens them again.
            SFTPCredentials aliased(QStringLiteral("10.0.0.5"), 2222, QStringLiteral("u"));
            aliased.sshAlias = QString::fromUtf8(alias);
            QCOMPARE(SFTPErrorClassifier::trustCommand(aliased), QString::fromUtf8(command));
        }
        QCOMPARE(SFTPError::connectionRefused().message(), QStringLiteral("Connection refused by remote host."));
        QCOMPARE(SFTPError::timeout().message(), QStringLiteral("SFTP operation timed out."));
        QCOMPARE(SFTPError::noSuchFile(QStringLiteral("x")).message(), QStringLiteral("No such file or directory: x"));
        // Two errors of one kind are still different when their paths differ.
        QVERIFY(SFTPError::noSuchFile(QStringLiteral("x")) != SFTPError::noSuchFile(QStringLiteral("y")));
    }

    void socketNames()
    {
        // The name depends on nothing but host, port and user, so it is the same in every run.
        // Writing it out in full makes any change to how it is derived show up here.
        QCOMPARE(SFTPControlMaster::socketName(QStringLiteral("h"), 22, QStringLiteral("u")),
                 QStringLiteral("pelk-ssh-f8e3de4b676c30ba"));
        QVERIFY(SFTPControlMaster::socketName(QStringLiteral("h"), 2222, QStringLiteral("u"))
                != SFTPControlMaster::socketName(QStringLiteral("h"), 22, QStringLiteral("u")));
        QVERIFY(SFTPControlMaster::socketName(QString(), 0, QString()).startsWith(QLatin1String("pelk-ssh-")));
        // A host reached by its alias has a master of its own, whatever it is said to be.
        SFTPCredentials aliased(QStringLiteral("h"), 22, QStringLiteral("u"));
        // Without an alias, the credentials give the same name as their three parts do.
        QCOMPARE(SFTPControlMaster::socketName(aliased), SFTPControlMaster::socketName(QStringLiteral("h"), 22, QStringLiteral("u")));
        // The alias equals the host name on purpose: even then the name must differ, since the
        // configuration may lead the alias somewhere else.
        aliased.sshAlias = QStringLiteral("h");
        QVERIFY(SFTPControlMaster::socketName(aliased) != SFTPControlMaster::socketName(QStringLiteral("h"), 22, QStringLiteral("u")));
        // The socket in ControlPath picks the master that is told to exit; ssh wants a destination
        // on its command line all the same.
        QCOMPARE(SFTPControlMaster::exitArguments(QStringLiteral("/run/pelk/pelk-ssh-1f"), QStringLiteral("u@h")),
                 QStringList({QStringLiteral("-o"), QStringLiteral("ControlPath=/run/pelk/pelk-ssh-1f"),
                              QStringLiteral("-O"), QStringLiteral("exit"), QStringLiteral("u@h")}));
    }
};

PELK_TEST_CLASS(SFTPParsersTest)
#include "SFTPParsersTest.moc"
