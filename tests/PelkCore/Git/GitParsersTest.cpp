/*
 * Checks the readers that turn git's raw output into entries for status, log, stash list and
 * blame. Most formats are tested twice: on output of real git runs in a temporary repository,
 * which shows that the format is understood, and on hand-made bytes for cases git seldom or never
 * prints. The log has two ways in, GitParsers::parseLog() for text and LogReader for bytes, where
 * LogReader can also be fed in pieces and then closed with finish(). Odd input must not fail: a
 * record that can't be used is skipped, and an unreadable date becomes the epoch.
 */
#include "TestRegistry.h"
#include "TempTree.h"
#include "GitFixture.h"

#include "Git/GitParsers.h"
#include "Git/LogReader.h"
#include "Platform/FileNameCodec.h"

#include <QFile>
#include <QTest>
#include <QTimeZone>

using namespace Pelk;
using namespace PelkTest;

namespace {

// The date the parsers give when there is none to read. It is in UTC, because the author date
// tests compare the offset too.
QDateTime epoch()
{
    return QDateTime::fromSecsSinceEpoch(0, QTimeZone::utc());
}

// Prints each commit as hash, author, ISO date, subject and body, parted by 0x1F and ended by
// 0x1E, so that newlines in a body do no harm. With "format:" git also puts a newline between
// commits, so from the second on a record starts with one.
QByteArray realLogOutput(const GitRepo &repo)
{
    const QString format = QStringLiteral("--pretty=format:%H") + QChar(0x1F) + "%an" + QChar(0x1F) + "%aI"
        + QChar(0x1F) + "%s" + QChar(0x1F) + "%b" + QChar(0x1E);
    return repo.git({"log", format, "-n", "10"});
}

} // namespace

class GitParsersTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { setGitIdentity(); }

    void statusLetters()
    {
        QCOMPARE(GitParsers::mapStatus(' ', true), GitFileStatus::unmodified);
        QCOMPARE(GitParsers::mapStatus('M', false), GitFileStatus::modified);
        // A type change counts as modified, and a letter the parser doesn't know as unmodified.
        QCOMPARE(GitParsers::mapStatus('T', true), GitFileStatus::modified);
        QCOMPARE(GitParsers::mapStatus('X', false), GitFileStatus::unmodified);
    }

    void porcelainFromRealGit()
    {
        TempTree tree;
        GitRepo repo(tree.path("repo"));
        // The names hold spaces on purpose: with -z git prints them as they are, without quotes.
        repo.write("old name.txt", "one\ntwo\nthree\n");
        repo.write("tracked.txt", "a\n");
        repo.commitAll("first");
        // "git mv" stages the move with the content unchanged, so git reports a rename in the
        // index column and nothing for the work tree.
        repo.git({"mv", "old name.txt", "new name.txt"});
        repo.write("tracked.txt", "a\nb\n");
        repo.write("newdir/inside.txt", "x\n");
        // The byte 0xff can't occur in UTF-8, so a name taken through plain text decoding would
        // lose it.
        const RawNamedFile odd(repo.path(), "odd\xff" "name.txt");
        // A file system may refuse such a name; the test then stops here and not at a puzzling
        // count further down.
        QVERIFY(odd.exists());

        const QByteArray output = repo.git({"status", "--porcelain=v1", "-z", "--ignored=no"});
        QVERIFY(output.contains("old name.txt")); // the origin record is there, and must be skipped
        const QList<GitFileEntry> entries = GitParsers::parsePorcelainV1Z(output, repo.url());

        // Looked up by path, so the test doesn't depend on the order in which git lists the
        // entries.
        QMap<QString, GitFileEntry> byPath;
        for (const GitFileEntry &entry : entries)
            byPath.insert(FileNameCodec::localPath(entry.url), entry);
        // The rename, the modified file, the new folder and the odd name. If the rename's origin
        // were read as a record there would be five.
        QCOMPARE(entries.size(), 4);
        const GitFileEntry renamed = byPath.value(repo.filePath("new name.txt"));
        QCOMPARE(renamed.indexStatus, GitFileStatus::renamed);
        QCOMPARE(renamed.workTreeStatus, GitFileStatus::unmodified);
        QVERIFY(!byPath.contains(repo.filePath("old name.txt")));

        const GitFileEntry modified = byPath.value(repo.filePath("tracked.txt"));
        QCOMPARE(modified.indexStatus, GitFileStatus::unmodified);
        QCOMPARE(modified.workTreeStatus, GitFileStatus::modified);

        // Git lists a wholly untracked folder as one entry ending in a slash and doesn't name the
        // file inside.
        const GitFileEntry folder = byPath.value(repo.filePath("newdir/"));
        QCOMPARE(folder.indexStatus, GitFileStatus::untracked);
        QCOMPARE(folder.workTreeStatus, GitFileStatus::untracked);

        // The odd name keeps its bytes, as its row's URL from the listing does.
        QVERIFY(byPath.contains(odd.path()));
    }

    void porcelainEdgeRecords_data()
    {
        QTest::addColumn<QByteArray>("output");
        QTest::addColumn<int>("count");
        QTest::newRow("empty") << QByteArray() << 0;
        // The lengths are given because a plain literal would end at its first NUL.
        QTest::newRow("only NULs") << QByteArray("\0\0\0", 3) << 0;
        // Two status letters and a space with no name after them make no entry.
        QTest::newRow("short record") << QByteArray("?? \0", 4) << 0;
        // The origin name follows as a record of its own. It is long enough to pass for a status
        // record, so a parser that failed to skip it would count 3 instead of 2.
        QTest::newRow("copy skips its origin") << QByteArray("C  copy.txt\0original-long-name.txt\0 M b\0", 40) << 2;
        // Output that ends without the closing NUL still gives its last entry.
        QTest::newRow("no final NUL") << QByteArray(" M a.txt") << 1;
    }
    void porcelainEdgeRecords()
    {
        QFETCH(QByteArray, output);
        QFETCH(int, count);
        QCOMPARE(GitParsers::parsePorcelainV1Z(output, QUrl::fromLocalFile("/r")).size(), count);
    }

    void unmergedPairsAreConflictedOnBothSides_data()
    {
        QTest::addColumn<QByteArray>("letters");
        // These are the seven pairs git uses for unmerged files. DD and AA hold no U, so they must
        // be recognized as a pair: letter by letter they would read as deleted or added on both
        // sides.
        for (const char *pair : {"DD", "AU", "UD", "UA", "DU", "AA", "UU"})
            QTest::newRow(pair) << QByteArray(pair);
    }
    void unmergedPairsAreConflictedOnBothSides()
    {
        QFETCH(QByteArray, letters);
        // Builds for instance "UU file.txt" and its NUL. The NUL is added as an array of one byte,
        // since appending the literal "\0" would add nothing.
        const QByteArray record = letters + " file.txt" + QByteArray(1, '\0');
        const auto entries = GitParsers::parsePorcelainV1Z(record, QUrl::fromLocalFile("/r"));
        QCOMPARE(entries.size(), 1);
        QCOMPARE(entries.at(0).indexStatus, GitFileStatus::conflicted);
        QCOMPARE(entries.at(0).workTreeStatus, GitFileStatus::conflicted);
    }

    void realMergeConflictReadsAsConflicted()
    {
        TempTree tree;
        GitRepo repo(tree.path("repo"));
        // One file changed on both sides and one added on both sides, which covers a pair with U
        // and the pair AA.
        repo.makeConflict({"both.txt"}, {"added.txt"});
        const auto entries = GitParsers::parsePorcelainV1Z(repo.git({"status", "--porcelain=v1", "-z"}), repo.url());
        QCOMPARE(entries.size(), 2); // UU both.txt, AA added.txt
        for (const GitFileEntry &entry : entries) {
            QCOMPARE(entry.indexStatus, GitFileStatus::conflicted);
            QCOMPARE(entry.workTreeStatus, GitFileStatus::conflicted);
        }
    }

    // A file turned into a link is a change of that file, staged or not; no merge conflict.
    void typeChangeReadsAsModified()
    {
        TempTree tree;
        GitRepo repo(tree.path("repo"));
        repo.write("staged.txt", "a\n");
        repo.write("unstaged.txt", "b\n");
        repo.commitAll("first");
        for (const char *name : {"staged.txt", "unstaged.txt"}) {
            // The file has to go first, as QFile::link() doesn't replace an existing one. The
            // target need not exist: git stores just the link's text.
            QFile::remove(repo.filePath(name));
            QVERIFY(QFile::link("elsewhere", repo.filePath(name)));
        }
        repo.git({"add", "staged.txt"});
        const QByteArray output = repo.git({"status", "--porcelain=v1", "-z"});
        // The staged change has its T in the first column, the index, and the other in the second,
        // the work tree.
        QVERIFY(output.contains("T  staged.txt") && output.contains(" T unstaged.txt"));
        const auto entries = GitParsers::parsePorcelainV1Z(output, repo.url());
        QCOMPARE(entries.size(), 2);
        for (const GitFileEntry &entry : entries) {
            // Each entry is told apart by its name, and the side without the change must read as
            // unmodified.
            const bool staged = entry.url.fileName() == QLatin1String("staged.txt");
            QCOMPARE(entry.indexStatus, staged ? GitFileStatus::modified : GitFileStatus::unmodified);
            QCOMPARE(entry.workTreeStatus, staged ? GitFileStatus::unmodified : GitFileStatus::modified);
        }
    }

    void logFromRealGit()
    {
        TempTree tree;
        GitRepo repo(tree.path("repo"));
        repo.write("a", "1");
        const QString first = repo.commitAll("First subject", "Ann", "2024-03-01T10:00:00+01:00");
        repo.write("a", "2");
        repo.git({"add", "-A"});
        // The second -m becomes the body. Name and date are set through the environment, with a
        // letter outside ASCII in the name.
        repo.git({"commit", "-q", "-m", "Second subject", "-m", "Body line one\n\nBody line three"},
                 {{"GIT_AUTHOR_NAME", "Bo Ström"}, {"GIT_AUTHOR_DATE", "2024-03-02T23:30:00-08:00"}});
        const QString second = repo.head();

        const QList<GitCommit> commits = GitParsers::parseLog(QString::fromUtf8(realLogOutput(repo)));
        QCOMPARE(commits.size(), 2);
        QCOMPARE(commits.at(0).sha, second);
        QCOMPARE(commits.at(0).author, QStringLiteral("Bo Ström"));
        // 23:30 at eight hours behind UTC is 07:30 UTC on the next day, so an ignored offset would
        // show in the date as well.
        QCOMPARE(commits.at(0).date, QDateTime::fromString("2024-03-03T07:30:00Z", Qt::ISODate));
        QCOMPARE(commits.at(0).subject, QStringLiteral("Second subject"));
        // The empty line within the body stays, while the newline git puts after it is gone.
        QCOMPARE(commits.at(0).body, std::optional<QString>("Body line one\n\nBody line three"));
        QCOMPARE(commits.at(1).sha, first);
        QCOMPARE(commits.at(1).date, QDateTime::fromString("2024-03-01T09:00:00Z", Qt::ISODate));
        // A commit without a body has no value there, rather than an empty text.
        QCOMPARE(commits.at(1).body, std::nullopt);
    }

    void logOddRecords()
    {
        const QChar us(0x1F);
        const QChar rs(0x1E);
        // Three records: a full one with an unreadable date and an empty body, one that ends after
        // the date, and one with nothing but a newline.
        const QString output = QStringLiteral("abc") + us + "Ann" + us + "yesterday" + us + "Subject" + us + rs + "\n"
            + "def" + us + "Bo" + us + "2024-01-01T00:00:00Z" + rs + "\n" + rs;
        const auto commits = GitParsers::parseLog(output);
        QCOMPARE(commits.size(), 1); // the three-field record is skipped
        // An unreadable date doesn't cost the commit its place in the list; it just gets the
        // epoch.
        QCOMPARE(commits.at(0).date, epoch());
        QCOMPARE(commits.at(0).body, std::nullopt);
    }

    // The log is read as git prints it, in pieces of any size: each split gives what the
    // whole output gives, a body with bytes that are not UTF-8 and a last record without its
    // end mark included.
    void logReadInPiecesAsWhole()
    {
        TempTree tree;
        GitRepo repo(tree.path("repo"));
        repo.write("a", "1");
        repo.commitAll("First subject", "Ann", "2024-03-01T10:00:00+01:00");
        repo.write("a", "2");
        repo.git({"add", "-A"});
        // Verbatim cleanup keeps the spaces at the ends of lines, which git would strip by
        // default.
        repo.git({"-c", "i18n.commitEncoding=latin1", "commit", "-q", "--cleanup=verbatim", "-m", QString::fromLatin1("Caf\xe9 \xe0 la carte"), "-m",
                  "Body line one  \n\nBody line three\t"});
        QByteArray output = realLogOutput(repo);
        // The byte is put in after git has printed the log, so the reader is sure to meet it
        // whatever git does about encodings.
        output.replace("carte", "cart\xe9"); // a byte that is not UTF-8
        output.chop(1); // the last record's end mark
        const QList<GitCommit> whole = LogReader::parse(output);
        QCOMPARE(whole.size(), 2);
        // The broken byte is shown as the replacement character and the rest of the subject is
        // kept.
        QVERIFY(whole.at(0).subject.contains(QChar(0xFFFD)));
        // Spaces before an inner newline belong to the body and stay; the tab at the very end is
        // trimmed.
        QCOMPARE(whole.at(0).body, std::optional<QString>("Body line one  \n\nBody line three"));
        QCOMPARE(whole.at(1).subject, QStringLiteral("First subject"));
        // Size 1 cuts through every multi-byte character, and 4096 is more than this short output,
        // so it goes in as one piece.
        for (const qsizetype size : {1, 2, 7, 64, 4096}) {
            LogReader reader;
            // The last piece may be shorter, which the min() allows for: sliced() must not reach
            // past the end.
            for (qsizetype at = 0; at < output.size(); at += size)
                reader.add(QByteArrayView(output).sliced(at, std::min(size, output.size() - at)));
            // finish() has to hand over the last record too, since its end mark was cut off above.
            QCOMPARE(reader.finish(), whole);
        }
    }

    // Every field reads as QString::fromUtf8 reads its bytes alone, less the spaces around
    // the record, and each stands alone: changed, it changes no other, and it ends as Qt's
    // strings end.
    void logFieldsReadAsTheirOwnText_data()
    {
        QTest::addColumn<QByteArray>("author");
        QTest::addColumn<QByteArray>("subject");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("shownSubject");
        QTest::addColumn<QString>("shownBody");
        // Exactly as long as the longest subject that is shown whole, so the limit can be tested
        // from both sides.
        const QByteArray fitting(GitParsers::maxSubjectLength, 's');
        // Each field breaks off in the middle of a UTF-8 sequence. The decoder must not take the
        // separator after it for a missing byte, or two fields would run together.
        QTest::newRow("cut sequences at fields' ends") << QByteArray("Bo \xE2\x82") << QByteArray("S\xF0\x9F") << QByteArray("b\xC3")
                                                       << QString::fromUtf8("S\xF0\x9F") << QString::fromUtf8("b\xC3");
        // Here the bad bytes have good ones after them, which must come through unharmed.
        QTest::newRow("a stray byte inside") << QByteArray("A\x80n") << QByteArray("x\xFFy") << QByteArray("\xE2\x82z")
                                             << QString::fromUtf8("x\xFFy") << QString::fromUtf8("\xE2\x82z");
        // A mark at the start of a field is to be treated as Qt treats it at the start of any
        // text. The four-byte character becomes two UTF-16 units, so byte and character counts
        // differ.
        QTest::newRow("byte order mark, four-byte character") << QByteArray("\xEF\xBB\xBF" "Ann") << QByteArray("\xF0\x9F\x98\x80 smile")
                                                               << QByteArray("\xEF\xBB\xBF") << QString::fromUtf8("\xF0\x9F\x98\x80 smile")
                                                               << QString::fromUtf8("\xEF\xBB\xBF");
        // The body ends in a no-break space, a line separator, a space, a tab and a newline. All
        // of them are trimmed, not only the ASCII ones.
        QTest::newRow("spaces of every kind at the end") << QByteArray("Ann") << QByteArray("Subject")
                                                         << QByteArray("Body\xC2\xA0\xE2\x80\xA8 \t\n") << QStringLiteral("Subject")
                                                         << QStringLiteral("Body");
        // A NUL is an ordinary character within a field and must not end it. The lengths are
        // passed because the literals would otherwise stop there.
        QTest::newRow("a NUL inside") << QByteArray("Ann") << QByteArray("a\0b", 3) << QByteArray("c\0d", 3) << QString::fromUtf8("a\0b", 3)
                                      << QString::fromUtf8("c\0d", 3);
        QTest::newRow("a subject as long as is shown") << QByteArray("Ann") << fitting << QByteArray() << QString::fromLatin1(fitting)
                                                       << QString();
        // One character too many is enough for a cut: the text keeps its first maxMessageLength
        // characters and gets an ellipsis, which comes on top of the limit.
        QTest::newRow("a subject and body longer") << QByteArray("Ann") << fitting + "tail" << QByteArray(GitParsers::maxMessageLength + 1, 'b')
                                                   << QString::fromLatin1(fitting) + QChar(0x2026)
                                                   << QString(GitParsers::maxMessageLength, QLatin1Char('b')) + QChar(0x2026);
    }
    void logFieldsReadAsTheirOwnText()
    {
        QFETCH(QByteArray, author);
        QFETCH(QByteArray, subject);
        QFETCH(QByteArray, body);
        QFETCH(QString, shownSubject);
        QFETCH(QString, shownBody);
        const QByteArray sha(40, 'a');
        // The newline and space in front must not end up in the hash. The literal is split before
        // 2024 because "\x1F2024" would be read as one longer hex escape.
        const QByteArray record = "\n " + sha + "\x1F" + author + "\x1F" "2024-01-01T00:00:00+00:00\x1F" + subject + "\x1F" + body + "\x1E";
        // The same record twice, so that the second commit can show whether changes to the first
        // reach it.
        QList<GitCommit> commits = LogReader::parse(QByteArray(record + record));
        QCOMPARE(commits.size(), 2);
        GitCommit &commit = commits[0];
        QCOMPARE(commit.sha, QString::fromLatin1(sha));
        QCOMPARE(commit.author, QString::fromUtf8(author));
        QCOMPARE(commit.subject, shownSubject);
        QCOMPARE(commit.body.value_or(QString()), shownBody);
        // A body that comes out empty must be absent, not present and empty.
        QCOMPARE(commit.body.has_value(), !shownBody.isEmpty());
        QCOMPARE(commit.date, QDateTime(QDate(2024, 1, 1), QTime(0, 0), Qt::UTC));
        // Reads the place just after the last character, where a QString keeps its terminating
        // NUL. Code that passes the text on as a C string depends on it.
        for (const QString *text : {&commit.sha, &commit.author, &commit.subject})
            QCOMPARE(text->utf16()[text->size()], u'\0');
        // If the fields shared one buffer without room of their own, this append would run over
        // the subject that follows.
        commit.author.append(QStringLiteral("more than its own bytes had room for"));
        // Taking one character off and adding another keeps the length at 40, so the change could
        // happen in place. The second commit's hash must still be forty times 'a'.
        commit.sha.chop(1);
        commit.sha.append(QLatin1Char('b'));
        QCOMPARE(commit.subject, shownSubject);
        QCOMPARE(commit.author, QString::fromUtf8(author) + QStringLiteral("more than its own bytes had room for"));
        QCOMPARE(commit.sha, QString(39, QLatin1Char('a')) + QLatin1Char('b'));
        QCOMPARE(commits.at(1).author, QString::fromUtf8(author));
        QCOMPARE(commits.at(1).sha, QString::fromLatin1(sha));
    }

    // git's strict ISO author date is read as Qt reads it: the same instant and the same
    // offset; a form git never prints, or no date at all, reads as the epoch.
    void authorDates_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("west") << "2024-03-02T23:30:00-08:00";
        QTest::newRow("east") << "2024-03-01T10:00:00+01:00";
        QTest::newRow("half hour") << "2024-03-01T10:00:00+05:30";
        QTest::newRow("utc") << "2024-01-01T00:00:00Z";
        QTest::newRow("zero offset") << "2024-01-01T00:00:00+00:00";
        // The instant is 09:59:59 UTC, 14 hours and a second before the epoch, so the reader has
        // to handle a negative number of seconds.
        QTest::newRow("farthest east") << "1969-12-31T23:59:59+14:00";
        QTest::newRow("leap day") << "2024-02-29T12:00:00+02:00";
        QTest::newRow("with a fraction") << "2024-03-02T23:30:00.250Z";
        // 2023 is no leap year, so the day must be rejected and not rolled over to 1 March.
        QTest::newRow("no such day") << "2023-02-29T12:00:00Z";
        QTest::newRow("no such hour") << "2024-03-02T24:30:00Z";
        QTest::newRow("words") << "yesterday";
    }
    void authorDates()
    {
        QFETCH(QString, text);
        const QChar us(0x1F);
        const QList<GitCommit> commits = GitParsers::parseLog(QStringLiteral("abc") + us + "Ann" + us + text + us + "Subject" + us + QChar(0x1E));
        QCOMPARE(commits.size(), 1);
        const QDateTime qt = QDateTime::fromString(text, Qt::ISODateWithMs);
        // Qt's own reading is the yardstick. Twenty characters is the length of the "utc" row, the
        // shortest full date with time and zone; anything shorter is expected as the epoch.
        const QDateTime expected = qt.isValid() && text.size() >= 20 ? qt : epoch();
        QCOMPARE(commits.at(0).date, expected);
        // QDateTime's equality compares instants only, so 10:00+01:00 equals 09:00Z. The offset
        // and the kind of time need checks of their own.
        QCOMPARE(commits.at(0).date.offsetFromUtc(), expected.offsetFromUtc());
        QCOMPARE(commits.at(0).date.timeSpec(), expected.timeSpec());
    }

    void stashListFromRealGit()
    {
        TempTree tree;
        const GitRepo repo = GitRepo::withFirstCommit(tree.path("repo"));
        repo.write("a", "2");
        repo.git({"stash", "push", "-q"});
        repo.write("a", "3");
        // The newer stash gets number 0, so the one with a text is first in the list. Its text has
        // a colon, which must not confuse the branch name.
        repo.git({"stash", "push", "-q", "-m", "note: with colon"});
        const QString format = QStringLiteral("--pretty=format:%gd") + QChar(0x1F) + "%H" + QChar(0x1F) + "%gs";
        const auto entries = GitParsers::parseStashList(QString::fromUtf8(repo.git({"stash", "list", format})));
        QCOMPARE(entries.size(), 2);
        QCOMPARE(entries.at(0).index, 0);
        QCOMPARE(entries.at(0).commit, QString::fromUtf8(repo.git({"rev-parse", "stash@{0}"}).trimmed()));
        QCOMPARE(entries.at(1).commit, QString::fromUtf8(repo.git({"rev-parse", "stash@{1}"}).trimmed()));
        QCOMPARE(entries.at(0).branch, QStringLiteral("main"));
        // The branch ends at the first colon after it, and the message remains the whole subject,
        // prefix included.
        QCOMPARE(entries.at(0).message, QStringLiteral("On main: note: with colon"));
        QCOMPARE(entries.at(1).index, 1);
        QCOMPARE(entries.at(1).branch, QStringLiteral("main"));
        QVERIFY(entries.at(1).message.startsWith("WIP on main: "));
    }

    void stashLines_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<int>("index");     // -1: skipped
        QTest::addColumn<QString>("branch");
        const QString us(QChar(0x1F));
        const QString id = "c0ffee" + us;
        // The branch is what stands between "WIP on " or "On " and the colon.
        QTest::newRow("wip") << QString("stash@{0}" + us + id + "WIP on main: 1a2b3c4 message") << 0 << "main";
        QTest::newRow("on") << QString("stash@{3}" + us + id + "On feature/x: note") << 3 << "feature/x";
        // A subject in neither form is still listed, just without a branch.
        QTest::newRow("other subject") << QString("stash@{1}" + us + id + "autostash") << 1 << "";
        // Only the first two separators divide the line; a further one belongs to the message.
        QTest::newRow("separator in the subject") << QString("stash@{2}" + us + id + "On main: a" + us + "b") << 2 << "main";
        QTest::newRow("no separator") << QString("stash@{1} autostash") << -1 << "";
        // With a single separator the line has two fields, so the commit can't be told from the
        // subject and the line is dropped.
        QTest::newRow("no commit") << QString("stash@{1}" + us + "autostash") << -1 << "";
        QTest::newRow("no number") << QString("stash@{}" + us + id + "x") << -1 << "";
        QTest::newRow("no braces") << QString("stash" + us + id + "x") << -1 << "";
    }
    void stashLines()
    {
        QFETCH(QString, line);
        QFETCH(int, index);
        QFETCH(QString, branch);
        const auto entries = GitParsers::parseStashList(line + "\n");
        if (index < 0) {
            QVERIFY(entries.isEmpty());
            return;
        }
        QCOMPARE(entries.size(), 1);
        QCOMPARE(entries.at(0).index, index);
        QCOMPARE(entries.at(0).branch, branch);
        QCOMPARE(entries.at(0).commit, QStringLiteral("c0ffee"));
        // section() from field 2 on returns the rest of the line with any separators in it, so the
        // row above expects "On main: a", the separator and "b".
        QCOMPARE(entries.at(0).message, line.section(QChar(0x1F), 2));
    }

    void blameFromRealGitUsesTheHeaderCache()
    {
        TempTree tree;
        GitRepo repo(tree.path("repo"));
        repo.write("f.txt", "one\ntwo\nthree\nfour\n");
        const QString first = repo.commitAll("first", "Alice", "2024-03-01T10:00:00Z");
        repo.write("f.txt", "one\nTWO\nthree\nfour\n");
        const QString second = repo.commitAll("second", "Bob", "2024-03-05T10:00:00Z");

        const QString output = QString::fromUtf8(repo.git({"blame", "--porcelain", "--", repo.filePath("f.txt")}));
        QCOMPARE(output.count("\nauthor Alice\n"), 1); // the headers come only once
        const QList<BlameLine> lines = GitParsers::parseBlamePorcelain(output);
        QCOMPARE(lines.size(), 4);
        const QStringList contents = {"one", "TWO", "three", "four"};
        for (int i = 0; i < 4; ++i) {
            const BlameLine &line = lines.at(i);
            QCOMPARE(line.line, i + 1);
            QCOMPARE(line.content, contents.at(i));
            const bool changed = i == 1;
            QCOMPARE(line.sha, changed ? second : first);
            QCOMPARE(line.author, changed ? QStringLiteral("Bob") : QStringLiteral("Alice"));
            QCOMPARE(line.date, QDateTime::fromString(changed ? "2024-03-05T10:00:00Z" : "2024-03-01T10:00:00Z", Qt::ISODate));
        }
    }

    void blameOddLines()
    {
        QVERIFY(GitParsers::isBlameChunkHeader(QString(40, 'a') + " 1 2 3"));
        // Forty hex digits in either case and at least two numbers make a header. The third
        // number, the size of the group, is printed only on a group's first line.
        QVERIFY(GitParsers::isBlameChunkHeader(QString(40, 'F') + " 1 2"));
        QVERIFY(!GitParsers::isBlameChunkHeader(QString(39, 'a') + " 1 2"));
        QVERIFY(!GitParsers::isBlameChunkHeader(QString(40, 'g') + " 1 2"));
        QVERIFY(!GitParsers::isBlameChunkHeader(QString(40, 'a') + " 1"));
        // The line begins with 'a', a hex digit, so looking at the first character alone would not
        // do.
        QVERIFY(!GitParsers::isBlameChunkHeader("author Jane Doe"));

        // A content line before any chunk header; then a header line starting with a hex letter.
        const QString sha(40, 'b');
        // The two numbers after the hash are the line in the old commit, 1, and the line in the
        // present file, 7; the entry must take the second.
        const auto lines = GitParsers::parseBlamePorcelain("\tstray\n" + sha + " 1 7 1\nauthor Jane Doe\n\tkept\n");
        QCOMPARE(lines.size(), 2);
        QCOMPARE(lines.at(0).sha, QString());
        QCOMPARE(lines.at(0).author, QString());
        QCOMPARE(lines.at(0).line, 0);
        QCOMPARE(lines.at(0).date, epoch());
        QCOMPARE(lines.at(1).line, 7);
        QCOMPARE(lines.at(1).author, QStringLiteral("Jane Doe"));
    }
};

PELK_TEST_CLASS(GitParsersTest)
#include "GitParsersTest.moc"
