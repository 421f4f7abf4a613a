/*
 * Tests how JSON is turned into bytes and how a store's file is loaded, saved and set aside. The
 * first tests pin the exact output for layouts, key order, strings, numbers, dates and UUIDs,
 * since later ones compare files on disk with the same serializer or with literal bytes. The file
 * tests then follow a store from load to save: a file that cannot be used is moved to a name
 * ending in .bad, and the new contents take its place. The last test covers the partial files that
 * an interrupted write leaves in a folder.
 */
#include "TempTree.h"
#include "TestRegistry.h"

#include "Platform/FileSystemError.h"
#include "Platform/JsonFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>
#include <QTest>
#include <QUuid>

#include <atomic>
#include <cmath>
#include <fcntl.h>
#include <limits>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using namespace Pelk;

namespace {

// Holds the cases a layout has to get right: an empty object, an empty array, nesting, a null, a
// boolean and a string with a slash. Keys go in as d, b, c, a and must come out as a, b, c, d.
QJsonObject sample()
{
    QJsonObject inner;
    inner.insert(QStringLiteral("z"), QJsonValue::Null);
    inner.insert(QStringLiteral("a"), true);
    QJsonObject root;
    root.insert(QStringLiteral("d"), QStringLiteral("x/y"));
    root.insert(QStringLiteral("b"), QJsonArray{1, 2, inner});
    root.insert(QStringLiteral("c"), QJsonArray());
    root.insert(QStringLiteral("a"), QJsonObject());
    return root;
}

// Lists hidden entries too, so a partial file whose name starts with a dot would show up, and
// system entries, which take in pipes and broken links. The name order lets callers compare with a
// fixed list.
QStringList namesIn(const QString &folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

} // namespace

// Qt Test calls a slot ending in _data first, then its partner once per row; QFETCH finds a column
// by its name and type, so both must change together. Slots that touch the disk make a tree of
// their own for each row, so no row sees what another left.
class JsonFileTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void layouts()
    {
        // Without options the output is the pretty one: two spaces per level, a space on both
        // sides of the colon, empty containers closed on the same line and no newline at the end.
        QCOMPARE(JsonFile::serialize(sample()),
                 QByteArray("{\n"
                            "  \"a\" : {},\n"
                            "  \"b\" : [\n"
                            "    1,\n"
                            "    2,\n"
                            "    {\n"
                            "      \"a\" : true,\n"
                            "      \"z\" : null\n"
                            "    }\n"
                            "  ],\n"
                            "  \"c\" : [],\n"
                            "  \"d\" : \"x/y\"\n"
                            "}"));
        QCOMPARE(JsonFile::serialize(sample(), {.pretty = false}),
                 QByteArray(R"({"a":{},"b":[1,2,{"a":true,"z":null}],"c":[],"d":"x/y"})"));
        QCOMPARE(JsonFile::serialize(sample(), {.pretty = false, .escapeSlashes = true}),
                 QByteArray(R"({"a":{},"b":[1,2,{"a":true,"z":null}],"c":[],"d":"x\/y"})"));
        QCOMPARE(JsonFile::serialize(QJsonArray()), QByteArray("[]"));
        // A bare string may be the whole output, and escaping slashes does not depend on turning
        // the pretty layout off.
        QCOMPARE(JsonFile::serialize(QJsonValue(QStringLiteral("a/b")), {.escapeSlashes = true}), QByteArray(R"("a\/b")"));
    }

    void keysSortByTheirBytes()
    {
        QJsonObject object;
        // The order is that of the UTF-8 bytes, not of numbers or of a language: "10" comes before
        // "9" because 0x31 is less than 0x39, "B" (0x42) before "_" (0x5F) before "a" (0x61), and
        // "é" last because it starts with 0xC3. A key that begins another comes first, so "a"
        // precedes "a.b".
        for (const char *key : {"b", "B", "a", "_", "é", "z", "10", "9", "a.b", "a_b"})
            object.insert(QString::fromUtf8(key), 0);
        QCOMPARE(JsonFile::serialize(object, {.pretty = false}),
                 QByteArray(R"({"10":0,"9":0,"B":0,"_":0,"a":0,"a.b":0,"a_b":0,"b":0,"z":0,"é":0})"));
    }

