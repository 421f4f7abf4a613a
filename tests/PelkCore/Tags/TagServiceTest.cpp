/*
 * Checks how colour tags are kept on a file: as a property list of strings inside one extended
 * attribute. The tests set and read tags through the service and use Python's plistlib as an
 * independent writer and reader, so an encoder and a decoder that share a mistake can't agree
 * unnoticed. Helpers at the top build binary values byte by byte for the shapes the encoder
 * doesn't produce. Tests that touch the disk make their own temporary tree, so no stored state
 * passes between them.
 */
#include "TempTree.h"
#include "TestRegistry.h"

#include "Platform/BlockingWait.h"
#include "Tags/TagPlist.h"
#include "Tags/TagService.h"

#include <QFile>
#include <QTest>

#include <sys/xattr.h>

using namespace Pelk;

namespace {

// A failed script comes back as "exit", its code and its output instead of a result, so the
// comparison in the test fails and shows why. Successful output is trimmed, which drops the line
// feed that print adds.
QByteArray python(const QString &script, const QStringList &arguments = {})
{
    QByteArray output;
    const int code = PelkTest::runTool(QFile::exists(QStringLiteral("/usr/bin/python3")) ? QStringLiteral("/usr/bin/python3") : QStringLiteral("python3"), QStringList{QStringLiteral("-c"), script} + arguments, &output);
    return code == 0 ? output.trimmed() : QByteArray("exit ") + QByteArray::number(code) + ": " + output;
}

bool hasAttribute(const QString &path)
{
    // A size of 0 asks only for the length of the value, so nothing is copied. Any failure reads
    // as false, a missing file as well as a missing attribute.
    return ::getxattr(QFile::encodeName(path).constData(), TagService::systemXattrName.constData(), nullptr, 0) >= 0;
}

void setRawAttribute(const QString &path, const QByteArray &value)
{
    // Flags of 0 create the attribute or replace it. A failed QVERIFY here returns from this
    // helper only; the calling test is marked as failed but runs on.
    QVERIFY(::setxattr(QFile::encodeName(path).constData(), TagService::systemXattrName.constData(), value.constData(),
                       size_t(value.size()), 0) == 0);
}

// A binary property list of the given raw objects (one-byte offsets and references).
QByteArray assemble(const QList<QByteArray> &objects, int top = 0)
{
    QByteArray out("bplist00");
    QByteArray table;
    for (const QByteArray &object : objects) {
        // The offset is taken before the object is appended, so it points at the object's marker
        // byte. With one byte for each offset, the objects must begin below 256.
        table.append(char(out.size()));
        out.append(object);
    }
    const int tableStart = int(out.size());
    // The trailer is 32 bytes: six of padding, the offset size and reference size (1 and 1), then
    // three big-endian eight-byte numbers: object count, top object and table start. For the
    // nested array case the objects lie at 8, 10 and 12 and the table starts at 14.
    out += table + QByteArray(6, '\0') + QByteArray("\x01\x01", 2);
    out += QByteArray(7, '\0') + char(objects.size()) + QByteArray(7, '\0') + char(top) + QByteArray(7, '\0') + char(tableStart);
    return out;
}

// An array that references one ASCII string object `references` times (fewer than 15).
QByteArray sharedStringValue(int length, int references)
{
    // The low four bits of the marker hold the count. 15 there would mean that a longer count
    // follows, hence the limit of fewer than 15 references.
    QByteArray array(1, char(0xA0 | references));
    array.append(QByteArray(references, '\x01'));
    // 0x5F marks an ASCII string whose count follows, and 0x11 says that count is a two-byte
    // integer, high byte first. A length of 20000 is written as 4E 20, and 65535 is the longest
    // that fits.
    QByteArray string("\x5F\x11", 2);
    string.append(char(length >> 8));
    string.append(char(length & 0xff));
    string.append(QByteArray(length, 'a'));
    QByteArray out = QByteArray("bplist00") + array + string;
    const quint64 tableStart = quint64(out.size());
    // As many objects as references (the reader counts them), all of them the one string.
    out.append(char(8));
    // The string starts right after the array. With three references the array takes 4 bytes, so
    // objects 1 to 3 all get offset 12.
    for (int i = 0; i < references; ++i)
        out.append(char(8 + array.size()));
    out += QByteArray(6, '\0') + QByteArray("\x01\x01", 2);
    out += QByteArray(7, '\0') + char(references + 1) + QByteArray(8, '\0');
    // The table start lies behind the long string and doesn't fit in one byte, so all eight bytes
    // are written, highest first.
    for (int shift = 56; shift >= 0; shift -= 8)
        out.append(char((tableStart >> shift) & 0xff));
    return out;
}

} // namespace

