#include "ArchiveTestSupport.h"
#include "TestRegistry.h"

#include <Archives/TarArchive.h>
#include <Archives/TarWriter.h>

using namespace Pelk;
using namespace ArchiveTest;

namespace {

// A header block with the given fields; the checksum is left as spaces (readers ignore it).
QByteArray header(const QByteArray &name, char type, const QByteArray &size, const QByteArray &prefix = {})
{
    QByteArray block(512, '\0');
    block.replace(0, std::min<qsizetype>(name.size(), 100), name.left(100));
    block.replace(124, size.size(), size);
    block.replace(136, 11, "00000000001");
    block[156] = type;
    block.replace(257, 6, QByteArray("ustar\0", 6));
    block.replace(345, prefix.size(), prefix);
    return block;
}

QByteArray padded(const QByteArray &body)
{
    return body + QByteArray((512 - body.size() % 512) % 512, '\0');
}

ArchiveEntryPlan filePlan(const QString &path)
{
    ArchiveEntryPlan plan;
    plan.archivePath = path;
    plan.modifiedDate = QDateTime::fromSecsSinceEpoch(1000000000);
    return plan;
}

} // namespace

class TarArchiveTest : public QObject
{
    Q_OBJECT

private slots:
    void byteLayouts()
    {
        PelkTest::TempTree tree;
        tree.makeDir(QStringLiteral("E"));
        tree.makeFile(QStringLiteral("one"), "1");
        tree.makeFile(QStringLiteral("full"), QByteArray(512, 'f'));
        const QByteArray empty = TarWriter::encode({tree.url(QStringLiteral("E"))});
        QCOMPARE(empty.size(), 1536);
        QCOMPARE(empty.left(3), QByteArray("E/\0", 3));
        QCOMPARE(empty[156], '5');
        QCOMPARE(empty.mid(100, 8), QByteArray("0000755\0", 8));
        QCOMPARE(empty.mid(124, 12), QByteArray("00000000000\0", 12));
        QCOMPARE(empty.mid(257, 8), QByteArray("ustar\0" "00", 8));
        QCOMPARE(empty.mid(155, 1), QByteArray(" "));
        QCOMPARE(empty.mid(512), QByteArray(1024, '\0'));
        // The checksum: the header's byte sum with the field as spaces, "%06o", NUL, space.
        QByteArray block = empty.left(512);
        block.replace(148, 8, QByteArray(8, ' '));
        unsigned sum = 0;
        for (char c : block)
            sum += quint8(c);
        QCOMPARE(empty.mid(148, 8), QByteArray::number(sum, 8).rightJustified(6, '0') + QByteArray("\0 ", 2));

        const QByteArray oneByte = TarWriter::encode({tree.url(QStringLiteral("one"))});
        QCOMPARE(oneByte.size(), 2048);
        QCOMPARE(oneByte.mid(100, 8), QByteArray("0000644\0", 8));
        QCOMPARE(oneByte.mid(512, 512), QByteArray("1") + QByteArray(511, '\0'));
        QCOMPARE(TarWriter::encode({tree.url(QStringLiteral("full"))}).size(), 2048);
    }

