// The SFTP protocol reader against answers written here byte by byte: what a server sends,
// cut anywhere, and what a broken or hostile one might send instead.
#include "TestRegistry.h"

#include "Platform/FileNameCodec.h"
#include "Remotes/SFTP/SFTPWire.h"

#include <QTest>

using namespace Pelk;

namespace {

// SFTP integers travel with the most significant byte first, so u32(258) gives the bytes 00 00 01
// 02.
QByteArray u32(quint32 value)
{
    QByteArray out;
    for (int shift = 24; shift >= 0; shift -= 8)
        out.append(char((value >> shift) & 0xff));
    return out;
}

// The length prefix counts bytes, not characters, so a name that is not UTF-8 goes in unchanged:
// text("/srv") is 00 00 00 04 and then the four bytes. A string literal ends at its first zero
// byte here; data holding one must come as a QByteArray with its size.
QByteArray text(QByteArrayView bytes)
{
    return u32(quint32(bytes.size())) + bytes.toByteArray();
}

// The length covers the type byte and the body but not itself, hence the 1 added: packet(2,
// u32(3)) is 00 00 00 05, then 02, then 00 00 00 03.
QByteArray packet(quint8 type, const QByteArray &body)
{
    return u32(quint32(body.size() + 1)) + char(type) + body;
}

// The server's opening answer carries a protocol number where later answers carry the id of a
// request.
QByteArray version()
{
    return packet(2, u32(3));
}

// Attributes with a size, permissions and times.
QByteArray attributes(quint64 size, quint32 mode, quint32 modified)
{
    // The flags say which fields follow: 0x1 the size, 0x4 the permissions, 0x8 the two times. A
    // reader has to take them in just this order. The size goes out as its high and low halves, so
    // 1 << 33 becomes 2 and 0. The time stands there twice because access time comes before
    // modification time.
    return u32(0x1 | 0x4 | 0x8) + u32(quint32(size >> 32)) + u32(quint32(size)) + u32(mode) + u32(modified) + u32(modified);
}

// The count is taken from the list and so fits the entries; the test of a false count builds its
// packet by hand.
QByteArray names(quint32 id, const QList<std::pair<QByteArray, QByteArray>> &entries)
{
    QByteArray body = u32(id) + u32(quint32(entries.size()));
    for (const auto &[name, attrs] : entries)
        body += text(name) + text("-rw-r--r-- long form") + attrs;
    return packet(104, body);
}

// Code 1 is the end of a folder or file and code 2 is no such file. The two texts after it are the
// message and its language tag.
QByteArray status(quint32 id, quint32 code)
{
    return packet(101, u32(id) + u32(code) + text("message") + text(""));
}

// Feeds the server's answers in pieces of `piece` bytes; what the listing sent back, in order.
QByteArray converse(SFTPWire::Listing &listing, const QByteArray &answers, int piece, bool *done)
{
    QByteArray sent;
    *done = false;
    // The last piece is cut to what is left: ten bytes in pieces of 7 go in as 7 and 3. Once the
    // listing is done, the remaining bytes are not fed to it.
    for (qsizetype at = 0; at < answers.size() && !*done; at += piece)
        sent += listing.answer(QByteArrayView(answers).sliced(at, std::min<qsizetype>(piece, answers.size() - at)), done);
    return sent;
}

} // namespace

class SFTPWireTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void requestsAreVersionThreeWithTheNameAsItsBytes()
    {
        const QString latin1 = FileNameCodec::decode("/srv/caf\xe9");
        SFTPWire::Listing listing(latin1);
        // The version packet and the request to open the folder (11) go out together, before any
        // answer has come. The name must turn back from a QString into the same bytes, with 0xe9
        // as one byte.
        QCOMPARE(listing.start(), QByteArray(packet(1, u32(3)) + packet(11, u32(1) + text("/srv/caf\xe9"))));
        QCOMPARE(SFTPWire::statRequest(QStringLiteral("/a b")), QByteArray(packet(1, u32(3)) + packet(17, u32(1) + text("/a b"))));
    }

    // A folder of three names (one not UTF-8, one with a literal backslash escape, ".")
    // read whole, however its answers are cut.
    void aListingIsReadWholeHoweverItArrives_data()
    {
        QTest::addColumn<int>("piece");
        // Pieces of 1 and 3 cut even the four-byte length apart, while 100000 hands over several
        // packets at once.
        for (const int piece : {1, 3, 7, 64, 100000})
            QTest::addRow("pieces of %d", piece) << piece;
    }
    void aListingIsReadWholeHoweverItArrives()
    {
        QFETCH(int, piece);
        SFTPWire::Listing listing(QStringLiteral("/srv"));
        // The explicit size keeps the zero byte inside the handle. A reader that took handles for
        // C strings would send back just "H", and the comparison of what was sent would fail.
        const QByteArray handle("H\0\x01", 3);
        // The answers are numbered as the requests will be: the handle for 1, names for 2 and 3,
        // and for 4 the status that says there are no more names.
        const QByteArray answers = version() + packet(102, u32(1) + text(handle))
            + names(2, {{"caf\xe9", attributes(5, 0100644, 1700000000)}, {".", attributes(0, 040755, 0)}})
            + names(3, {{"\\101", attributes(7, 0100600, 1700000001)}, {"café", attributes(1, 040755, 1700000002)},
                        {"link", attributes(0, 0120777, 0)}})
            + status(4, 1);
        bool done = false;
        const QByteArray sent = converse(listing, answers, piece, &done);
        QVERIFY(done);
        QVERIFY(listing.isComplete());
        // Three reads are sent because the end shows only in the answer to the third. The close
        // (4) follows as request 5, and the listing is done without waiting for its answer.
        QCOMPARE(sent, QByteArray(packet(12, u32(2) + text(handle)) + packet(12, u32(3) + text(handle))
                                  + packet(12, u32(4) + text(handle)) + packet(4, u32(5) + text(handle))));
        const QList<RemoteEntry> &entries = listing.entries();
        // Five names were sent; "." is left out.
        QCOMPARE(entries.size(), 4);
        QCOMPARE(entries[0].name, FileNameCodec::decode("caf\xe9"));
        QCOMPARE(entries[0].path, FileNameCodec::decode("/srv/caf\xe9"));
        QCOMPARE(entries[0].size, qint64(5));
        QCOMPARE(entries[0].modifiedDate, QDateTime::fromSecsSinceEpoch(1700000000, Qt::UTC));
        // The name is a backslash and the digits 101. Read as an octal escape it would have become
        // "A".
        QCOMPARE(entries[1].name, QStringLiteral("\\101"));
        QCOMPARE(entries[2].name, QStringLiteral("café"));
        // The kind comes from the high bits of the mode: 040755 is a directory, 0100644 a plain
        // file, 0120777 a link.
        QVERIFY(entries[2].isDirectory && !entries[0].isDirectory);
        QVERIFY(entries[3].isSymlink && !entries[3].isDirectory);
    }

    // Nothing a server sends makes up entries or runs on: a refusal is said, anything that
    // is no answer to what was asked ends the conversation incomplete.
    void brokenOrHostileAnswersEndIncomplete_data()
    {
        QTest::addColumn<QByteArray>("answers");
        QTest::addColumn<bool>("refused");
        const QByteArray handle = packet(102, u32(1) + text("h"));
        QTest::newRow("refused") << QByteArray(version() + status(1, 2)) << true;
        QTest::newRow("no version first") << handle << false;
        // The type is right but the id is 9, where the open was request 1.
        QTest::newRow("an answer to another request") << QByteArray(version() + packet(102, u32(9) + text("h"))) << false;
        QTest::newRow("names before a handle") << QByteArray(version() + names(1, {{"x", attributes(1, 0100644, 1)}})) << false;
        // The packet claims 1000 names and ends right after the count.
        QTest::newRow("a count past the packet") << QByteArray(version() + handle + packet(104, u32(2) + u32(1000))) << false;
        // Some 2 GiB are announced and 64 bytes follow. The reader has to give up on the length
        // itself, as waiting for the rest would leave `done` false.
        QTest::newRow("a length no packet has") << QByteArray(version() + u32(0x7fffffff) + QByteArray(64, 'x')) << false;
        // A length of 0 leaves no room even for the type byte.
        QTest::newRow("an empty packet") << QByteArray(version() + u32(0)) << false;
        QTest::newRow("an unknown packet") << QByteArray(version() + handle + packet(200, u32(2))) << false;
    }
    void brokenOrHostileAnswersEndIncomplete()
    {
        QFETCH(QByteArray, answers);
        QFETCH(bool, refused);
        SFTPWire::Listing listing(QStringLiteral("/srv"));
        bool done = false;
        converse(listing, answers, 5, &done);
        QVERIFY(done);
        QVERIFY(!listing.isComplete());
        // A refusal is set for a proper error status alone, so a caller can tell "the server said
        // no" from a conversation that broke.
        QCOMPARE(listing.refusal().has_value(), refused);
        QVERIFY(listing.entries().isEmpty());
    }

    void aStatIsReadToTheSecond()
    {
        SFTPWire::StatQuery query(QStringLiteral("/f"));
        bool done = false;
        // A size of 1 << 33 has a low half of 0, so a reader that dropped the high half would
        // report an empty file.
        const QByteArray answer = version() + packet(105, u32(1) + attributes(quint64(1) << 33, 0100644, 1700000123));
        for (qsizetype at = 0; at < answer.size() && !done; ++at)
            query.answer(QByteArrayView(answer).sliced(at, 1), &done);
        QVERIFY(done);
        QCOMPARE(query.result().attributes->size, std::optional<qint64>(qint64(1) << 33));
        QCOMPARE(query.result().attributes->modified, std::optional<qint64>(1700000123));

        SFTPWire::StatQuery missing(QStringLiteral("/none"));
        missing.answer(QByteArray(version() + status(1, 2)), &done);
        QVERIFY(done && missing.result().status && missing.result().status->code == SFTPWire::noSuchFile);

        SFTPWire::StatQuery foreign(QStringLiteral("/f"));
        // The first four letters, read as a length, give 0x54686973, about 1.4 billion bytes, so
        // plain text in place of a protocol is recognised as broken at once.
        foreign.answer("This is no SFTP server\n", &done);
        QVERIFY(done && foreign.result().broken && !foreign.result().attributes);
    }
};

PELK_TEST_CLASS(SFTPWireTest)
#include "SFTPWireTest.moc"
