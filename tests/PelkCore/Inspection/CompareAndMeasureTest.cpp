/*
 * Checks the comparison of two files, SHA-256 digests, the totals of a folder tree and the writing
 * of a picture as a PDF. Where a common tool can answer the same question (sha256sum, find,
 * pdfinfo), the expected value is taken from it at run time. Each test that needs files builds
 * them in its own TempTree. Refusals arrive as exceptions, of a different type for each area, and
 * the tests also check what must hold after one.
 */
#include "TempTree.h"
#include "TestRegistry.h"

#include "Inspection/Checksum.h"
#include "Inspection/FileComparison.h"
#include "Inspection/GetInfoActionError.h"
#include "Inspection/PdfPicture.h"
#include "Platform/FileSystemError.h"
#include "Sizes/SizesNode.h"
#include "Sizes/SizesSummary.h"

#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QTest>

#include <sys/stat.h>
#include <unistd.h>

using namespace Pelk;
using PelkTest::runTool;

namespace {
// The trimming matters to callers that split the text into lines: a final line feed would give one
// more, empty, item and make a count wrong by one.
QString output(const QString &program, const QStringList &arguments, const QString &folder = {})
{
    QByteArray out;
    runTool(program, arguments, &out, folder);
    return QString::fromUtf8(out).trimmed();
}

// Growing an empty file by resize writes no data. It reads as zeros, and on file systems with
// holes it takes almost no room. A failing QVERIFY here leaves only this helper, and the calling
// test goes on.
void makeSparse(const QString &path, qint64 size)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QVERIFY(file.resize(size));
}
} // namespace

class CompareAndMeasureTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void comparisons_data()
    {
        QTest::addColumn<QByteArray>("left");
        QTest::addColumn<QByteArray>("right");
        QTest::addColumn<int>("kind");
        // The two arrays mark the edge of the search for a zero byte: index 8191 is the last of
        // the first 8192 bytes and is seen, index 8192 is just past them. A zero there is valid
        // UTF-8, so that file counts as text.
        QByteArray zeroAt8191(9000, 'a');
        zeroAt8191[8191] = '\0';
        QByteArray zeroAt8192(9000, 'a');
        zeroAt8192[8192] = '\0';
        // The length is given because the constructor would otherwise stop at the zero byte and
        // keep only "abc". Equal bytes are identical whether or not they are text.
        QTest::newRow("same bytes") << QByteArray("abc\0def", 7) << QByteArray("abc\0def", 7) << int(CompareResult::Kind::identical);
        // An empty file is text, so it can be compared with any other text.
        QTest::newRow("empty and text") << QByteArray() << QByteArray("hello") << int(CompareResult::Kind::text);
        QTest::newRow("zero at 8191") << zeroAt8191 << QByteArray("x") << int(CompareResult::Kind::binary);
        QTest::newRow("zero at 8192") << zeroAt8192 << QByteArray("x") << int(CompareResult::Kind::text);
        // The byte FF never occurs in UTF-8. One side that is not text is enough to make the whole
        // result binary.
        QTest::newRow("not UTF-8") << QByteArray("\xff\xfe") << QByteArray("x") << int(CompareResult::Kind::binary);
    }
    void comparisons()
    {
        QFETCH(QByteArray, left);
        QFETCH(QByteArray, right);
        QFETCH(int, kind);
        PelkTest::TempTree tree;
        const CompareResult result = FileComparison::diff(tree.makeFile(QStringLiteral("l"), left), tree.makeFile(QStringLiteral("r"), right));
        QCOMPARE(int(result.kind), kind);
        if (result.kind == CompareResult::Kind::text)
            QCOMPARE(result.left, QString::fromUtf8(left));
        if (result.kind == CompareResult::Kind::binary) {
            QCOMPARE(result.leftBytes, left.size());
            QCOMPARE(result.rightBytes, right.size());
        }
    }

    void binaryDumpsAreBoundedAndExact()
    {
        PelkTest::TempTree tree;
        QByteArray big(10000, '\0');
        const CompareResult result = FileComparison::diff(tree.makeFile(QStringLiteral("hello"), "Hello"),
                                                          tree.makeFile(QStringLiteral("big"), big));
        QCOMPARE(result.kind, CompareResult::Kind::binary);
        // A full row has 16 bytes, which take 32 digits and 15 blanks, so 47 characters. The five
        // bytes here take 14, and the padding of 33 keeps the text column in line.
        QCOMPARE(result.left, QStringLiteral("00000000  48 65 6c 6c 6f") + QString(47 - 14, u' ') + QStringLiteral("  Hello"));
        // The dump stops after 128 rows of 16 bytes, which is 2048 bytes, while rightBytes still
        // gives the full size.
        QCOMPARE(result.right.split(u'\n').size(), 128);
        QCOMPARE(result.rightBytes, 10000);
        // A text longer than the limit keeps its first 4,194,304 bytes; a cut inside a
        // character makes it binary.
        QByteArray text(int(FileComparison::textLimit) + 10, 'a');
        QCOMPARE(FileComparison::textOf(text.left(int(FileComparison::textLimit)))->size(), FileComparison::textLimit);
        // One byte below the limit, plus a character of two bytes, makes one byte too many.
        // Cutting at the limit leaves half of the character, which is not valid UTF-8.
        QByteArray cut(int(FileComparison::textLimit) - 1, 'a');
        cut.append("é");
        QVERIFY(!FileComparison::textOf(cut.left(int(FileComparison::textLimit))));
    }

    void equalityStreamsPastTheHeads()
    {
        PelkTest::TempTree tree;
        const QString a = tree.path(QStringLiteral("a"));
        const QString b = tree.path(QStringLiteral("b"));
        // Each file is 96 MiB, far larger than the part shown in a dump, so equality cannot be
        // judged from what is displayed.
        makeSparse(a, 96 << 20);
        makeSparse(b, 96 << 20);
        QCOMPARE(FileComparison::diff(a, b).kind, CompareResult::Kind::identical);
        QFile last(b); // one byte differs far past the heads
        QVERIFY(last.open(QIODevice::ReadWrite));
        QVERIFY(last.seek((96 << 20) - 1));
        last.write("x");
        last.close();
        // The sizes are still equal and only the very last byte differs, so the files must be read
        // to the end to tell. Their zeros at the start then make the result binary.
        const CompareResult differs = FileComparison::diff(a, b);
        QCOMPARE(differs.kind, CompareResult::Kind::binary);
        QCOMPARE(differs.rightBytes, 96 << 20);
    }

    void fifosAndMissingFilesAreRefusedAtOnce()
    {
        PelkTest::TempTree tree;
        const QString fifo = tree.path(QStringLiteral("fifo"));
        // Nothing ever writes to this FIFO, so a plain open for reading would wait for good. Both
        // places in the comparison and the digest have to refuse it beforehand.
        QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
        const QString file = tree.makeFile(QStringLiteral("f"), "x");
        QVERIFY_THROWS_EXCEPTION(FileSystemError, FileComparison::diff(fifo, file));
        QVERIFY_THROWS_EXCEPTION(FileSystemError, FileComparison::diff(file, fifo));
        QVERIFY_THROWS_EXCEPTION(FileSystemError, Checksum::sha256(fifo));
        try {
            FileComparison::diff(tree.path(QStringLiteral("gone")), fifo);
            QFAIL("no error");
        } catch (const FileSystemError &error) {
            QCOMPARE(error.code(), ENOENT); // the left one, before the right is looked at
        }
    }

    void digestEqualsSha256sum()
    {
        PelkTest::TempTree tree;
        QByteArray data(5 << 20, Qt::Uninitialized);
        // The fixed seed gives the same bytes on every run. fillRange counts in quint32, hence the
        // division by 4, which leaves no rest for 5 MiB.
        QRandomGenerator(7).fillRange(reinterpret_cast<quint32 *>(data.data()), data.size() / 4);
        const QString file = tree.makeFile(QStringLiteral("data.bin"), data);
        // sha256sum prints the digest, blanks and the file name, so the first field is the digest.
        const QString expected = output(QStringLiteral("sha256sum"), {file}).section(u' ', 0, 0);
        QCOMPARE(Checksum::sha256(file), expected);
        // The fixed value is the SHA-256 digest of no bytes at all.
        QCOMPARE(Checksum::sha256(tree.makeFile(QStringLiteral("empty"))),
                 QStringLiteral("e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"));
    }

    void clipboardDigests_data()
    {
        QTest::addColumn<std::optional<QString>>("clipboard");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("expected");
        // The digest of an empty file, which is what clipboardDigests creates, so a row that reads
        // it properly gives a match. It is in upper case to show that case does not count.
        const QString digest = QStringLiteral("E3B0C44298FC1C149AFBF4C8996FB92427AE41E4649B934CA495991B7852B855");
        // Only the first word is compared, so a copied line of sha256sum works with its file name.
        QTest::newRow("upper case, then a name") << std::optional<QString>(digest + QStringLiteral("  empty\n"))
                                                 << int(ChecksumVerification::Kind::match) << QString();
        // Here the first word is the label. It is compared as if it were the digest and fails,
        // although the right digest follows; the result reports it in lower case.
        QTest::newRow("label first") << std::optional<QString>(QStringLiteral("SHA256: ") + digest)
                                     << int(ChecksumVerification::Kind::mismatch) << QStringLiteral("sha256:");
        QTest::newRow("blank") << std::optional<QString>(QStringLiteral(" \n\t ")) << int(ChecksumVerification::Kind::clipboardEmpty) << QString();
        // No clipboard text at all is treated like blank text.
        QTest::newRow("nothing") << std::optional<QString>() << int(ChecksumVerification::Kind::clipboardEmpty) << QString();
    }
    void clipboardDigests()
    {
        QFETCH(std::optional<QString>, clipboard);
        QFETCH(int, kind);
        QFETCH(QString, expected);
        PelkTest::TempTree tree;
        const ChecksumVerification result = Checksum::verify(clipboard, tree.makeFile(QStringLiteral("empty")));
        QCOMPARE(int(result.kind), kind);
        QCOMPARE(result.expected, expected);
        if (result.kind == ChecksumVerification::Kind::match)
            QCOMPARE(result.algorithm, QStringLiteral("SHA-256"));
    }

    void summaryAgreesWithFind()
    {
        PelkTest::TempTree tree;
        tree.makeFile(QStringLiteral("t/a.txt"), QByteArray(1000, 'a'));
        tree.makeFile(QStringLiteral("t/.hidden-file"), QByteArray(7, 'h'));
        tree.makeFile(QStringLiteral("t/sub/deeper/b.bin"), QByteArray(4096, 'b'));
        tree.makeDir(QStringLiteral("t/empty"));
        tree.makeDir(QStringLiteral("t/sub/deeper/last"));
        tree.makeLink(QStringLiteral("t/sub/deeper/last/link"), QStringLiteral("/etc")); // deepest, never followed
        // The link leads to a file of 1000 bytes, which must not be added a second time.
        tree.makeLink(QStringLiteral("t/big-link"), tree.path(QStringLiteral("t/a.txt")));
        const QString root = tree.path(QStringLiteral("t"));
        const SizesSummary summary = SizesSummary::calculate(QUrl::fromLocalFile(root));
        qint64 bytes = 0;
        // find does not follow links here and prints the size of regular files only: 1000, 7 and
        // 4096, so 5103 bytes. The doubled backslash leaves the "\n" for find itself to read.
        for (const QString &size : output(QStringLiteral("find"), {root, QStringLiteral("-type"), QStringLiteral("f"), QStringLiteral("-printf"), QStringLiteral("%s\\n")}).split(u'\n'))
            bytes += size.toLongLong();
        QCOMPARE(summary.totalBytes, bytes);
        // The depth of at least 1 leaves out the root itself, and links are not counted. What
        // remains is three files and four folders, so 7.
        const QStringList items = output(QStringLiteral("find"), {root, QStringLiteral("-mindepth"), QStringLiteral("1"), QStringLiteral("!"), QStringLiteral("-type"), QStringLiteral("l")}).split(u'\n');
        QCOMPARE(summary.itemCount, items.size());
        int deepest = 0;
        // Links do count for the depth, unlike for the items: sub is 1, deeper 2, last 3 and the
        // link 4.
        for (const QString &depth : output(QStringLiteral("find"), {root, QStringLiteral("-printf"), QStringLiteral("%d\\n")}).split(u'\n'))
            deepest = std::max(deepest, depth.toInt());
        QCOMPARE(summary.deepestDepth, deepest);
        QCOMPARE(summary.deepestPath, root + QStringLiteral("/sub/deeper/last/link"));
        // With nothing inside, the folder itself is the deepest path.
        const SizesSummary empty = SizesSummary::calculate(QUrl::fromLocalFile(tree.path(QStringLiteral("t/empty"))));
        QCOMPARE(empty.itemCount, 0);
        QCOMPARE(empty.deepestPath, tree.path(QStringLiteral("t/empty")));
        QVERIFY_THROWS_EXCEPTION(SizesError, SizesSummary::calculate(QUrl::fromLocalFile(tree.path(QStringLiteral("gone")))));
    }

    void pdfIsOnePageOfTheFixedSize()
    {
        PelkTest::TempTree tree;
        QImage picture(200, 100, QImage::Format_RGB32);
        picture.fill(Qt::darkCyan);
        const QString pdf = tree.path(QStringLiteral("out.pdf"));
        // A file already stands at the destination, so the write has to replace it.
        tree.makeFile(QStringLiteral("out.pdf"), "old");
        PdfPicture::write(picture, pdf);
        const QString info = output(QStringLiteral("pdfinfo"), {pdf});
        // The line end after the 1 keeps a count such as 10 from matching.
        QVERIFY2(info.contains(QRegularExpression(QStringLiteral("Pages:\\s+1\\n"))), qPrintable(info));
        QVERIFY2(info.contains(QStringLiteral("1224 x 1584 pts")), qPrintable(info));
        // A destination that cannot take the file keeps what stands there.
        tree.makeDir(QStringLiteral("folder.pdf"));
        // The file inside makes the folder one that cannot simply be replaced, and shows
        // afterwards that nothing in it was touched.
        tree.makeFile(QStringLiteral("folder.pdf/inside"), "kept");
        QVERIFY_THROWS_EXCEPTION(GetInfoActionError, PdfPicture::write(picture, tree.path(QStringLiteral("folder.pdf"))));
        QCOMPARE(tree.read(QStringLiteral("folder.pdf/inside")), QByteArray("kept"));
    }
};

PELK_TEST_CLASS(CompareAndMeasureTest)

#include "CompareAndMeasureTest.moc"