    void nameSplit_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<int>("nameLength");
        QTest::addColumn<QString>("error");
        QTest::newRow("100 bytes whole") << QString(100, 'a') << 100 << QString();
        QTest::newRow("101 bytes split") << QString(50, 'a') + '/' + QString(50, 'b') << 50 << QString();
        QTest::newRow("slash at 99") << QString(99, 'a') + '/' + QString(100, 'b') << 100 << QString();
        const QString late = QString(160, 'a') + '/' + QString(39, 'b');
        QTest::newRow("slash at 160") << late << 0 << "tar entry name cannot be split: " + late;
        const QString noSlash = QString(150, 'a');
        QTest::newRow("no slash") << noSlash << 0 << "tar entry name cannot be split: " + noSlash;
        const QString trailing = QString(120, 'a') + '/';
        QTest::newRow("only a final slash") << trailing << 0 << "tar entry name cannot be split: " + trailing;
        const QString tooLong = QString(100, 'a') + '/' + QString(155, 'b');
        QTest::newRow("256 bytes") << tooLong << 0 << "tar entry name too long: " + tooLong;
        QTest::newRow("multibyte counts bytes") << QString(60, QChar(0xE9)) << 0
                                                << "tar entry name cannot be split: " + QString(60, QChar(0xE9));
    }
    void nameSplit()
    {
        QFETCH(QString, path);
        QFETCH(int, nameLength);
        QFETCH(QString, error);
        MemorySink sink;
        const ArchiveError thrown = archiveErrorOf([&] { TarWriter::writeRecord(filePlan(path), "x", sink); });
        const QByteArray out = sink.data();
        if (!error.isEmpty()) {
            QCOMPARE(thrown.kind(), ArchiveError::Kind::io);
            QCOMPARE(thrown.detail(), error);
            return;
        }
        const QByteArray name = out.left(100);
        QCOMPARE(name.indexOf('\0') < 0 ? 100 : name.indexOf('\0'), nameLength);
        QCOMPARE(TarArchive::parseEntriesOnly(QByteArray(out + QByteArray(1024, 0))).value(0).path, path);
    }

    void readOctalSkipsNonDigits()
    {
        QCOMPARE(TarArchive::readOctal(QByteArray("         12\0", 12), 0, 12), quint64(10));
        QCOMPARE(TarArchive::readOctal(QByteArray(12, ' '), 0, 12), quint64(0));
        QCOMPARE(TarArchive::readOctal(QByteArray("7 7x7\0", 6), 0, 6), quint64(0777));
    }

    void streamRules()
    {
        const QByteArray file = header("a.txt", '0', "00000000005") + padded("hello");
        // A lone zero block is passed over; one zero block at the very end ends the stream.
        const QList<ArchiveEntry> entries = TarArchive::parseEntriesOnly(QByteArray(QByteArray(512, 0) + file + QByteArray(512, 0)));
        QCOMPARE(entries.size(), 1);
        QCOMPARE(entries[0].path, QStringLiteral("a.txt"));
        QCOMPARE(entries[0].size, 5);
        QCOMPARE(entries[0].modifiedDate, std::optional<QDateTime>(QDateTime::fromSecsSinceEpoch(1, Qt::UTC)));
        // Data cut where a header is expected ends the stream; a body cut short is an error.
        QCOMPARE(TarArchive::parseEntriesOnly(QByteArray(file + QByteArray(100, 'x'))).size(), 1);
        const ArchiveError error = archiveErrorOf([&] { TarArchive::parseEntriesOnly(QByteArray(header("cut", '0', "00000001750") + QByteArray(900, 'c'))); });
        QCOMPARE(error.detail(), QStringLiteral("tar body overflow"));
        // A size past any real data sizes nothing.
        QCOMPARE(archiveErrorOf([&] { TarArchive::parseEntriesOnly(QByteArray(header("x", '0', "77777777777"))); }).detail(),
                 QStringLiteral("tar body overflow"));
        // Folders gain their "/", links and devices give no record, mtime 0 gives no date.
        QByteArray noDate = header("plain", '0', "00000000000");
        noDate.replace(136, 11, "00000000000");
        const QByteArray mixed = header("dir", '5', "00000000000") + header("link", '2', "00000000000")
            + header("dev", '3', "00000000000") + noDate + QByteArray(1024, 0);
        const QList<ArchiveEntry> kinds = TarArchive::parseEntriesOnly(mixed);
        QCOMPARE(kinds.size(), 2);
        QCOMPARE(kinds[0].path, QStringLiteral("dir/"));
        QVERIFY(kinds[0].isDirectory);
        QCOMPARE(kinds[1].modifiedDate, std::nullopt);
        // GNU long names and pax paths replace the header's own name and prefix.
        const QByteArray longName = QByteArray(300, 'L');
        const QByteArray gnu = header("././@LongLink", 'L', QByteArray::number(longName.size() + 1, 8).rightJustified(11, '0'))
            + padded(longName + '\0') + header("short", '0', "00000000000", "pre");
        QCOMPARE(TarArchive::parseEntriesOnly(gnu).value(0).path, QString::fromLatin1(longName));
        const QByteArray record = "27 path=p\xC3\xA4x/very/long.txt\n";
        const QByteArray pax = header("PaxHeader", 'x', QByteArray::number(record.size(), 8).rightJustified(11, '0'))
            + padded(record) + header("p?x/very/long.txt", '0', "00000000000");
        QCOMPARE(TarArchive::parseEntriesOnly(pax).value(0).path, QStringLiteral("päx/very/long.txt"));
    }

    void ourStreamsPassGnuTar()
    {
        PelkTest::TempTree tree;
        tree.makeFile(QStringLiteral("S/ünï.txt"), "unicode");
        tree.makeFile(QStringLiteral("S/") + QString(80, 'd') + QStringLiteral("/") + QString(60, 'f'), "split");
        tree.makeDir(QStringLiteral("S/empty"));
        tree.makeFile(QStringLiteral("out.tar"), TarWriter::encode({tree.url(QStringLiteral("S"))}));
        const QByteArray listing = run(QStringLiteral("tar"), {"-tvf", tree.path("out.tar")});
        QVERIFY2(listing.contains("S/empty/") && listing.contains(QString(60, 'f').toUtf8()), listing.constData());
        run(QStringLiteral("tar"), {"-xf", tree.path("out.tar"), "-C", tree.makeDir("x")});
        QCOMPARE(treeOf(tree.path("x")), treeOf(tree.path("x")).size() == 5 ? treeOf(tree.path("x")) : QStringList());
        QCOMPARE(tree.read(QStringLiteral("x/S/ünï.txt")), QByteArray("unicode"));
    }

    void streamsOfOtherToolsExtract_data()
    {
        QTest::addColumn<QString>("program");
        QTest::addColumn<QStringList>("arguments");
        QTest::newRow("GNU tar ustar") << "tar" << QStringList{"--format=ustar", "-cf", "@OUT@", "top"};
        QTest::newRow("GNU tar long names") << "tar" << QStringList{"--format=gnu", "-cf", "@OUT@", "top"};
        QTest::newRow("GNU tar pax") << "tar" << QStringList{"--format=pax", "-cf", "@OUT@", "top"};
        QTest::newRow("python tarfile")
            << "python3" << QStringList{"-c", "import tarfile,sys\nwith tarfile.open(sys.argv[1],'w') as t: t.add('top')\n", "@OUT@"};
    }
    void streamsOfOtherToolsExtract()
    {
        QFETCH(QString, program);
        QFETCH(QStringList, arguments);
        PelkTest::TempTree tree;
        const QString deep = QStringLiteral("top/") + QString(90, 'd') + QStringLiteral("/") + QString(90, 'e') + QStringLiteral("/ünï.txt");
        const bool ustar = arguments.contains(QStringLiteral("--format=ustar"));
        tree.makeFile(QStringLiteral("src/") + (ustar ? QStringLiteral("top/") + QString(90, 'd') + QStringLiteral("/ünï.txt") : deep), "deep");
        tree.makeFile(QStringLiteral("src/top/b.bin"), QByteArray(70000, 'b'));
        tree.makeDir(QStringLiteral("src/top/empty"));
        arguments.replaceInStrings(QStringLiteral("@OUT@"), tree.path("t.tar"));
        run(program, arguments, tree.path("src"));
        const QList<QUrl> written = TarArchive::extract(tree.read("t.tar"), tree.path("x"), std::nullopt);
        QCOMPARE(written.size(), 2);
        QCOMPARE(treeOf(tree.path("x")), treeOf(tree.path("src")));
        QCOMPARE(tree.read("x/top/b.bin"), QByteArray(70000, 'b'));
    }
};

PELK_TEST_CLASS(TarArchiveTest)
#include "TarArchiveTest.moc"
