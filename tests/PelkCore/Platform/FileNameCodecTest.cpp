#include "TestRegistry.h"

#include "Platform/FileNameCodec.h"

#include <QTest>

using namespace Pelk;

class FileNameCodecTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Every byte string comes back unchanged through a path and through a URL; valid UTF-8
    // decodes as Qt decodes it, and each stray byte shows as one U+FFFD.
    void namesRoundTrip_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("shown");
        QTest::newRow("ASCII") << QByteArray("/tmp/plain name.txt") << QStringLiteral("/tmp/plain name.txt");
        QTest::newRow("UTF-8") << QByteArray("/tmp/caf\xc3\xa9 \xf0\x9f\x98\x80") << QStringLiteral("/tmp/café \U0001F600");
        QTest::newRow("a Latin-1 byte") << QByteArray("/tmp/caf\xe9.txt") << QStringLiteral("/tmp/caf\uFFFD.txt");
        QTest::newRow("two stray bytes") << QByteArray("/\xff\xfe") << QStringLiteral("/\uFFFD\uFFFD");
        QTest::newRow("an encoded surrogate") << QByteArray("/a\xed\xa0\x80") << QStringLiteral("/a\uFFFD\uFFFD\uFFFD");
        QTest::newRow("an overlong slash") << QByteArray("/a\xc0\xaf") << QStringLiteral("/a\uFFFD\uFFFD");
        QTest::newRow("cut short") << QByteArray("/a\xe2\x82") << QStringLiteral("/a\uFFFD\uFFFD");
        QTest::newRow("past U+10FFFF") << QByteArray("/\xf4\x90\x80\x80") << QStringLiteral("/\uFFFD\uFFFD\uFFFD\uFFFD");
        QTest::newRow("a character whose low half looks like an escape, then a stray byte")
            << QByteArray("/\xf0\x9f\x82\x80\xe9") << QStringLiteral("/\U0001F080\uFFFD");
        QTest::newRow("percent and hash") << QByteArray("/100%\xe9#?") << QStringLiteral("/100%\uFFFD#?");
    }
    void namesRoundTrip()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, shown);
        const QString path = FileNameCodec::decode(bytes);
        QCOMPARE(FileNameCodec::encode(path), bytes);
        QCOMPARE(FileNameCodec::display(path), shown);
        const bool valid = QString::fromUtf8(bytes).toUtf8() == bytes;
        QCOMPARE(FileNameCodec::hasEscapedBytes(path), !valid);
        if (valid)
            QCOMPARE(path, QString::fromUtf8(bytes));

        const QUrl url = FileNameCodec::fileUrl(path);
        QVERIFY(url.isValid() && url.isLocalFile());
        QCOMPARE(FileNameCodec::localPath(url), path);
        // What other tools read: the bytes, percent-encoded.
        QCOMPARE(QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1()), bytes);
        if (valid)
            QCOMPARE(url, QUrl::fromLocalFile(path));
        // The URL's text survives a round trip (the queue's file stores it).
        QCOMPARE(FileNameCodec::localPath(QUrl(url.toString(QUrl::FullyEncoded), QUrl::StrictMode)), path);
    }
};

PELK_TEST_CLASS(FileNameCodecTest)
#include "FileNameCodecTest.moc"
