/*
 * Checks the UserDefaults settings store from both sides: through its typed getters and setters,
 * and through the JSON file it keeps in the config folder. A typical test sets values, calls
 * flush() and compares the bytes on disk, or writes the file by hand, calls reload() and reads the
 * values back. Slots that change settings each use a suite name of their own, because suite()
 * returns a shared object for a name and would carry values from one test into another. A file
 * prepared by hand has to be in place before its suite is first opened, or be followed by
 * reload().
 */
#include "TestRegistry.h"

#include "Platform/JsonFile.h"
#include "Platform/Paths.h"
#include "Platform/UserDefaults.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QSignalSpy>
#include <QTest>
#include <QThread>

#include <atomic>
#include <fcntl.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using namespace Pelk;

namespace {

// Yields a marker text when the file cannot be opened, so a failed comparison tells a missing file
// from an empty one.
QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// Replaces the whole content, so that a shorter text leaves no tail of the longer one before it.
void writeFile(const QString &path, const QByteArray &data)
{
    QFile file(path);
    file.open(QIODevice::WriteOnly | QIODevice::Truncate);
    file.write(data);
}

// The bound past which a store's file is not read (JsonStoreFile).
constexpr qint64 storeBound = 8 * 1024 * 1024;

// Valid settings of exactly `size` bytes: a pane count and a long filler text.
QByteArray settingsOfSize(qint64 size)
{
    // The filler takes up what head and tail leave over. At the bound that is 8388608 - 28 - 2 =
    // 8388578 letters, so size must be at least 30.
    const QByteArray head = "{\"paneCount\": 2, \"filler\": \"";
    const QByteArray tail = "\"}";
    return head + QByteArray(size - head.size() - tail.size(), 'x') + tail;
}

} // namespace