    void strings()
    {
        const QString text = QStringLiteral("q\"b\\n\nr\rt\tb\bf\f") + QChar(1) + QChar(0x1f) + QChar(0x7f)
            + QStringLiteral("é✓") + QString::fromUtf8("\xF0\x9F\x98\x80");
        QCOMPARE(JsonFile::serialize(QJsonArray{text}, {.pretty = false}),
                 QByteArray("[\"q\\\"b\\\\n\\nr\\rt\\tb\\bf\\f\\u0001\\u001f\x7f") + QByteArray("é✓\xF0\x9F\x98\x80\"]"));
        // Everything written reads back unchanged.
        const QJsonDocument back = QJsonDocument::fromJson(JsonFile::serialize(QJsonArray{text}, {.escapeSlashes = true}));
        QCOMPARE(back.array().at(0).toString(), text);
    }

    // A lone half of a surrogate pair has no UTF-8 form; it goes out as its \u escape and comes
    // back as the same code unit, wherever a store keeps free text: a value (a name, a comment,
    // a search text), an object key, an array item (a list of tags).
    void loneSurrogatesComeBack_data()
    {
        QTest::addColumn<QJsonValue>("value");
        QTest::addColumn<QByteArray>("written");
        const QString highAlone = QStringLiteral("a") + QChar(0xD83D) + QStringLiteral("b");
        const QString strayByte = QStringLiteral("caf") + QChar(0xDCE9); // a file name's byte 0xE9
        // Both halves of a pair are here, but low before high, so neither may be joined with the
        // other and two escapes are expected.
        const QString reversed = QString(QChar(0xDE00)) + QChar(0xD83D);
        // The units are DC80, D83D, DE00, D800. Only the middle two form a pair and become four
        // UTF-8 bytes; the first is a low half with no high half before it, the last a high half
        // with nothing after it. A writer that paired units by position instead of by kind would
        // fail here.
        const QString pairBetween = QString(QChar(0xDC80)) + QString::fromUtf8("\xF0\x9F\x98\x80") + QChar(0xD800);
        QTest::newRow("lone high half in a value") << QJsonValue(QJsonObject{{"name", highAlone}})
                                                   << QByteArray(R"({"name":"a\ud83db"})");
        QTest::newRow("stray file-name byte in a value") << QJsonValue(QJsonObject{{"comment", strayByte}})
                                                         << QByteArray(R"({"comment":"caf\udce9"})");
        QTest::newRow("halves in the wrong order") << QJsonValue(QJsonObject{{"text", reversed}})
                                                   << QByteArray(R"({"text":"\ude00\ud83d"})");
        QTest::newRow("a whole pair between lone halves")
            << QJsonValue(QJsonObject{{"text", pairBetween}}) << QByteArray("{\"text\":\"\\udc80\xF0\x9F\x98\x80\\ud800\"}");
        QTest::newRow("object key") << QJsonValue(QJsonObject{{strayByte, 1}}) << QByteArray(R"({"caf\udce9":1})");
        QTest::newRow("array item") << QJsonValue(QJsonObject{{"tags", QJsonArray{QStringLiteral("red"), highAlone}}})
                                    << QByteArray(R"({"tags":["red","a\ud83db"]})");
    }