// Qt Test runs each private slot as a test, and a slot with a _data partner once for every row
// that partner adds.
class TagServiceTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void readingStoredStrings_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("name");
        QTest::addColumn<qint64>("color");
        // The colour is what follows the last line feed, and it counts only as a number from the
        // colour range. Otherwise the whole string, line feed included, stays the name with colour
        // 0, so no text is lost.
        QTest::newRow("with colour") << "Work\n6" << "Work" << qint64(6);
        QTest::newRow("no line feed") << "Plain" << "Plain" << qint64(0);
        QTest::newRow("out of range") << "Odd\n9" << "Odd\n9" << qint64(0);
        QTest::newRow("not a number") << "Odd\nx" << "Odd\nx" << qint64(0);
        QTest::newRow("nothing after") << "Odd\n" << "Odd\n" << qint64(0);
        QTest::newRow("signed") << "Sign\n+3" << "Sign" << qint64(3);
        QTest::newRow("last line feed") << "a\nb\n2" << "a\nb" << qint64(2);
    }
    void readingStoredStrings()
    {
        QFETCH(QString, stored);
        QFETCH(QString, name);
        QFETCH(qint64, color);
        QCOMPARE(Tag::decode(stored), (Tag{name, color}));
    }

    void writtenTagsReadInPython()
    {
        PelkTest::TempTree tree;
        const QString file = tree.makeFile(QStringLiteral("f.txt"), "x");
        TagService service;
        blockingWait(service.setTags({Tag{QStringLiteral("Work"), 6}}, QUrl::fromLocalFile(file)));
        // The script spells out the attribute's name itself, so a change to the service's constant
        // makes this test fail. Python prints the list in its own notation, where a line feed
        // shows as a backslash and an n.
        const QString script = QStringLiteral("import os,plistlib,sys; print(plistlib.loads(os.getxattr(sys.argv[1], "
                                              "'user.com.apple.metadata:_kMDItemUserTags')))");
        QCOMPARE(python(script, {file}), QByteArray("['Work\\n6']"));

        // Colours are brought into 0 to 7 on writing: 12 becomes 7 and -1 becomes 0. Of two tags
        // with the same name the first is kept, so the later colour 2 is dropped.
        blockingWait(service.setTags({Tag{QStringLiteral("Große"), 12}, Tag{QStringLiteral("none"), -1},
                                      Tag{QStringLiteral("Große"), 2}},
                                     QUrl::fromLocalFile(file)));
        QCOMPARE(python(script, {file}), QString::fromUtf8("['Große\\n7', 'none\\n0']").toUtf8());
    }

    void pythonWrittenTagsReadBack()
    {
        PelkTest::TempTree tree;
        const QString file = tree.makeFile(QStringLiteral("f.txt"), "x");
        QList<QString> many;
        for (int i = 0; i < 300; ++i)
            many << QStringLiteral("t%1\n%2").arg(i).arg(i % 8);
        // More than 255 objects force plistlib to use two-byte references, and 305 members need
        // the long form of the array count. The non-ASCII name is stored as UTF-16, and the
        // repeated 'Red' as one object referenced twice.
        const QByteArray written = python(
            QStringLiteral("import os,plistlib,sys; tags=['Red\\n6','Plain','Odd\\n9','Große\\n2','Red\\n6'] + ['t%d\\n%d' % (i, i % 8) for i in range(300)]; "
                           "os.setxattr(sys.argv[1], 'user.com.apple.metadata:_kMDItemUserTags', plistlib.dumps(tags, fmt=plistlib.FMT_BINARY)); print('ok')"),
            {file});
        QCOMPARE(written, QByteArray("ok"));
        const QList<Tag> tags = blockingWait(TagService().tags(QUrl::fromLocalFile(file)));
        QCOMPARE(tags.size(), 305);
        // Reading keeps duplicates and order as stored; only writing drops repeated names.
        QCOMPARE(tags.mid(0, 5), (QList<Tag>{{QStringLiteral("Red"), 6}, {QStringLiteral("Plain"), 0}, {QStringLiteral("Odd\n9"), 0},
                                              {QStringLiteral("Große"), 2}, {QStringLiteral("Red"), 6}}));
        // The five named tags come first, so index 304 is t299, and 299 % 8 is 3.
        QCOMPARE(tags[304], (Tag{QStringLiteral("t299"), 3}));
    }

    void addingAndRemovingTags()
    {
        PelkTest::TempTree tree;
        const QString file = tree.makeFile(QStringLiteral("f.txt"), "x");
        const QUrl url = QUrl::fromLocalFile(file);
        TagService service;
        // A file without the attribute has an empty tag list; that is no error.
        QVERIFY(blockingWait(service.tags(url)).isEmpty());
        blockingWait(service.setTags({}, url)); // nothing to remove: fine
        QVERIFY(!hasAttribute(file));

        blockingWait(service.addTag(Tag{QStringLiteral("A"), 1}, url));
        blockingWait(service.addTag(Tag{QStringLiteral("B"), 2}, url));
        blockingWait(service.addTag(Tag{QStringLiteral("A"), 4}, url)); // recoloured in place
        blockingWait(service.addTag(Tag{QStringLiteral("a"), 0}, url)); // another name
        QCOMPARE(blockingWait(service.tags(url)),
                 (QList<Tag>{{QStringLiteral("A"), 4}, {QStringLiteral("B"), 2}, {QStringLiteral("a"), 0}}));

        // Removing a name that isn't there must neither throw nor change the list.
        blockingWait(service.removeTag(QStringLiteral("missing"), url));
        blockingWait(service.removeTag(QStringLiteral("A"), url));
        blockingWait(service.removeTag(QStringLiteral("a"), url));
        QCOMPARE(blockingWait(service.tags(url)), (QList<Tag>{{QStringLiteral("B"), 2}}));
        // Taking away the last tag removes the attribute itself instead of leaving an empty array
        // behind.
        blockingWait(service.removeTag(QStringLiteral("B"), url));
        QVERIFY(!hasAttribute(file));
    }

    void linksShowTheirTargetsTags()
    {
        PelkTest::TempTree tree;
        const QString file = tree.makeFile(QStringLiteral("f.txt"), "x");
        const QString link = tree.makeLink(QStringLiteral("l.txt"), file);
        TagService service;
        // The tag is written through the link and read from the file, which shows that the calls
        // follow symbolic links.
        blockingWait(service.addTag(Tag{QStringLiteral("Via link"), 3}, QUrl::fromLocalFile(link)));
        QCOMPARE(blockingWait(service.tags(QUrl::fromLocalFile(file))), (QList<Tag>{{QStringLiteral("Via link"), 3}}));
    }

    void failedSystemCallsNameTheCall()
    {
        PelkTest::TempTree tree;
        TagService service;
        // /proc keeps no user attributes.
        try {
            blockingWait(service.setTags({Tag{QStringLiteral("x"), 0}}, QUrl::fromLocalFile(QStringLiteral("/proc/self/comm"))));
            QFAIL("no error");
        } catch (const TagServiceError &error) {
            // The error compares by the call's name and its errno, so both must be right.
            QCOMPARE(error, TagServiceError::xattrSyscall(QStringLiteral("setxattr"), EOPNOTSUPP));
            QVERIFY(!error.message().isEmpty());
        }
        try {
            // A missing file is an error when reading, unlike a file that merely has no attribute.
            blockingWait(service.tags(tree.url(QStringLiteral("missing"))));
            QFAIL("no error");
        } catch (const TagServiceError &error) {
            QCOMPARE(error, TagServiceError::xattrSyscall(QStringLiteral("getxattr"), ENOENT));
        }
    }

    // Hostile values: each is refused as malformed, and addTag leaves it in place.
    void malformedValuesAreRefused_data()
    {
        QTest::addColumn<QByteArray>("value");
        const QByteArray good = TagPlist::encodeStringArray({QStringLiteral("Work\n6"), QStringLiteral("Play\n2")});
        // good: header 8, array at 8 (marker + 2 refs), strings at 11 and 18, table at 25, trailer at 28.
        const auto patched = [&good](qsizetype at, QByteArray bytes) {
            // The bytes are overwritten in place and the length stays the same, so all other
            // offsets remain valid and a row tests one kind of damage.
            QByteArray copy = good;
            copy.replace(at, bytes.size(), bytes);
            return copy;
        };
        // Within the trailer, byte 6 is the offset size, 7 the reference size, 8 the object count,
        // 16 the top object and 24 the table start.
        const qsizetype trailer = good.size() - 32;
        QTest::newRow("not a plist") << QByteArray("Work\n6");
        QTest::newRow("xml with a dict") << QByteArray("<?xml version=\"1.0\"?><plist><dict><key>a</key><string>b</string></dict></plist>");
        QTest::newRow("xml nested") << QByteArray("<plist><array><array><string>a</string></array></array></plist>");
        QTest::newRow("xml unclosed") << QByteArray("<plist><array><string>a</string>");
        QTest::newRow("truncated") << good.left(good.size() - 1);
        QTest::newRow("only a trailer") << QByteArray("bplist00") + QByteArray(32, '\0');
        QTest::newRow("bad magic") << patched(0, "bplist01");
        QTest::newRow("offset size 0") << patched(trailer + 6, QByteArray(1, '\0'));
        QTest::newRow("ref size 9") << patched(trailer + 7, QByteArray(1, '\x09'));
        // Adding this count to the table start of 25 overflows a signed 64-bit number, so a plain
        // sum would slip past a bounds check.
        QTest::newRow("object count huge") << patched(trailer + 8, QByteArray::fromHex("7fffffffffffffff"));
        QTest::newRow("object count zero") << patched(trailer + 8, QByteArray(8, '\0'));
        QTest::newRow("top beyond count") << patched(trailer + 16, QByteArray::fromHex("0000000000000003"));
        QTest::newRow("table past the end") << patched(trailer + 24, QByteArray::fromHex("00000000000000ff"));
        QTest::newRow("table inside the header") << patched(trailer + 24, QByteArray::fromHex("0000000000000002"));
        // Byte 25 is the first table entry, the offset of the array. 0x7F is 127, while the whole
        // value has 60 bytes.
        QTest::newRow("offset past the objects") << patched(25, QByteArray(1, '\x7f'));
        QTest::newRow("offset into the header") << patched(25, QByteArray(1, '\x02'));
        QTest::newRow("ref out of range") << patched(9, QByteArray(1, '\x05'));
        // Reference 0 is the array itself, which a reader that follows references without a check
        // would enter again and again.
        QTest::newRow("array holds itself") << patched(9, QByteArray(1, '\x00'));
        // 14 references from byte 9 on run into the strings: byte 11, a string marker, would be
        // read as reference 86 of 3 objects.
        QTest::newRow("count beyond data") << patched(8, QByteArray(1, '\xAE'));
        // 0x13 announces an eight-byte count, which is then read from bytes 10 to 17, across the
        // first string, and comes out far larger than the data.
        QTest::newRow("long count overflows") << patched(8, QByteArray::fromHex("AF13"));
        // 14 characters from byte 12 end at 26, one byte inside the offset table. A string must
        // end before the table, not just before the end of the value.
        QTest::newRow("string longer than data") << patched(11, QByteArray(1, '\x5E'));
        QTest::newRow("root is a string") << patched(trailer + 16, QByteArray::fromHex("0000000000000001"));
        QTest::newRow("root is a dict") << patched(8, QByteArray(1, '\xD2'));
        QTest::newRow("member is an integer") << patched(11, QByteArray::fromHex("1006"));
        QTest::newRow("high bytes in ascii") << patched(12, QByteArray(1, '\xC3'));
        QTest::newRow("nested array") << assemble({QByteArray("\xA1\x01", 2), QByteArray("\xA1\x02", 2), QByteArray("\x51" "a")});
        // 0x62 promises two UTF-16 units, four bytes, but one byte follows before the table.
        QTest::newRow("utf16 cut short") << assemble({QByteArray("\xA1\x01", 2), QByteArray("\x62\x00", 2)});
        QTest::newRow("too large") << good + QByteArray(TagPlist::maximumSize, '\0');
    }
    void malformedValuesAreRefused()
    {
        QFETCH(QByteArray, value);
        QVERIFY(!TagPlist::decodeStringArray(value).has_value());
        PelkTest::TempTree tree;
        const QString file = tree.makeFile(QStringLiteral("f"), "x");
        if (value.size() > TagPlist::maximumSize)
            return; // the system refuses values this large anyway
        setRawAttribute(file, value);
        TagService service;
        QVERIFY_THROWS_EXCEPTION(TagServiceError, blockingWait(service.tags(QUrl::fromLocalFile(file))));
        // Adding has to read the present tags first, so it fails before anything is written.
        QVERIFY_THROWS_EXCEPTION(TagServiceError, blockingWait(service.addTag(Tag{QStringLiteral("n"), 1}, QUrl::fromLocalFile(file))));
        // The 16 spare bytes let a value that had grown be read back and compared, where an exact
        // buffer would make getxattr fail.
        QByteArray stored(value.size() + 16, '\0');
        const ssize_t got = ::getxattr(QFile::encodeName(file).constData(), TagService::systemXattrName.constData(), stored.data(), size_t(stored.size()));
        QCOMPARE(stored.left(got), value);
    }

    // One string referenced over and over: the decoded total is capped as well as the input,
    // so a small value can't become hundreds of megabytes.
    void sharedStringsDecodeWithinTheLimit_data()
    {
        QTest::addColumn<int>("length");
        QTest::addColumn<int>("references");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("shared within the limit") << 20000 << 3 << true;
        // 4 times 16384 is 65536 and is accepted; 5 times 13108 is 65540 and is refused.
        QTest::newRow("exactly the limit") << 16384 << 4 << true;
        QTest::newRow("one character past it") << 13108 << 5 << false;
        QTest::newRow("far past it") << 60000 << 14 << false;
    }
    void sharedStringsDecodeWithinTheLimit()
    {
        QFETCH(int, length);
        QFETCH(int, references);
        QFETCH(bool, accepted);
        const QByteArray value = sharedStringValue(length, references);
        // The value itself must fit the input limit, so that a refusal can only come from the
        // decoded total.
        QVERIFY(value.size() <= TagPlist::maximumSize);
        const auto strings = TagPlist::decodeStringArray(value);
        QCOMPARE(strings.has_value(), accepted);
        if (accepted)
            QCOMPARE(*strings, QStringList(references, QString(length, QLatin1Char('a'))));
    }

    void encodingRoundTrips()
    {
        QStringList strings;
        // The lengths grow from 2 to 209 units and so cross from the short count to the long one:
        // 14 units at i = 4, 17 at i = 5. The ideographs force UTF-16.
        for (int i = 0; i < 70; ++i)
            strings << QString(i * 3, QChar(0x4E00 + i)) + QStringLiteral("\n%1").arg(i % 8);
        strings << QString() << QStringLiteral("plain");
        QCOMPARE(TagPlist::decodeStringArray(TagPlist::encodeStringArray(strings)), std::optional<QStringList>(strings));
        // An empty array decodes to an empty list, which is distinct from the nullopt of a refused
        // value.
        QCOMPARE(TagPlist::decodeStringArray(TagPlist::encodeStringArray({})), std::optional<QStringList>(QStringList{}));
        QCOMPARE(TagPlist::decodeStringArray(assemble({QByteArray("\xA1\x01", 2), QByteArray("\x51" "a")})),
                 std::optional<QStringList>(QStringList{QStringLiteral("a")}));
        // plistlib writes XML unless told otherwise, so this covers the decoder's other format.
        const QByteArray xml = python(QStringLiteral("import plistlib,sys; sys.stdout.write(plistlib.dumps(['Work\\n6', 'Gr\\u00fc\\u00dfe']).decode())"));
        QCOMPARE(TagPlist::decodeStringArray(xml), std::optional<QStringList>(QStringList{QStringLiteral("Work\n6"), QString::fromUtf8("Grüße")}));
    }
};

PELK_TEST_CLASS(TagServiceTest)
#include "TagServiceTest.moc"
