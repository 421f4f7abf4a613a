/*
 * Checks the JSON-lines history of shell commands at two levels: the file and the in-memory lists
 * built from it. The file cases write through append or build text with encode, then read it back
 * with readTail, so encoding, decoding and tail limits are tested together. The remaining cases
 * need no file: they pass hand-made lists, ordered oldest first, to the recall, scoring and search
 * functions. Times are passed in as arguments rather than taken from the clock, so the expected
 * scores are the same on every run.
 */
#include "TestRegistry.h"
#include "TempTree.h"

#include "Models/Terminal/ShellHistory.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

#include <cmath>

#include <sys/stat.h>
#include <unistd.h>

using namespace Pelk;

namespace {

// Seconds since the epoch, the unit of a record's ts; ages in the cases below are subtracted from
// this fixed value.
constexpr double kNow = 1'700'000'000;
constexpr double kDay = 86400;

// Gives each command a time one second after the one before, starting at kNow - 1000, so list
// order and time order agree: {"a", "b"} get kNow - 1000 and kNow - 999.
std::vector<HistoryRecord> records(const QStringList &commands, const QString &cwd = QStringLiteral("/w"))
{
    std::vector<HistoryRecord> list;
    double ts = kNow - 1000;
    for (const QString &command : commands)
        list.push_back({command, cwd, ts++});
    return list;
}

// Adds no separator, because encode already ends each record with its line feed.
QByteArray lines(const std::vector<HistoryRecord> &list)
{
    QByteArray text;
    for (const HistoryRecord &record : list)
        text += ShellHistory::encode(record);
    return text;
}

} // namespace

class ShellHistoryTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // One compact object per line with exactly the three keys, in a file only its owner reads.
    void appendsCompactLinesToAPrivateFile()
    {
        PelkTest::TempTree tree;
        const QString path = tree.path(QStringLiteral("shell_history.jsonl"));
        QVERIFY(ShellHistory::append(path, {QStringLiteral("echo \"hi\" /tmp"), QStringLiteral("/home/é"), 1700000000.25}));
        QVERIFY(ShellHistory::append(path, {QStringLiteral("ls"), QStringLiteral("/"), 1700000001}));
        struct stat st {};
        // The name goes through QFile::encodeName so that stat looks for the same bytes on disk
        // that Qt uses for this path.
        QCOMPARE(::stat(QFile::encodeName(path).constData(), &st), 0);
        // The mask keeps the set-id and sticky bits as well as the nine permission bits, so any
        // extra bit fails the comparison.
        QCOMPARE(st.st_mode & 07777, mode_t(0600));
        const QList<QByteArray> written = PelkTest::readFile(path).split('\n');
        // Two records, each ended by a line feed, split into three parts with the last one empty;
        // a missing final line feed would give two.
        QCOMPARE(written.size(), 3);
        QVERIFY(written.at(2).isEmpty());
        // Pins the exact bytes: quotes are escaped, slashes are not, é stays as its two UTF-8
        // bytes, and the fraction of the time survives.
        const QByteArray first = "{\"cmd\":\"echo \\\"hi\\\" /tmp\",\"cwd\":\"/home/\xc3\xa9\",\"ts\":1700000000.25}";
        QCOMPARE(written.at(0), first);
        // Parsed instead of compared as text, so the case does not depend on how a whole-number
        // time is spelled.
        const QJsonObject second = QJsonDocument::fromJson(written.at(1)).object();
        QCOMPARE(second.keys(), (QStringList{"cmd", "cwd", "ts"}));
        QCOMPARE(second.value("ts").toDouble(), 1700000001.0);
        QCOMPARE(ShellHistory::readTail(path, 10).records.size(), std::size_t(2));
    }

    // Only what does not decode is lost: a line that is not UTF-8, not an object, or lacks a
    // key or has one of another type.
    void aBadLineLosesOnlyItself()
    {
        PelkTest::TempTree tree;
        QByteArray text = ShellHistory::encode({"one", "/a", 1});
        // 0xE9 opens a three-byte UTF-8 sequence, and the space after it cannot continue one, so
        // the line is invalid.
        text += "caf\xe9 is not UTF-8\n";
        text += "[1,2]\n\n";
        text += "{\"cmd\":\"no ts\",\"cwd\":\"/\"}\n";
        text += "{\"cmd\":\"text ts\",\"cwd\":\"/\",\"ts\":\"5\"}\n";
        // An unknown key does not make a line bad: this record is kept and its "exit" is ignored.
        text += "{\"cmd\":\"extra keys\",\"cwd\":\"/\",\"ts\":2,\"exit\":0}\n";
        text += ShellHistory::encode({"two", "/b", 3});
        const QString path = tree.makeFile(QStringLiteral("h.jsonl"), text);
        const ShellHistory::Tail tail = ShellHistory::readTail(path, 100);
        QCOMPARE(tail.records, (std::vector<HistoryRecord>{{"one", "/a", 1}, {"extra keys", "/", 2}, {"two", "/b", 3}}));
    }

    void readsOnlyTheTail()
    {
        PelkTest::TempTree tree;
        QStringList commands;
        for (int i = 0; i < 20000; ++i)
            commands << QStringLiteral("command %1").arg(i);
        const QString path = tree.makeFile(QStringLiteral("h.jsonl"), lines(records(commands)));
        // With 20000 lines numbered from 0, a first result of 15000 and a last of 19999 mean that
        // 5000 records come back, oldest first.
        const ShellHistory::Tail tail = ShellHistory::readTail(path, ShellHistory::searchLines);
        QCOMPARE(tail.records.size(), std::size_t(ShellHistory::searchLines));
        QCOMPARE(tail.records.front().cmd, QStringLiteral("command 15000"));
        QCOMPARE(tail.records.back().cmd, QStringLiteral("command 19999"));
        // The stamp returned with the records equals one taken afterwards, since nothing writes to
        // the file in between.
        QCOMPARE(tail.stamp, ShellHistory::stamp(path));
    }

    // A link, FIFO or folder in the file's place is neither read nor written (and opening the
    // FIFO does not hang).
    void leavesAnythingButARegularFileAlone_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("link") << "link";
        QTest::newRow("fifo") << "fifo";
        QTest::newRow("folder") << "folder";
    }

    void leavesAnythingButARegularFileAlone()
    {
        QFETCH(QString, kind);
        PelkTest::TempTree tree;
        // Serves as the link's target: following the link would yield one record on reading, or
        // change these bytes on appending, and the checks below would notice either.
        const QByteArray original = ShellHistory::encode({"secret", "/", 1});
        const QString target = tree.makeFile(QStringLiteral("elsewhere"), original);
        const QString path = tree.path(QStringLiteral("shell_history.jsonl"));
        if (kind == QLatin1String("link"))
            tree.makeLink(QStringLiteral("shell_history.jsonl"), target);
        else if (kind == QLatin1String("fifo"))
            QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        else
            tree.makeDir(QStringLiteral("shell_history.jsonl"));
        QVERIFY(!ShellHistory::append(path, {"ls", "/", 2}));
        QVERIFY(ShellHistory::readTail(path, 10).records.empty());
        QCOMPARE(PelkTest::readFile(target), original);
        struct stat st {};
        // lstat looks at the entry itself; stat would follow the link and report the regular file
        // behind it.
        QCOMPARE(::lstat(QFile::encodeName(path).constData(), &st), 0);
        QVERIFY(!S_ISREG(st.st_mode));
    }

    void remembers()
    {
        QStringList history;
        for (int i = 0; i < 3; ++i)
            ShellHistory::remember(history, QStringLiteral("ls"));
        // Only a repeat of the newest entry is dropped; the next check shows that "ls" is added
        // again once "pwd" stands between.
        QCOMPARE(history, QStringList{"ls"});
        ShellHistory::remember(history, QStringLiteral("pwd"));
        ShellHistory::remember(history, QStringLiteral("ls"));
        QCOMPARE(history, (QStringList{"ls", "pwd", "ls"}));

        history.clear();
        for (int i = 0; i < 501; ++i)
            ShellHistory::remember(history, QString::number(i));
        // The list holds 500 entries, so the 501st addition pushes out the oldest, "0", and leaves
        // "1" to "500".
        QCOMPARE(history.size(), 500);
        QCOMPARE(history.first(), QStringLiteral("1"));
        QCOMPARE(history.last(), QStringLiteral("500"));
    }

    void recallListKeepsFirstUses()
    {
        // Unlike remember, recallList drops repeats that are not adjacent too, and the command
        // keeps its earliest position.
        QCOMPARE(ShellHistory::recallList(records({"a", "b", "a", "c"})), (QStringList{"a", "b", "c"}));
        QStringList many;
        for (int i = 0; i < 600; ++i)
            many << QString::number(i);
        const QStringList recalled = ShellHistory::recallList(records(many));
        QCOMPARE(recalled.size(), 500);
        // The limit keeps the newest end: of 0 to 599, the entries 100 to 599 remain.
        QCOMPARE(recalled.first(), QStringLiteral("100"));
    }

    void recallsByPrefix_data()
    {
        QTest::addColumn<int>("steps");
        QTest::addColumn<QString>("prefix");
        QTest::addColumn<QString>("expected"); // empty: none
        // Steps count back from the newest entry, 0 being the newest, and count only entries that
        // start with the prefix: one step back with "gi" passes over "ls" to reach "git status".
        QTest::newRow("newest") << 0 << "" << "git log";
        QTest::newRow("whole history") << 2 << "" << "git status";
        QTest::newRow("prefix newest") << 0 << "gi" << "git log";
        QTest::newRow("prefix older") << 1 << "gi" << "git status";
        QTest::newRow("prefix exhausted") << 2 << "gi" << "";
        QTest::newRow("negative") << -1 << "" << "";
        QTest::newRow("case matters") << 0 << "Git" << "";
    }

    void recallsByPrefix()
    {
        QFETCH(int, steps);
        QFETCH(QString, prefix);
        QFETCH(QString, expected);
        const QStringList history{"git status", "ls", "git log"};
        const std::optional<QString> entry = ShellHistory::entry(history, steps, prefix);
        QCOMPARE(entry.value_or(QString()), expected);
        // value_or turns no entry into an empty string, so this second check is what tells "none"
        // from an entry that is empty.
        QCOMPARE(entry.has_value(), !expected.isEmpty());
    }

    void scores()
    {
        // Ten uses a month ago in another folder score about 4.09, below the 8.09 of a single use
        // an hour ago in the current folder: recency and folder can outweigh frequency.
        const double old = ShellHistory::score(10, kNow - 30 * kDay, QStringLiteral("/elsewhere"), kNow, QStringLiteral("/here"));
        const double recent = ShellHistory::score(1, kNow - 3600, QStringLiteral("/here"), kNow, QStringLiteral("/here"));
        QVERIFY(std::abs(old - 4.09) < 0.01);
        QVERIFY(std::abs(recent - 8.09) < 0.01);
        // Frequency reaches its cap of 6 at 42 uses.
        const double at41 = ShellHistory::score(41, 0, {}, 1e12, QStringLiteral("/x"));
        // A last use at time 0 seen from 1e12, in a folder that does not match, leaves frequency
        // as the only part that shows, so the cap can be compared with 6.0 directly.
        const double at42 = ShellHistory::score(42, 0, {}, 1e12, QStringLiteral("/x"));
        QVERIFY(at41 < 6);
        QCOMPARE(at42, 6.0);
        QCOMPARE(ShellHistory::score(500, 0, {}, 1e12, QStringLiteral("/x")), 6.0);
    }

    void ranksMatches()
    {
        std::vector<HistoryRecord> list;
        // Repeats the inputs of the older score above: ten uses, about 30 days old, elsewhere.
        for (int i = 0; i < 10; ++i)
            list.push_back({"make test", "/elsewhere", kNow - 30 * kDay + i});
        list.push_back({"MAKE install", "/here", kNow - 3600});
        // The newest record, in the current folder, but without the searched text: it must not win
        // on recency alone.
        list.push_back({"ls", "/here", kNow});
        // Both make commands match whatever their case, and the recent one here beats the ten old
        // ones; the result keeps the spelling of the record.
        QCOMPARE(ShellHistory::bestMatch(list, QStringLiteral("mAkE"), kNow, QStringLiteral("/here")),
                 std::optional<QString>("MAKE install"));
        // The text may stand anywhere in the command, not just at its start.
        QCOMPARE(ShellHistory::bestMatch(list, QStringLiteral("test"), kNow, QStringLiteral("/here")),
                 std::optional<QString>("make test"));
        QCOMPARE(ShellHistory::bestMatch(list, QStringLiteral("nothing"), kNow, QStringLiteral("/here")), std::nullopt);
        // An empty query finds nothing, although every command contains the empty string.
        QCOMPARE(ShellHistory::bestMatch(list, QString(), kNow, QStringLiteral("/here")), std::nullopt);
        // Here position alone decides: both echo lines match without regard to case, and the later
        // one in the list is returned.
        QCOMPARE(ShellHistory::newestContaining({"Echo a", "cat", "echo b"}, QStringLiteral("ECHO")),
                 std::optional<QString>("echo b"));
    }
};

// The .moc include after this line is needed because a class with Q_OBJECT is defined in a source
// file, not a header.
PELK_TEST_CLASS(ShellHistoryTest)
#include "ShellHistoryTest.moc"