    void loneSurrogatesComeBack()
    {
        QFETCH(QJsonValue, value);
        QFETCH(QByteArray, written);
        // The bytes are checked first, because a round trip alone would also pass if writer and
        // reader shared the same mistake.
        QCOMPARE(JsonFile::serialize(value, {.pretty = false}), written);
        PelkTest::TempTree tree;
        for (const JsonWriteOptions &options : {JsonWriteOptions{}, JsonWriteOptions{.pretty = false, .escapeSlashes = true}}) {
            JsonStoreFile store(tree.path(QStringLiteral("store.json")));
            store.save(value, options);
            // A second store object does the loading, so the result comes from the file and not
            // from anything the saving object holds.
            const auto document = JsonStoreFile(store.path()).load();
            QVERIFY(document.has_value());
            QCOMPARE(document->object(), value.toObject());
        }
    }

    void numbers_data()
    {
        QTest::addColumn<QJsonValue>("value");
        QTest::addColumn<QByteArray>("expected");
        // A double with an integral value is written without a fraction, as long as it fits a
        // 64-bit integer; see the rows from 1e20 on for what lies beyond.
        QTest::newRow("integral double") << QJsonValue(3.0) << QByteArray("3");
        QTest::newRow("negative int") << QJsonValue(-2) << QByteArray("-2");
        QTest::newRow("zero") << QJsonValue(0.0) << QByteArray("0");
        // This is 2^53 + 1, the first positive integer a double cannot hold. Writing it by way of
        // a double would give 9007199254740992.
        QTest::newRow("big int64") << QJsonValue(qint64(9007199254740993LL)) << QByteArray("9007199254740993");
        QTest::newRow("min int64") << QJsonValue(std::numeric_limits<qint64>::min()) << QByteArray("-9223372036854775808");
        QTest::newRow("tenth") << QJsonValue(0.1) << QByteArray("0.1");
        // Sixteen digits are enough to read back the same double, and no more are written; 0.1
        // likewise stays "0.1" and does not become a long tail of digits.
        QTest::newRow("third") << QJsonValue(1.0 / 3) << QByteArray("0.3333333333333333");
        QTest::newRow("half negative") << QJsonValue(-0.5) << QByteArray("-0.5");
        QTest::newRow("fraction") << QJsonValue(123456.789) << QByteArray("123456.789");
        // Together with the rows below, this marks where the notation changes: 0.0001 is still
        // written as a decimal, 0.00001 goes out as 1e-05, with at least two digits in the
        // exponent.
        QTest::newRow("small decimal") << QJsonValue(0.0001) << QByteArray("0.0001");
        QTest::newRow("smaller") << QJsonValue(0.00125) << QByteArray("0.00125");
        QTest::newRow("tiny") << QJsonValue(0.00001) << QByteArray("1e-05");
        QTest::newRow("tiny digits") << QJsonValue(1.5e-7) << QByteArray("1.5e-07");
        QTest::newRow("denormal") << QJsonValue(5e-324) << QByteArray("5e-324");
        // Integral, but above the largest 64-bit integer (about 9.22e18), so it takes the exponent
        // form and not a run of digits.
        QTest::newRow("huge") << QJsonValue(1e20) << QByteArray("1e+20");
        QTest::newRow("beyond int64") << QJsonValue(1.5e20) << QByteArray("1.5e+20");
        QTest::newRow("max") << QJsonValue(1.7976931348623157e308) << QByteArray("1.7976931348623157e+308");
        QTest::newRow("reference date") << QJsonValue(726842096.123) << QByteArray("726842096.123");
        // JSON has no form for NaN, so null stands in for it.
        QTest::newRow("not finite") << QJsonValue(std::nan("")) << QByteArray("null");
    }

    void numbers()
    {
        QFETCH(QJsonValue, value);
        QFETCH(QByteArray, expected);
        QCOMPARE(JsonFile::serialize(value), expected);
        // A null would read back as 0, so that row has no round trip. For the others the text
        // comparison above is the strict one: QCOMPARE lets two doubles differ by a tiny relative
        // amount.
        if (expected != "null")
            QCOMPARE(QJsonDocument::fromJson("[" + expected + "]").array().at(0).toDouble(), value.toDouble());
    }

