#include "TestRegistry.h"

#include "Models/ClipboardHistory/ClipboardHistory.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

using namespace Pelk;

namespace {

QStringList texts(const ClipboardHistory &history)
{
    QStringList result;
    for (const ClipboardHistory::Entry &entry : history.entries())
        result << entry.text;
    return result;
}

// What another program might offer on the clipboard.
QMimeData *offer(const QString &kind, const QString &text)
{
    auto *data = new QMimeData;
    if (kind == QLatin1String("text")) {
        data->setText(text);
    } else if (kind == QLatin1String("secret") || kind == QLatin1String("hinted")) {
        data->setText(text);
        data->setData(QStringLiteral("x-kde-passwordManagerHint"), kind == QLatin1String("secret") ? "secret" : "other");
    } else if (kind == QLatin1String("image")) {
        QImage image(4, 4, QImage::Format_RGB32);
        image.fill(Qt::red);
        data->setImageData(image);
    }
    return data;
}

void copyElsewhere(const QString &text)
{
    QGuiApplication::clipboard()->setMimeData(offer(QStringLiteral("text"), text));
}

} // namespace

class ClipboardHistoryTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init() { QGuiApplication::clipboard()->clear(); }

    void recordKeepsDistinctTextsNewestFirst_data()
    {
        QTest::addColumn<QStringList>("copied");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("again moves to the top") << QStringList{"a", "b", "a"} << QStringList{"a", "b"};
        QTest::newRow("case counts") << QStringList{"Text", "text"} << QStringList{"text", "Text"};
        QTest::newRow("empty is ignored") << QStringList{"a", ""} << QStringList{"a"};
        QStringList many;
        QStringList kept;
        for (int i = 1; i <= 51; ++i)
            many << QStringLiteral("copy %1").arg(i);
        for (int i = 51; i >= 2; --i)
            kept << QStringLiteral("copy %1").arg(i);
        QTest::newRow("51 keep the newest 50") << many << kept;
    }
    void recordKeepsDistinctTextsNewestFirst()
    {
        QFETCH(QStringList, copied);
        QFETCH(QStringList, expected);
        ClipboardHistory history;
        for (const QString &text : copied)
            history.record(text);
        QCOMPARE(texts(history), expected);
    }

    void recordGivesAMovedTextANewIdAndTime()
    {
        QDateTime now(QDate(2026, 3, 1), QTime(9, 0));
        ClipboardHistory history(nullptr, [&now] { return now; });
        history.record(QStringLiteral("a"));
        const ClipboardHistory::Entry first = history.entries().first();
        history.record(QStringLiteral("b"));
        now = now.addSecs(30);
        history.record(QStringLiteral("a"));
        QCOMPARE(history.entries().size(), 2);
        QVERIFY(history.entries().first().id != first.id);
        QCOMPARE(history.entries().first().recordedAt, now);
    }

    // Only plain text is kept: no image, no empty text, no password a password manager marks
    // as secret, no text over 1 MiB (in UTF-8 bytes). The change is taken as seen either way.
    void pollRecordsOnlyPlainText_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("recorded");
        QTest::newRow("text") << "text" << "hello" << true;
        QTest::newRow("password") << "secret" << "hunter2" << false;
        QTest::newRow("hint that is not secret") << "hinted" << "plain" << true;
        QTest::newRow("image only") << "image" << "" << false;
        QTest::newRow("empty text") << "text" << "" << false;
        QTest::newRow("nothing") << "none" << "" << false;
        QTest::newRow("1 MiB") << "text" << QString(1024 * 1024, QLatin1Char('x')) << true;
        QTest::newRow("1 MiB and a byte") << "text" << QString(1024 * 1024 + 1, QLatin1Char('x')) << false;
        QTest::newRow("1 MiB and 2 bytes of accents") << "text" << QString(512 * 1024 + 1, QChar(0xE9)) << false;
    }
    void pollRecordsOnlyPlainText()
    {
        QFETCH(QString, kind);
        QFETCH(QString, text);
        QFETCH(bool, recorded);
        ClipboardHistory history;
        QGuiApplication::clipboard()->setMimeData(offer(kind, text));
        QVERIFY(history.changeCount() != history.lastChangeCount());
        history.poll();
        QCOMPARE(texts(history), recorded ? QStringList{text} : QStringList{});
        QCOMPARE(history.lastChangeCount(), history.changeCount());
    }

    // What was there at launch is not news; between two ticks only the later content counts;
    // without a change the tick reads nothing, even when the text was cleared from the history.
    void pollSeesOnlyChangesSinceItLastLooked()
    {
        copyElsewhere(QStringLiteral("at launch"));
        ClipboardHistory history;
        history.poll();
        QVERIFY(history.entries().isEmpty());

        copyElsewhere(QStringLiteral("first"));
        copyElsewhere(QStringLiteral("second"));
        history.poll();
        QCOMPARE(texts(history), QStringList{"second"});

        history.setEntries({});
        history.poll();
        QVERIFY(history.entries().isEmpty());
        copyElsewhere(QStringLiteral("third"));
        history.poll();
        QCOMPARE(texts(history), QStringList{"third"});
        // The selection is not the clipboard.
        QGuiApplication::clipboard()->setText(QStringLiteral("selected"), QClipboard::Selection);
        history.poll();
        QCOMPARE(texts(history), QStringList{"third"});
    }

    void startTwiceRunsOnePoll()
    {
        ClipboardHistory history;
        QVERIFY(!history.isRunning());
        history.start();
        history.start();
        QVERIFY(history.isRunning());
        QCOMPARE(history.findChildren<QTimer *>().size(), 1);
        QSignalSpy changed(&history, &ClipboardHistory::entriesChanged);
        copyElsewhere(QStringLiteral("by the tick"));
        QVERIFY(changed.wait(5000));
        QCOMPARE(texts(history), QStringList{"by the tick"});
    }

    // Copying an entry back puts it on the clipboard and on top, and the next tick does not
    // take the write for a new copy.
    void copyBackIsNotRecordedTwice()
    {
        ClipboardHistory history;
        for (const QString &text : {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")})
            history.record(text);
        history.copyBack(QStringLiteral("a"));
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("a"));
        QCOMPARE(texts(history), (QStringList{"a", "c", "b"}));
        const QUuid id = history.entries().first().id;
        history.poll();
        QCOMPARE(texts(history), (QStringList{"a", "c", "b"}));
        QCOMPARE(history.entries().first().id, id);
    }
};

PELK_TEST_CLASS(ClipboardHistoryTest)
#include "ClipboardHistoryTest.moc"
