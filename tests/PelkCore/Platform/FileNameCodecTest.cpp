/*
 * Checks that file names, which are plain bytes on disk, survive being held as QString and QUrl
 * and being edited in a text field. Names enter through FileNameCodec::decode, and results are
 * compared as bytes through encode, because a decoded name with stray bytes is not the text that
 * display shows for it. The tables pair awkward byte strings with the text shown or the bytes
 * meant, and the last test covers last components and raw URL text.
 */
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
        // ED A0 80 would spell U+D800, a surrogate half, which UTF-8 forbids. All three bytes are
        // therefore stray, and the name shows three U+FFFD.
        QTest::newRow("an encoded surrogate") << QByteArray("/a\xed\xa0\x80") << QStringLiteral("/a\uFFFD\uFFFD\uFFFD");
        // C0 AF is a two-byte spelling of "/". Decoding it to a slash would turn one name into two
        // path components, so both bytes must stay stray.
        QTest::newRow("an overlong slash") << QByteArray("/a\xc0\xaf") << QStringLiteral("/a\uFFFD\uFFFD");
        QTest::newRow("cut short") << QByteArray("/a\xe2\x82") << QStringLiteral("/a\uFFFD\uFFFD");
        // F4 90 80 80 works out to 0x110000, one past the last code point, so its four bytes count
        // as four stray ones.
        QTest::newRow("past U+10FFFF") << QByteArray("/\xf4\x90\x80\x80") << QStringLiteral("/\uFFFD\uFFFD\uFFFD\uFFFD");
        // U+1F080 is the UTF-16 pair D83C DC80. A check that looks at DC80 without the high half
        // before it would misjudge a valid character.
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
        // fromUtf8 puts U+FFFD in place of bad input, which toUtf8 writes as EF BF BD. The lone E9
        // in "caf\xe9.txt" thus comes back as three bytes and the comparison fails, while a
        // genuine U+FFFD comes back the same and counts as valid.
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

    // A field shows the name with U+FFFD for each stray byte; what the person typed there is
    // mapped back so that every byte of the parts left alone is still that byte.
    void editsKeepTheBytesLeftAlone_data()
    {
        QTest::addColumn<QByteArray>("original");
        QTest::addColumn<QString>("edited");
        QTest::addColumn<QByteArray>("meant");
        QTest::newRow("appended before the extension") << QByteArray("caf\xe9 menu.txt") << QStringLiteral("caf\uFFFD menu v2.txt")
                                                       << QByteArray("caf\xe9 menu v2.txt");
        QTest::newRow("prefixed") << QByteArray("na\xefve.txt") << QStringLiteral("x-na\uFFFDve.txt") << QByteArray("x-na\xefve.txt");
        // A typed é is new text and becomes its UTF-8 bytes C3 A9, although the byte it replaces,
        // E9, is the same letter in Latin-1.
        QTest::newRow("the byte itself replaced") << QByteArray("caf\xe9.txt") << QStringLiteral("caf\u00E9.txt")
                                                  << QByteArray("caf\xc3\xa9.txt");
        QTest::newRow("the byte deleted") << QByteArray("caf\xe9.txt") << QStringLiteral("caf.txt") << QByteArray("caf.txt");
        // The shown name and the edited one share neither their first nor their last character, so
        // matching a common start and end finds nothing; each U+FFFD must still find its own byte,
        // FF first and FE second.
        QTest::newRow("edited at both ends") << QByteArray("\xff middle \xfe") << QStringLiteral("a\uFFFD mid \uFFFDz")
                                             << QByteArray("a\xff mid \xfez");
        // Two U+FFFD are left of three. The second one stands for E7, not E8: pairing them off by
        // count from the left would give the wrong byte.
        QTest::newRow("the middle byte typed over")
            << QByteArray("\xe9\xe8\xe7") << QStringLiteral("\uFFFDx\uFFFD") << QByteArray("\xe9x\xe7");
        QTest::newRow("a lone byte, renamed whole") << QByteArray("\xff") << QStringLiteral("new") << QByteArray("new");
        QTest::newRow("a real U+FFFD beside a stray byte") << QByteArray("\xef\xbf\xbd-\xff") << QStringLiteral("\uFFFD-\uFFFD.bak")
                                                            << QByteArray("\xef\xbf\xbd-\xff.bak");
        QTest::newRow("UTF-8 names are the text itself") << QByteArray("caf\xc3\xa9.txt") << QStringLiteral("caf\u00E9 v2.txt")
                                                         << QByteArray("caf\xc3\xa9 v2.txt");
        // The literal is split before "b" because b is a hex digit and would otherwise be read as
        // part of the \x escape.
        QTest::newRow("an emoji typed beside a stray byte") << QByteArray("a\xe9" "b") << QStringLiteral("a\uFFFD\U0001F600b")
                                                            << QByteArray("a\xe9\xf0\x9f\x98\x80" "b");
    }
    void editsKeepTheBytesLeftAlone()
    {
        QFETCH(QByteArray, original);
        QFETCH(QString, edited);
        QFETCH(QByteArray, meant);
        const QString name = FileNameCodec::decode(original);
        QCOMPARE(FileNameCodec::encode(FileNameCodec::fromEdited(name, edited)), meant);
        // Left as shown, the name is the original.
        QCOMPARE(FileNameCodec::fromEdited(name, FileNameCodec::display(name)), name);
    }

    // The last component of a URL and raw URL text made fit for a URL reader.
    void namesAndURLText()
    {
        const QString odd = FileNameCodec::decode("/tmp/d\xff/caf\xe9.txt");
        QCOMPARE(FileNameCodec::encode(FileNameCodec::fileName(FileNameCodec::fileUrl(odd))), QByteArray("caf\xe9.txt"));
        // A trailing slash still yields the folder's own name, and the root, which has no last
        // component, yields an empty string.
        QCOMPARE(FileNameCodec::encode(FileNameCodec::fileName(FileNameCodec::fileUrl(FileNameCodec::decode("/tmp/d\xff/")))),
                 QByteArray("d\xff"));
        QCOMPARE(FileNameCodec::fileName(QUrl::fromLocalFile(QStringLiteral("/"))), QString());
        // The stray E9 becomes %E9, while the valid é stays a character and existing percent
        // sequences are not encoded a second time.
        QCOMPARE(FileNameCodec::percentEncodeEscapes(FileNameCodec::decode("pelk://open?path=/tmp/caf\xe9 \xc3\xa9")),
                 QStringLiteral("pelk://open?path=/tmp/caf%E9 \u00E9"));
        QCOMPARE(FileNameCodec::percentEncodeEscapes(QStringLiteral("plain%20text")), QStringLiteral("plain%20text"));
    }
};

PELK_TEST_CLASS(FileNameCodecTest)
#include "FileNameCodecTest.moc"