    void referenceDatesAndUuids()
    {
        // Reference seconds count from the start of 2001 in UTC, with fractions for milliseconds.
        // The Unix epoch lies 11323 days earlier, and 11323 * 86400 = 978307200, hence the
        // negative value below.
        const QDateTime reference(QDate(2001, 1, 1), QTime(0, 0), Qt::UTC);
        QCOMPARE(JsonFile::toReferenceSeconds(reference), 0.0);
        QCOMPARE(JsonFile::toReferenceSeconds(reference.addMSecs(1500)), 1.5);
        QCOMPARE(JsonFile::toReferenceSeconds(QDateTime::fromSecsSinceEpoch(0, Qt::UTC)), -978307200.0);
        QCOMPARE(JsonFile::fromReferenceSeconds(1.5), reference.addMSecs(1500));
        QCOMPARE(JsonFile::fromReferenceSeconds(-978307200.0).toSecsSinceEpoch(), 0);
        // A date in local time must come back as the same instant whatever zone the test runs in.
        // In most US zones the clocks jump forward less than a second after this time. The quarter
        // second is exact in binary, so it survives the trip through a double.
        const QDateTime local(QDate(2024, 3, 10), QTime(1, 59, 59, 250)); // local time zone of the run
        QCOMPARE(JsonFile::fromReferenceSeconds(JsonFile::toReferenceSeconds(local)), local);
        QCOMPARE(JsonFile::uuidText(QUuid(QStringLiteral("{6ba7b810-9dad-11d1-80b4-00c04fd430c8}"))),
                 QStringLiteral("6BA7B810-9DAD-11D1-80B4-00C04FD430C8"));
    }

    void writeIsAtomicAndLeavesNothingBehind()
    {
        PelkTest::TempTree tree;
        const QString path = tree.makeFile(QStringLiteral("store.json"), "old");
        ::chmod(QFile::encodeName(path).constData(), 0600);
        JsonFile::write(path, sample(), {.pretty = false});
        QCOMPARE(tree.read(QStringLiteral("store.json")), JsonFile::serialize(sample(), {.pretty = false}));
        // Qt reports the owner's rights twice, as Owner (0x7000) and as User (0x0700). The mask
        // drops the first and keeps user, group and other, so equality also shows that the new
        // file gave group and others no rights.
        QCOMPARE(QFileInfo(path).permissions() & 0x0777, QFileDevice::ReadUser | QFileDevice::WriteUser);
        QCOMPARE(namesIn(tree.root()), QStringList{QStringLiteral("store.json")});

        try {
            JsonFile::write(tree.path(QStringLiteral("missing/store.json")), sample());
            QFAIL("wrote into a missing folder");
        } catch (const FileSystemError &error) {
            // The error must name the file the caller asked for, not a temporary name used on the
            // way.
            QCOMPARE(error.code(), ENOENT);
            QCOMPARE(error.path(), tree.path(QStringLiteral("missing/store.json")));
        }
        QCOMPARE(namesIn(tree.root()), QStringList{QStringLiteral("store.json")});
    }

    void readersAcceptEveryLayout_data()
    {
        QTest::addColumn<QByteArray>("contents");
        QTest::newRow("pretty") << JsonFile::serialize(sample());
        QTest::newRow("compact") << JsonFile::serialize(sample(), {.pretty = false});
        QTest::newRow("escaped slashes") << JsonFile::serialize(sample(), {.escapeSlashes = true});
        // Qt's own indented layout differs from the one written here in its indent and around the
        // colon, so loading must not depend on the writer's spacing.
        QTest::newRow("foreign layout") << QJsonDocument(sample()).toJson(QJsonDocument::Indented);
    }

    void readersAcceptEveryLayout()
    {
        QFETCH(QByteArray, contents);
        PelkTest::TempTree tree;
        JsonStoreFile store(tree.makeFile(QStringLiteral("s.json"), contents));
        const auto document = store.load();
        QVERIFY(document.has_value());
        QCOMPARE(store.state(), JsonStoreFile::State::Loaded);
        QCOMPARE(document->object(), sample());
    }

