/*
 * Checks CRC-32 and gzip coding against known values, a byte-by-byte reference, the system's gzip
 * tool and hand-built streams. Inputs come mostly from a seeded generator, so a given size yields
 * the same bytes on each run. Good streams must decode to the exact input, while broken ones are
 * run through archiveErrorOf and matched on the error's detail text. Rewording one of those
 * messages in the engine therefore breaks the matching test here.
 */
#include "ArchiveTestSupport.h"
#include "TestRegistry.h"

#include <Archives/CompressionEngine.h>
#include <Archives/Crc32.h>

#include <QRandomGenerator>

using namespace Pelk;
using namespace ArchiveTest;

namespace {

// Text lines that compress well alternate with 40 random bytes that do not, so the packed result
// stays large. The fixed seed keeps it repeatable.
QByteArray mixedData(qsizetype size)
{
    QByteArray data;
    data.reserve(size);
    QRandomGenerator random(7);
    while (data.size() < size) {
        data.append(QByteArray("line of fairly repetitive text number ") + QByteArray::number(data.size()) + '\n');
        for (int i = 0; i < 40; ++i)
            data.append(char(random.bounded(256)));
    }
    // Rounds are appended whole and overshoot: for size 1000, 13 rounds give 1063 bytes, cut here
    // to 1000. Size 0 skips the loop and stays empty.
    data.truncate(size);
    return data;
}

} // namespace

class CompressionEngineTest : public QObject
{
    Q_OBJECT

private slots:
    void crcCheckValues()
    {
        QCOMPARE(Crc32::compute("123456789"), 0xCBF43926u);
        // With no bytes, the initial and the final inversion cancel out to 0.
        QCOMPARE(Crc32::compute(QByteArray()), 0u);
        QCOMPARE(Crc32::table()[1], 0x77073096u);
        // The sliced loop and the byte loop agree at every alignment and length.
        const QByteArray data = mixedData(1000);
        for (int start : {0, 1, 3, 7}) {
            quint32 bytewise = 0xFFFFFFFFu;
            for (char c : data.mid(start))
                bytewise = (bytewise >> 8) ^ Crc32::table()[(bytewise ^ quint8(c)) & 0xFF];
            QCOMPARE(Crc32::compute(data.mid(start)), ~bytewise);
            // update takes the finished checksum of the first ten bytes, not the raw register, so
            // pieces can be chained.
            QCOMPARE(Crc32::update(Crc32::compute(data.mid(start, 10)), data.mid(start + 10)), ~bytewise);
        }
    }

    void gzipLayoutAndRoundTrip_data()
    {
        QTest::addColumn<qsizetype>("size");
        QTest::newRow("empty") << qsizetype(0);
        QTest::newRow("small") << qsizetype(5000);
        QTest::newRow("sliced across threads") << qsizetype(5 << 20);
    }
    void gzipLayoutAndRoundTrip()
    {
        QFETCH(qsizetype, size);
        const QByteArray data = mixedData(size);
        const QByteArray gz = CompressionEngine::gzip(data);
        // The explicit length is needed because the literal holds zero bytes, which would
        // otherwise end it after three.
        QCOMPARE(gz.left(10), QByteArray("\x1F\x8B\x08\x00\x00\x00\x00\x00\x00\xFF", 10));
        QCOMPARE(le32(gz, gz.size() - 8), Crc32::compute(data));
        // The trailer is little-endian: the CRC at size - 8, then the uncompressed length at size
        // - 4.
        QCOMPARE(le32(gz, gz.size() - 4), quint32(size));
        QCOMPARE(CompressionEngine::gunzip(gz), data);

        // The system's gzip agrees, both ways.
        PelkTest::TempTree tree;
        tree.makeFile(QStringLiteral("ours.gz"), gz);
        // A passing -t prints nothing, and run turns an unexpected exit code into "<exit N>", so
        // comparing with empty covers both.
        QCOMPARE(run(QStringLiteral("gzip"), {QStringLiteral("-t"), tree.path(QStringLiteral("ours.gz"))}), QByteArray());
        tree.makeFile(QStringLiteral("plain"), data);
        // -N stores the file name in the header, so gunzip also has to skip a name it did not
        // write.
        run(QStringLiteral("gzip"), {QStringLiteral("-k"), QStringLiteral("-N"), tree.path(QStringLiteral("plain"))});
        QCOMPARE(CompressionEngine::gunzip(tree.read(QStringLiteral("plain.gz"))), data);
    }

