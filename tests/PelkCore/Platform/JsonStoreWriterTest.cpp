#include "TestRegistry.h"
#include "TempTree.h"

#include "Platform/JsonStoreWriter.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSemaphore>
#include <QTest>
#include <QThreadPool>

#include <atomic>
#include <thread>
#include <vector>

using namespace Pelk;
using PelkTest::TempTree;

namespace {

Q_LOGGING_CATEGORY(lcStoreTest, "pelk.test.store")

QJsonObject numbered(int n)
{
    return QJsonObject{{QStringLiteral("n"), n}};
}

// A pool of one thread held busy until release(): work posted meanwhile waits its turn.
class HeldPool
{
public:
    HeldPool()
    {
        m_pool.setMaxThreadCount(1);
        m_pool.start([this] { m_gate.acquire(); });
    }
    ~HeldPool()
    {
        release();
        m_pool.waitForDone();
    }
    QThreadPool *pool() { return &m_pool; }
    void release()
    {
        if (!m_released.exchange(true))
            m_gate.release();
    }

private:
    QThreadPool m_pool;
    QSemaphore m_gate;
    std::atomic<bool> m_released{false};
};

QRegularExpression notSavedMessage(const QString &path)
{
    return QRegularExpression(QStringLiteral("^") + QRegularExpression::escape(path) + QStringLiteral(" not saved: .+"));
}

} // namespace

class JsonStoreWriterTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Values posted while a write cannot start cost one write (here: one logged failure), and
    // the file's place made writable again takes the newest value whole.
    void aBurstCostsOneWriteAndAFailureIsLoggedThenMended()
    {
        TempTree tree;
        tree.makeFile(QStringLiteral("blocker"), "a file, not a folder");
        const QString path = tree.path(QStringLiteral("blocker/store.json"));
        const QRegularExpression logged = notSavedMessage(path);
        HeldPool held;
        JsonStoreWriter writer(path, lcStoreTest, held.pool());
        QVERIFY(!writer.load());
        QTest::ignoreMessage(QtWarningMsg, logged);
        QTest::failOnWarning(logged); // a second failed write would be a second message
        for (int i = 0; i < 50; ++i)
            writer.saveLater(numbered(i));
        held.release();
        writer.flush();
        QVERIFY(!QFile::exists(path));

        QVERIFY(QFile::remove(tree.path(QStringLiteral("blocker"))));
        tree.makeDir(QStringLiteral("blocker"));
        writer.saveLater(numbered(50), JsonWriteOptions{.pretty = false});
        writer.flush();
        QCOMPARE(PelkTest::readFile(path), QByteArray("{\"n\":50}"));
    }

    // A reader that watches the file while a burst is written never sees it go back to an
    // older value, and the newest value is what stays.
    void writesNeverGoBackward()
    {
        TempTree tree;
        const QString path = tree.path(QStringLiteral("store.json"));
        constexpr int last = 1999;
        std::vector<int> seen;
        std::atomic<bool> done{false};
        std::thread reader([&] {
            while (!done.load()) {
                const QByteArray text = PelkTest::readFile(path);
                if (!text.isEmpty())
                    seen.push_back(QJsonDocument::fromJson(text).object().value(QStringLiteral("n")).toInt(-1));
            }
        });
        {
            JsonStoreWriter writer(path, lcStoreTest);
            for (int i = 0; i <= last; ++i)
                writer.saveLater(numbered(i), JsonWriteOptions{.pretty = false});
            writer.flush();
        }
        done = true;
        reader.join();
        for (size_t i = 0; i < seen.size(); ++i) {
            QVERIFY2(seen[i] >= 0, "a partly written file was seen");
            if (i > 0)
                QVERIFY2(seen[i] >= seen[i - 1], qPrintable(QStringLiteral("%1 after %2").arg(seen[i]).arg(seen[i - 1])));
        }
        QCOMPARE(PelkTest::readFile(path), QByteArray("{\"n\":1999}"));
    }

    // Ending the writer right after a change still leaves the change on disk.
    void endingTheWriterKeepsThePendingValue()
    {
        TempTree tree;
        const QString path = tree.path(QStringLiteral("store.json"));
        {
            JsonStoreWriter writer(path, lcStoreTest);
            writer.saveLater(numbered(1));
            writer.saveLater(numbered(2));
        }
        QCOMPARE(PelkTest::readFile(path), QByteArray("{\n  \"n\" : 2\n}"));
    }

    // A store that ends right after a burst of changes (a quit) replaces its earlier file
    // whole: at every moment a reader finds the earlier file or a newer value, each whole,
    // never a part of one and never no file; the last change is what stays.
    void endingMidBurstReplacesTheEarlierFileWhole()
    {
        TempTree tree;
        const QString path = tree.makeFile(QStringLiteral("store.json"), "{\"n\":0}");
        constexpr int last = 400;
        std::vector<int> seen;
        std::atomic<bool> done{false};
        std::atomic<bool> reading{false};
        std::thread reader([&] {
            do {
                seen.push_back(QJsonDocument::fromJson(PelkTest::readFile(path)).object().value(QStringLiteral("n")).toInt(-1));
                reading = true;
            } while (!done.load());
        });
        // On a busy machine the reader may not have run at all by the time the writer ends:
        // the burst starts only once it reads.
        while (!reading.load())
            std::this_thread::yield();
        {
            JsonStoreWriter writer(path, lcStoreTest);
            for (int i = 1; i <= last; ++i)
                writer.saveLater(numbered(i), JsonWriteOptions{.pretty = false});
        }
        done = true;
        reader.join();
        QVERIFY(!seen.empty());
        for (const int n : seen)
            QVERIFY2(n >= 0, "a missing or partly written file was seen");
        QCOMPARE(PelkTest::readFile(path), QByteArray("{\"n\":400}"));
        QCOMPARE(QDir(tree.root()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("store.json")});
    }

    void anUnreadableFileIsKeptAsideBeforeTheFirstWrite_data()
    {
        QTest::addColumn<QByteArray>("contents");
        QTest::addColumn<bool>("unusable"); // parsed, but the owner found the shape wrong
        QTest::newRow("not JSON") << QByteArray("{\"n\": ") << false;
        QTest::newRow("the wrong shape") << QByteArray("[1]") << true;
    }

    void anUnreadableFileIsKeptAsideBeforeTheFirstWrite()
    {
        QFETCH(QByteArray, contents);
        QFETCH(bool, unusable);
        TempTree tree;
        const QString path = tree.makeFile(QStringLiteral("store.json"), contents);
        JsonStoreWriter writer(path, lcStoreTest);
        QCOMPARE(writer.load().has_value(), unusable);
        if (unusable)
            writer.markUnusable();
        writer.saveLater(numbered(7), JsonWriteOptions{.pretty = false});
        writer.flush();
        QCOMPARE(tree.read(QStringLiteral("store.json.bad")), contents);
        QCOMPARE(tree.read(QStringLiteral("store.json")), QByteArray("{\"n\":7}"));
        // Kept aside once: the next write goes over the store's own file.
        writer.saveLater(numbered(8), JsonWriteOptions{.pretty = false});
        writer.flush();
        QVERIFY(!tree.exists(QStringLiteral("store.json.bad.2")));
        QCOMPARE(tree.read(QStringLiteral("store.json")), QByteArray("{\"n\":8}"));
    }
};

PELK_TEST_CLASS(JsonStoreWriterTest)
#include "JsonStoreWriterTest.moc"