    void unreadableFileIsKeptAside_data()
    {
        QTest::addColumn<QByteArray>("contents");
        QTest::addColumn<bool>("loadFirst");
        QTest::newRow("garbage") << QByteArray("{\"a\": 1,,") << true;
        // A file that exists but holds nothing counts as unreadable, not as missing, so it too is
        // set aside on save.
        QTest::newRow("empty") << QByteArray() << true;
        // The length is given because the first byte is zero; without it the array would end up
        // empty and repeat the row above.
        QTest::newRow("binary") << QByteArray("\x00\xff\xfe", 3) << true;
        // Here save is the first call, so it has to find out by itself that the file in its way is
        // not usable JSON.
        QTest::newRow("saved without loading") << QByteArray("nope") << false;
    }

    void unreadableFileIsKeptAside()
    {
        QFETCH(QByteArray, contents);
        QFETCH(bool, loadFirst);
        PelkTest::TempTree tree;
        JsonStoreFile store(tree.makeFile(QStringLiteral("s.json"), contents));
        if (loadFirst) {
            QVERIFY(!store.load().has_value());
            QCOMPARE(store.state(), JsonStoreFile::State::Unreadable);
            QVERIFY(!tree.exists(QStringLiteral("s.json.bad"))); // nothing moves until a save
        }
        store.save(QJsonObject{{QStringLiteral("a"), 1}});
        QCOMPARE(tree.read(QStringLiteral("s.json.bad")), contents);
        QCOMPARE(tree.read(QStringLiteral("s.json")), QByteArray("{\n  \"a\" : 1\n}"));
        // Once written, the file is the store's own: later saves simply replace it.
        store.save(QJsonObject{{QStringLiteral("a"), 2}});
        // Only two names: the second save replaced s.json without setting it aside, or there would
        // also be an s.json.bad.2.
        QCOMPARE(namesIn(tree.root()), (QStringList{QStringLiteral("s.json"), QStringLiteral("s.json.bad")}));
    }

    void takenBadNamesAreNeverReplaced()
    {
        PelkTest::TempTree tree;
        tree.makeFile(QStringLiteral("s.json.bad"), "first");
        tree.makeFile(QStringLiteral("s.json.bad.2"), "second");
        tree.makeFile(QStringLiteral("s.json"), "third");
        // The names .bad and .bad.2 are taken, so the unreadable "third" has to go to the next
        // free number, .bad.3.
        JsonStoreFile store(tree.path(QStringLiteral("s.json")));
        store.save(QJsonArray());
        QCOMPARE(tree.read(QStringLiteral("s.json.bad")), QByteArray("first"));
        QCOMPARE(tree.read(QStringLiteral("s.json.bad.2")), QByteArray("second"));
        QCOMPARE(tree.read(QStringLiteral("s.json.bad.3")), QByteArray("third"));
        QCOMPARE(tree.read(QStringLiteral("s.json")), QByteArray("[]"));
    }

    void missingOrUnusableFiles()
    {
        PelkTest::TempTree tree;
        JsonStoreFile missing(tree.path(QStringLiteral("m.json")));
        QVERIFY(!missing.load().has_value());
        QCOMPARE(missing.state(), JsonStoreFile::State::Missing);
        // With no file there before, a save has nothing to set aside, so no .bad name may appear.
        missing.save(QJsonObject());
        QCOMPARE(namesIn(tree.root()), QStringList{QStringLiteral("m.json")});

        // Valid JSON of the wrong shape is the store's call: it marks it and the file is kept.
        JsonStoreFile wrong(tree.makeFile(QStringLiteral("w.json"), "[1]"));
        QVERIFY(wrong.load().has_value());
        wrong.markUnusable();
        wrong.save(QJsonObject());
        QCOMPARE(tree.read(QStringLiteral("w.json.bad")), QByteArray("[1]"));
    }