    void gunzipFraming_data()
    {
        QTest::addColumn<QByteArray>("input");
        QTest::addColumn<QString>("reason");
        const QByteArray header("\x1F\x8B\x08\x00\x00\x00\x00\x00\x00\xFF", 10);
        // One byte under the minimum of 18: a 10-byte header and an 8-byte trailer.
        QTest::newRow("17 bytes") << header + QByteArray(7, 0) << "gzip stream too short";
        // The 20 bytes of filler get the input past the length check, so the magic is what fails.
        QTest::newRow("magic") << QByteArray("\x1F\x8C\x08") + QByteArray(20, 0) << "missing gzip magic";
        QTest::newRow("method") << QByteArray("\x1F\x8B\x09") + QByteArray(20, 0) << "unsupported gzip method";
        QTest::newRow("name without end") << QByteArray("\x1F\x8B\x08\x08", 4) + QByteArray(6, 0) + QByteArray(12, 'n')
                                          << "gzip body shorter than trailer";
        // The field claims 0xFFFF = 65535 bytes where only 10 follow.
        QTest::newRow("extra field past end") << QByteArray("\x1F\x8B\x08\x04", 4) + QByteArray(6, 0) + "\xFF\xFF"
                                                     + QByteArray(10, 0)
                                              << "gzip body shorter than trailer";
        const QByteArray good = CompressionEngine::gzip(QByteArray(1000, 'a'));
        QByteArray badCrc = good;
        // Flipping one bit in the trailer leaves the deflate data intact, so decoding finishes and
        // only the comparison fails.
        badCrc[badCrc.size() - 8] = char(badCrc[badCrc.size() - 8] ^ 1);
        QTest::newRow("trailer crc") << badCrc << "gzip crc mismatch";
        QByteArray badLength = good;
        badLength[badLength.size() - 4] = char(badLength[badLength.size() - 4] ^ 1);
        QTest::newRow("trailer length") << badLength << "gzip length mismatch";
        // About 47000 of the 100000 bytes are random, so 30000 falls well inside the deflate data.
        QTest::newRow("cut in the deflate data") << CompressionEngine::gzip(mixedData(100000)).left(30000)
                                                 << "compression_stream_process error";
        // The deflate data is complete, but 5 of the 8 trailer bytes remain.
        QTest::newRow("cut in the trailer") << good.left(good.size() - 3) << "gzip body shorter than trailer";
        QTest::newRow("damaged deflate data") << header + QByteArray("\xFF\xFF\xFF\xFF") + QByteArray(8, 0)
                                              << "compression_stream_process error";
        // Zero bytes after a member are accepted as padding; other bytes that start no new member
        // are not.
        QTest::newRow("garbage after member") << good + "junk" << "trailing data after gzip stream";
    }
    void gunzipFraming()
    {
        QFETCH(QByteArray, input);
        QFETCH(QString, reason);
        const ArchiveError error = archiveErrorOf([&] { CompressionEngine::gunzip(input); });
        QCOMPARE(error.kind(), ArchiveError::Kind::compressionFailed);
        QCOMPARE(error.detail(), reason);
    }

    void gunzipAcceptsOptionalFieldsMembersAndPadding()
    {
        // 18 bytes: a header and an empty trailer with nothing between them.
        QCOMPARE(CompressionEngine::gunzip(QByteArray(QByteArray("\x1F\x8B\x08\x00\x00\x00\x00\x00\x00\xFF", 10) + QByteArray(8, 0))),
                 QByteArray());
        // FNAME of five letters: the stream starts at offset 16.
        QByteArray named = CompressionEngine::gzip("hello");
        named[3] = 0x08;
        // The name goes right after the 10 fixed bytes; its length of 6 includes the ending zero,
        // without which the name would run on into the deflate data.
        named.insert(10, QByteArray("abcde\0", 6));
        QCOMPARE(CompressionEngine::gunzip(named), QByteArray("hello"));
        // Several members (as "cat a.gz b.gz" or pigz make) are all decoded, zero padding after
        // them is ignored.
        const QByteArray two = CompressionEngine::gzip("first ") + CompressionEngine::gzip("second") + QByteArray(512, 0);
        QCOMPARE(CompressionEngine::gunzip(QByteArray(two)), QByteArray("first second"));
    }

    void noCapOnOutput()
    {
        // Zeros squeeze past 1000:1 and still decode whole: a ratio says nothing about a bomb.
        const QByteArray zeros = CompressionEngine::gzip(QByteArray(64 << 20, 0));
        // 64 MiB in under 200000 bytes is a ratio above 335:1.
        QVERIFY(zeros.size() < 200000);
        QCOMPARE(CompressionEngine::gunzip(zeros), QByteArray(64 << 20, 0));
        // A lying length field sizes nothing: 4 GiB claimed, 5 bytes real.
        QByteArray liar = CompressionEngine::gzip("small");
        // The last byte is the length's highest, so 5 becomes 0xFF000005, just under 4 GiB.
        liar[liar.size() - 1] = char(0xFF);
        QCOMPARE(archiveErrorOf([&] { CompressionEngine::gunzip(liar); }).detail(), QStringLiteral("gzip length mismatch"));
    }
};

PELK_TEST_CLASS(CompressionEngineTest)
#include "CompressionEngineTest.moc"