// Qt Test runs the private slots in the order of declaration. A slot whose name ends in _data
// fills a table for the slot it is named after, which then runs once per row.
class UserDefaultsTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void suitesLiveInTheConfigFolder()
    {
        const QString folder = Paths::configDir();
        QCOMPARE(UserDefaults::standard().filePath(), folder + QStringLiteral("/com.morvid.pelk.json"));
        QCOMPARE(UserDefaults::suite(QStringLiteral("com.morvid.pelk.shortcuts")).filePath(),
                 folder + QStringLiteral("/com.morvid.pelk.shortcuts.json"));
        // Compares addresses, not contents: the standard store and the suite of that name must be
        // one object, or each would hold its own copy of the same settings.
        QCOMPARE(&UserDefaults::suite(QStringLiteral("com.morvid.pelk")), &UserDefaults::standard());
        // The slash turns into an underscore and the name gains a leading one, so a suite name
        // cannot climb out of the config folder.
        QCOMPARE(UserDefaults::suite(QStringLiteral("../escape")).filePath(), folder + QStringLiteral("/_.._escape.json"));
    }

    void roundTripThroughTheFile()
    {
        UserDefaults &defaults = UserDefaults::suite(QStringLiteral("test.roundtrip"));
        defaults.setInt(QStringLiteral("paneCount"), 2);
        defaults.setBool(QStringLiteral("showHidden"), true);
        defaults.setString(QStringLiteral("fileList.sortKey"), QStringLiteral("name/ü"));
        defaults.setDouble(QStringLiteral("sidebar.width"), 212.5);
        defaults.setStringList(QStringLiteral("recent"), {QStringLiteral("/a"), QStringLiteral("/b")});
        defaults.flush();
        // The comparison is exact to the byte: keys come sorted rather than in the order they were
        // set, the slash is not escaped, the ü stays as it is and no newline ends the file.
        QCOMPARE(readFile(defaults.filePath()),
                 QByteArray("{\n"
                            "  \"fileList.sortKey\" : \"name/ü\",\n"
                            "  \"paneCount\" : 2,\n"
                            "  \"recent\" : [\n"
                            "    \"/a\",\n"
                            "    \"/b\"\n"
                            "  ],\n"
                            "  \"showHidden\" : true,\n"
                            "  \"sidebar.width\" : 212.5\n"
                            "}"));
        // Hidden files are listed as well, so a temporary or backup file left behind by the save
        // would show up here.
        QCOMPARE(QDir(Paths::configDir()).entryList(QDir::Files | QDir::Hidden).filter(QStringLiteral("roundtrip")),
                 QStringList{QStringLiteral("test.roundtrip.json")});

        // What another process would read back.
        writeFile(defaults.filePath(), R"({"paneCount":3,"recent":["\/c"],"showHidden":false})");
        defaults.reload();
        // The file now holds other values than memory did, so each result below shows that
        // reload() took the file's content. The default passed for showHidden is true, which means
        // the false can come from the file alone.
        QCOMPARE(defaults.intValue(QStringLiteral("paneCount")), 3);
        QCOMPARE(defaults.boolValue(QStringLiteral("showHidden"), true), false);
        QCOMPARE(defaults.stringListValue(QStringLiteral("recent")), QStringList{QStringLiteral("/c")});
        // The hand-written file lacks this key, and reload() must drop it: the file replaces what
        // is in memory and is not merged into it.
        QVERIFY(!defaults.contains(QStringLiteral("sidebar.width")));
        QCOMPARE(defaults.doubleValue(QStringLiteral("sidebar.width"), 180), 180.0);
        // The extra parentheses keep the commas inside the braces from being taken as separators
        // between the macro's arguments.
        QCOMPARE(defaults.keys(), (QStringList{QStringLiteral("paneCount"), QStringLiteral("recent"), QStringLiteral("showHidden")}));
    }

    // A removed key is gone from the file too: after a restart it reads as the default, not
    // as the value it had before it was removed (a remove made only in memory would come back).
    void aRemovedKeyStaysRemovedAfterARestart()
    {
        UserDefaults &defaults = UserDefaults::suite(QStringLiteral("test.remove"));
        defaults.setString(QStringLiteral("recentPaths"), QStringLiteral("/srv/a,/srv/b"));
        defaults.setInt(QStringLiteral("kept"), 7);
        defaults.flush();
        // Proves that the key had reached the disk; without this, the check after the removal
        // would pass even if nothing had ever been saved.
        QVERIFY(readFile(defaults.filePath()).contains("recentPaths"));
        defaults.remove(QStringLiteral("recentPaths"));
        defaults.flush();
        QVERIFY2(!readFile(defaults.filePath()).contains("recentPaths"), readFile(defaults.filePath()).constData());
        // What the next run reads: the file alone.
        defaults.reload();
        QVERIFY(!defaults.contains(QStringLiteral("recentPaths")));
        QCOMPARE(defaults.stringValue(QStringLiteral("recentPaths"), QStringLiteral("default")), QStringLiteral("default"));
        QCOMPARE(defaults.intValue(QStringLiteral("kept")), 7);
    }

    void typedReads_data()
    {
        // Each row gives a stored JSON value and what the four typed getters must make of it. A
        // value that cannot be converted has to produce the caller's default, not zero or an empty
        // text.
        QTest::addColumn<QJsonValue>("stored");
        QTest::addColumn<bool>("asBool");
        QTest::addColumn<int>("asInt");
        QTest::addColumn<double>("asDouble");
        QTest::addColumn<QString>("asString");
        // Defaults used below: true, -1, -1.5, "default".
        QTest::newRow("absent") << QJsonValue(QJsonValue::Undefined) << true << -1 << -1.5 << QStringLiteral("default");
        QTest::newRow("null") << QJsonValue(QJsonValue::Null) << true << -1 << -1.5 << QStringLiteral("default");
        // A stored boolean converts to the numbers 0 and 0.0 but has no text form, so the string
        // getter falls back to its default.
        QTest::newRow("false") << QJsonValue(false) << false << 0 << 0.0 << QStringLiteral("default");
        // The fraction is cut off for the integer, 7.75 to 7, and not rounded up to 8.
        QTest::newRow("number") << QJsonValue(7.75) << true << 7 << 7.75 << QStringLiteral("7.75");
        QTest::newRow("zero") << QJsonValue(0) << false << 0 << 0.0 << QStringLiteral("0");
        QTest::newRow("numeric text") << QJsonValue(QStringLiteral("12")) << true << 12 << 12.0 << QStringLiteral("12");
        // The word NO counts as false, although it is no number and the numeric getters fall back
        // to their defaults.
        QTest::newRow("flag text") << QJsonValue(QStringLiteral("NO")) << false << -1 << -1.5 << QStringLiteral("NO");
        QTest::newRow("other text") << QJsonValue(QStringLiteral("abc")) << true << -1 << -1.5 << QStringLiteral("abc");
        // 1e12 lies past the int maximum of 2147483647, so the integer read gives the default -1
        // instead of a wrapped number. The text form is written out in full, without an exponent.
        QTest::newRow("too big") << QJsonValue(1e12) << true << -1 << 1e12 << QStringLiteral("1000000000000");
        QTest::newRow("array") << QJsonValue(QJsonArray{1}) << true << -1 << -1.5 << QStringLiteral("default");
    }

    void typedReads()
    {
        QFETCH(QJsonValue, stored);
        UserDefaults &defaults = UserDefaults::suite(QStringLiteral("test.typed"));
        // The rows share one suite and one key, so each row overwrites the value of the row
        // before. For the absent row, storing Undefined removes the key.
        defaults.setValue(QStringLiteral("k"), stored);
        QTEST(defaults.boolValue(QStringLiteral("k"), true), "asBool");
        QTEST(defaults.intValue(QStringLiteral("k"), -1), "asInt");
        QTEST(defaults.doubleValue(QStringLiteral("k"), -1.5), "asDouble");
        QTEST(defaults.stringValue(QStringLiteral("k"), QStringLiteral("default")), "asString");
        // No row holds a list of strings, so the default must come back each time: a plain text is
        // not wrapped into a list, and the array row fails because its element is a number.
        QCOMPARE(defaults.stringListValue(QStringLiteral("k"), {QStringLiteral("d")}), QStringList{QStringLiteral("d")});
    }

    void changesAreSignalledPerKey()
    {
        UserDefaults &defaults = UserDefaults::suite(QStringLiteral("test.signals"));
        QSignalSpy spy(&defaults, &UserDefaults::changed);
        int watched = 0;
        QObject context;
        defaults.observe(QStringLiteral("watched"), &context, [&] { ++watched; });

        defaults.setInt(QStringLiteral("watched"), 1);
        defaults.setInt(QStringLiteral("watched"), 1); // unchanged: silent
        defaults.setDouble(QStringLiteral("watched"), 1.0); // the same number
        defaults.setInt(QStringLiteral("other"), 5);
        defaults.remove(QStringLiteral("watched"));
        defaults.remove(QStringLiteral("watched")); // already absent
        defaults.setValue(QStringLiteral("other"), QJsonValue(QJsonValue::Undefined)); // same as remove
        // The four signals are the first setInt of watched, the setInt of other, and the first
        // removal of each key. The observer of watched sees two of them, the set and the removal.
        QCOMPARE(spy.size(), 4);
        QCOMPARE(spy.at(0).at(0).toString(), QStringLiteral("watched"));
        QCOMPARE(spy.at(1).at(0).toString(), QStringLiteral("other"));
        QCOMPARE(spy.at(2).at(0).toString(), QStringLiteral("watched"));
        QCOMPARE(spy.at(3).at(0).toString(), QStringLiteral("other"));
        QCOMPARE(watched, 2);

        // A change from a worker reaches an observer on its own thread.
        QThread *observedOn = nullptr;
        defaults.observe(QStringLiteral("fromWorker"), &context, [&] { observedOn = QThread::currentThread(); });
        QThread *worker = QThread::create([&] { defaults.setBool(QStringLiteral("fromWorker"), true); });
        worker->start();
        // Waiting here runs no event loop, so a call queued for this thread is delivered later,
        // while QTRY_COMPARE below processes events.
        QVERIFY(worker->wait(10000));
        delete worker;
        QTRY_COMPARE(observedOn, QThread::currentThread());

        // An external edit picked up by reload() is announced for the keys that differ.
        spy.clear();
        defaults.flush();
        // The value of fromWorker equals the one in memory and must stay silent; the added key is
        // the single difference.
        writeFile(defaults.filePath(), R"({"fromWorker":true,"new":1})");
        defaults.reload();
        QCOMPARE(spy.size(), 1);
        QCOMPARE(spy.at(0).at(0).toString(), QStringLiteral("new"));
    }

    void concurrentWritersLoseNothing()
    {
        UserDefaults &defaults = UserDefaults::suite(QStringLiteral("test.threads"));
        QList<QThread *> threads;
        for (int t = 0; t < 8; ++t) {
            // The loop variable t is captured by value because it changes while the threads run.
            // It is also part of the key, so no two threads write the same one.
            threads << QThread::create([&defaults, t] {
                for (int i = 0; i < 25; ++i)
                    defaults.setInt(QStringLiteral("t%1.%2").arg(t).arg(i), i);
            });
            threads.last()->start();
        }
        for (QThread *thread : threads) {
            QVERIFY(thread->wait(60000));
            delete thread;
        }
        // No flush() comes before this, so the reload must not throw away changes that are still
        // waiting to be saved. Eight threads with 25 keys each make the 200 expected, from t0.0 to
        // t7.24.
        defaults.reload();
        QCOMPARE(defaults.keys().size(), 200);
        QCOMPARE(defaults.intValue(QStringLiteral("t7.24")), 24);
    }

    void unreadableFileIsKeptAside()
    {
        const QString path = Paths::configDir() + QStringLiteral("/test.broken.json");
        // Written before the suite is first opened, since no reload() follows before the first
        // read.
        writeFile(path, "{\"paneCount\": 2,"); // cut short
        UserDefaults &defaults = UserDefaults::suite(QStringLiteral("test.broken"));
        // The default 1 is expected although the text shows a 2: nothing is salvaged from a file
        // that does not parse as a whole.
        QCOMPARE(defaults.intValue(QStringLiteral("paneCount"), 1), 1);
        QVERIFY(!QFile::exists(path + QStringLiteral(".bad"))); // reading alone moves nothing
        defaults.setInt(QStringLiteral("paneCount"), 3);
        defaults.flush();
        QCOMPARE(readFile(path + QStringLiteral(".bad")), QByteArray("{\"paneCount\": 2,"));
        QCOMPARE(readFile(path), QByteArray("{\n  \"paneCount\" : 3\n}"));

        // Valid JSON that is not an object is not the store's either.
        writeFile(path, "[\"x\"]");
        defaults.reload();
        // The 3 set earlier must be gone as well: a file that cannot be used empties the store and
        // does not leave the old values standing.
        QVERIFY(defaults.keys().isEmpty());
        defaults.setInt(QStringLiteral("paneCount"), 4);
        defaults.flush();
        // The name ending in .bad is already taken by the first broken file, so the second gets a
        // number and both are kept.
        QCOMPARE(readFile(path + QStringLiteral(".bad.2")), QByteArray("[\"x\"]"));
    }

    // A settings file far beyond any real size is never parsed (the window would wait for it at
    // start): it reads as defaults and is kept aside at the first save, like a broken one.
    void oversizedFileIsKeptAsideUnread_data()
    {
        QTest::addColumn<qint64>("size");
        QTest::addColumn<bool>("read");
        // The bound itself is still allowed: 8388608 bytes are read, 8388609 are not.
        QTest::newRow("at the bound") << storeBound << true;
        QTest::newRow("a byte past it") << storeBound + 1 << false;
    }

    void oversizedFileIsKeptAsideUnread()
    {
        QFETCH(qint64, size);
        QFETCH(bool, read);
        // The size is part of the name, so each row opens a fresh store rather than one already
        // loaded by the row before.
        const QString suite = QStringLiteral("test.size%1").arg(size);
        const QString path = Paths::configDir() + QLatin1Char('/') + suite + QStringLiteral(".json");
        writeFile(path, settingsOfSize(size));
        UserDefaults &defaults = UserDefaults::suite(suite);
        QCOMPARE(defaults.intValue(QStringLiteral("paneCount"), 1), read ? 2 : 1);
        defaults.setInt(QStringLiteral("paneCount"), 4);
        defaults.flush();
        // QFileInfo reports size 0 for a file that does not exist, so 0 stands for nothing having
        // been set aside.
        QCOMPARE(QFileInfo(path + QStringLiteral(".bad")).size(), read ? 0 : size);
        // A file that was read keeps its long filler when saved, so the short text is expected
        // just for the unread one.
        if (!read)
            QCOMPARE(readFile(path), QByteArray("{\n  \"paneCount\" : 4\n}"));
        QFile::remove(path);
        QFile::remove(path + QStringLiteral(".bad"));
    }

    // A named pipe in place of the settings file: start-up reads defaults, never waits for a
    // writer, and the pipe is kept aside at the first save.
    void aPipeInPlaceOfTheFileNeverHangsStartUp()
    {
        const QString path = Paths::configDir() + QStringLiteral("/test.pipe.json");
        QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        std::atomic<UserDefaults *> opened{nullptr};
        // Opening a pipe for reading normally blocks until a writer appears. The suite is
        // therefore opened on a second thread while this one watches the clock, and the atomic
        // pointer hands over the result.
        std::thread starter([&] { opened = &UserDefaults::suite(QStringLiteral("test.pipe")); });
        const bool started = QTest::qWaitFor([&] { return opened.load() != nullptr; }, 20000);
        if (!started) { // let a reader stuck in open() go, so that the test fails instead of hanging
            // A non-blocking open for writing succeeds when a reader is at the other end and
            // otherwise fails at once, so this cannot hang itself. It releases the reader, and the
            // close then gives it an end of file.
            const int writer = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            if (writer >= 0)
                ::close(writer);
        }
        // Must come before the QVERIFY2, which returns on failure: destroying a std::thread that
        // has not been joined ends the whole program.
        starter.join();
        QVERIFY2(started, "opening the settings blocked on the pipe");
        UserDefaults &defaults = *opened.load();
        QCOMPARE(defaults.intValue(QStringLiteral("paneCount"), 1), 1);
        defaults.setInt(QStringLiteral("paneCount"), 2);
        defaults.flush();
        QCOMPARE(readFile(path), QByteArray("{\n  \"paneCount\" : 2\n}"));
        struct stat st;
        // The pipe is examined with lstat, because opening it to look would block. It must still
        // be a pipe, which shows it was moved aside and not copied.
        QVERIFY(::lstat(QFile::encodeName(path + QStringLiteral(".bad")).constData(), &st) == 0 && S_ISFIFO(st.st_mode));
    }
};

// The .moc include after this is needed because a class with Q_OBJECT is defined in a .cpp file.
PELK_TEST_CLASS(UserDefaultsTest)
#include "UserDefaultsTest.moc"