    // A pipe, a folder or a device in place of a store's file: found unreadable without
    // blocking (a pipe with no writer would hang the open, a device never end), kept aside.
    void specialFilesAreUnreadableWithoutBlocking_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("pipe") << QStringLiteral("pipe");
        QTest::newRow("link to a pipe") << QStringLiteral("link");
        QTest::newRow("folder") << QStringLiteral("folder");
        QTest::newRow("link to /dev/zero") << QStringLiteral("zero");
    }
    void specialFilesAreUnreadableWithoutBlocking()
    {
        QFETCH(QString, kind);
        PelkTest::TempTree tree;
        const QString path = tree.path(QStringLiteral("s.json"));
        const QString fifo = tree.path(QStringLiteral("fifo"));
        QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
        if (kind == QLatin1String("pipe"))
            QVERIFY(QFile::rename(fifo, path));
        else if (kind == QLatin1String("link"))
            tree.makeLink(QStringLiteral("s.json"), fifo);
        else if (kind == QLatin1String("folder"))
            tree.makeDir(QStringLiteral("s.json"));
        else
            tree.makeLink(QStringLiteral("s.json"), QStringLiteral("/dev/zero"));

        JsonStoreFile store(path);
        // Written by the loader thread and polled by this one, so it has to be atomic. The store
        // itself needs no lock: this thread touches it again only after the join.
        std::atomic_bool done{false};
        std::thread loader([&] {
            store.load();
            done = true;
        });
        // A loader stuck in open() is let go by a writer, so that the test can fail, not hang.
        const bool finished = QTest::qWaitFor([&] { return done.load(); }, 20000);
        if (!finished) {
            // With O_NONBLOCK, opening a pipe for writing fails at once if nobody is reading,
            // instead of waiting in turn. If the loader is waiting in open, this lets it through,
            // and closing right away gives it the end of the file.
            const int writer = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            if (writer >= 0)
                ::close(writer);
        }
        // The join must come before the checks: a failing check returns from the slot, and
        // destroying a thread that is still joinable ends the whole program.
        loader.join();
        QVERIFY2(finished, "loading blocked");
        QCOMPARE(store.state(), JsonStoreFile::State::Unreadable);
        store.save(QJsonObject{{QStringLiteral("a"), 1}});
        // Either form will do, since a link is moved as a link: exists() follows it to its target,
        // while isSymLink() looks at the link itself.
        QVERIFY(QFileInfo(path + QStringLiteral(".bad")).exists() || QFileInfo(path + QStringLiteral(".bad")).isSymLink());
        QCOMPARE(tree.read(QStringLiteral("s.json")), QByteArray("{\n  \"a\" : 1\n}"));
    }

    void fileThatCannotBeReadIsKeptAside()
    {
        PelkTest::TempTree tree;
        ::chmod(QFile::encodeName(tree.root()).constData(), 0755);
        // Renaming a file and making a new one need write permission on the folder, not on the
        // file. With the folder open to everyone, an unprivileged user can move away a file it may
        // not read.
        const QString folder = tree.makeDir(QStringLiteral("shared"));
        ::chmod(QFile::encodeName(folder).constData(), 0777);
        const QString path = tree.makeFile(QStringLiteral("shared/s.json"), "{\"secret\": true}");
        ::chmod(QFile::encodeName(path).constData(), 0000);

        // Root reads files whatever their mode, so under root the file would load and the test
        // would prove nothing. The number returned tells what failed: 1 when the load did not
        // report the file as unreadable, 2 when the save threw.
        const int status = PelkTest::runAsUnprivileged([path] {
            JsonStoreFile store(path);
            if (store.load().has_value() || store.state() != JsonStoreFile::State::Unreadable)
                return 1;
            try {
                store.save(QJsonObject{{QStringLiteral("fresh"), true}});
            } catch (const FileSystemError &) {
                return 2;
            }
            return 0;
        });
        QCOMPARE(status, 0);
        // Set aside as it was, unreadable to all; an ordinary user's test opens it to look.
        ::chmod(QFile::encodeName(tree.path(QStringLiteral("shared/s.json.bad"))).constData(), 0600);
        QCOMPARE(tree.read(QStringLiteral("shared/s.json.bad")), QByteArray("{\"secret\": true}"));
        QCOMPARE(tree.read(QStringLiteral("shared/s.json")), QByteArray("{\n  \"fresh\" : true\n}"));
    }

    // What a write killed halfway leaves in a store's folder is removed at the next start:
    // only this user's own regular files of the writer's name form, and only once no write of
    // another Pelk could still be making them.
    void stalePartialsOfTheStoresAreRemoved_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("ageSeconds");
        QTest::addColumn<bool>("removed");
        const QString partial = QStringLiteral(".pelk-partial-") + JsonFile::uuidText(QUuid::createUuid());
        // The only row where the file goes. Every row after it changes one thing, be it age,
        // owner, type or name, and that alone must be enough to keep the entry.
        QTest::newRow("left by a killed write") << "file" << partial << 3600 << true;
        QTest::newRow("a write going on now") << "file" << partial << 0 << false;
        QTest::newRow("another user's") << "foreign" << partial << 3600 << false;
        QTest::newRow("a link of that name") << "link" << partial << 3600 << false;
        QTest::newRow("a folder of that name") << "folder" << partial << 3600 << false;
        QTest::newRow("not a writer's name") << "file" << ".pelk-partial-notes" << 3600 << false;
        // The name has to match to its end: the right prefix and a valid UUID followed by anything
        // more is not a partial.
        QTest::newRow("a name that only begins so") << "file" << partial + QStringLiteral(".json") << 3600 << false;
        QTest::newRow("a store file") << "file" << "preferences.json" << 3600 << false;
    }
    void stalePartialsOfTheStoresAreRemoved()
    {
        QFETCH(QString, kind);
        QFETCH(QString, name);
        QFETCH(int, ageSeconds);
        QFETCH(bool, removed);
        if (kind == QLatin1String("foreign") && ::geteuid() != 0)
            QSKIP("giving a file to another user needs root");
        PelkTest::TempTree tree;
        const QString target = tree.makeFile(QStringLiteral("elsewhere/kept"), "target");
        QString path;
        if (kind == QLatin1String("link"))
            path = tree.makeLink(QStringLiteral("store/") + name, target);
        else if (kind == QLatin1String("folder"))
            path = tree.makeDir(QStringLiteral("store/") + name);
        else
            path = tree.makeFile(QStringLiteral("store/") + name, "{\"half\": ");
        // A neighbour that has to survive in every row. In the last row it is the very file under
        // test, so it must be written before the times are set below, or it would count as new.
        tree.makeFile(QStringLiteral("store/preferences.json"), "{}");
        const QByteArray encoded = QFile::encodeName(path);
        if (kind == QLatin1String("foreign"))
            QCOMPARE(::lchown(encoded.constData(), 65534, 65534), 0);
        const timespec then{::time(nullptr) - ageSeconds, 0};
        const timespec times[2]{then, then};
        // Sets the times of the link itself and not of its target, so the link row is refused for
        // its type and not for being too young.
        QCOMPARE(::utimensat(AT_FDCWD, encoded.constData(), times, AT_SYMLINK_NOFOLLOW), 0);

        QCOMPARE(JsonFile::removeStalePartials(tree.path(QStringLiteral("store"))), removed ? 1 : 0);
        struct stat info{};
        // lstat also looks at the link itself; the target is checked separately below, as a
        // removal that followed the link would take it instead.
        QCOMPARE(::lstat(encoded.constData(), &info) != 0, removed);
        QCOMPARE(tree.read(QStringLiteral("elsewhere/kept")), QByteArray("target"));
        QVERIFY(tree.exists(QStringLiteral("store/preferences.json")));
    }
};

PELK_TEST_CLASS(JsonFileTest)
#include "JsonFileTest.moc"
