/*
 * Checks how a file name and the first bytes of its content are turned into a preview kind and,
 * for code, a language. The rows of classify_data are grouped by what decides: signatures, then
 * the type or extension, then a test for text, followed by cases where the name and the bytes
 * disagree. The helpers at the top build heads that are hard to write as literals. Two smaller
 * tables test the extension functions, languageForExtension and extensionOf, on their own.
 */
#include "PreviewSamples.h"
#include "TestRegistry.h"

#include "Previews/PreviewClassifier.h"

#include <QTest>

#include <optional>

using namespace Pelk;
using PreviewClass = PreviewClassifier::PreviewClass;
using Kind = PreviewClass::Kind;

// QTest::addColumn and QFETCH need these types known to Qt's meta-type system. The macro has to
// stand outside any namespace and before the first use.
Q_DECLARE_METATYPE(std::optional<QByteArray>)
Q_DECLARE_METATYPE(PreviewClassifier::PreviewClass)

namespace {

// A row value must have exactly the type of its column, so the bytes are wrapped in the optional
// here. A plain literal passed in ends at its first zero byte; heads that need their zeros build a
// QByteArray with an explicit length.
std::optional<QByteArray> head(const QByteArray &bytes) { return bytes; }
// No head is not the same as an empty one: for the name "blob" an empty head gives text and an
// absent one gives binary.
const std::optional<QByteArray> kNoHead = std::nullopt;

PreviewClass of(Kind kind) { return PreviewClass::of(kind); }

// Cyrillic text whose head ends with the first byte of a two-byte letter.
QByteArray cutCyrillic()
{
    // The letter is the two bytes D0 B6, and the "a" in front puts D0 at the odd offsets. A cut at
    // an even length therefore ends on D0. The text has 4097 bytes, so the assertion below fails,
    // in builds that have assertions on, if headBytes becomes odd or grows past 4096.
    const QByteArray cut = QByteArray(QByteArray("a") + QStringLiteral("ж").toUtf8().repeated(2048)).left(PreviewClassifier::headBytes);
    Q_ASSERT(uchar(cut.back()) == 0xD0);
    return cut;
}

// Every byte value but zero, over and over: what a compressed or machine file looks like.
QByteArray noisyBytes(qsizetype size)
{
    QByteArray bytes;
    // 37 and 255 have no common factor, so 255 steps visit each value from 1 to 255 once,
    // beginning 1, 38, 75. Leaving out zero matters: a classifier that looked only for zero bytes
    // would take this for text.
    for (qsizetype i = 0; bytes.size() < size; ++i)
        bytes.append(char(1 + (i * 37) % 255));
    return bytes;
}

// Latin-1 text whose first accented letter lies at offset.
QByteArray latin1Text(qsizetype offset)
{
    // With an offset of 100 the unit is 100 letters "a" and then "Caf", so its first byte above
    // 127 is at index 103. E9 followed by a space is not valid UTF-8, which keeps the text from
    // passing as such.
    const QByteArray unit = QByteArray(offset, 'a') + "Caf\xE9 cr\xE8me, na\xEFve \xA9 2009\r\n";
    return unit.repeated(8).left(PreviewClassifier::headBytes);
}

} // namespace

class PreviewClassifierTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void classify_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<std::optional<QByteArray>>("magic");
        QTest::addColumn<PreviewClass>("expected");

        // Signatures decide first, whatever the name says.
        QTest::newRow("png bytes named txt") << "a.txt" << head("\x89PNG\r\n\x1A\n....") << of(Kind::image);
        QTest::newRow("jpeg") << "a" << head("\xFF\xD8\xFF\xE0") << of(Kind::image);
        QTest::newRow("gif87a") << "a" << head("GIF87a") << of(Kind::image);
        QTest::newRow("gif89a") << "a.md" << head("GIF89a") << of(Kind::image);
        // The length is passed because the literal contains zero bytes. "WEBP" at offset 8 is what
        // tells this apart from other RIFF files.
        QTest::newRow("webp") << "a" << head(QByteArray("RIFF\x10\0\0\0WEBPVP8 ", 16)) << of(Kind::image);
        // The literal is split because "f" is a hexadecimal digit and would otherwise be read as
        // part of the escape before it. The brand is the four bytes after "ftyp".
        QTest::newRow("heic brand") << "a" << head(QByteArray("\0\0\0\x18" "ftypheic", 12)) << of(Kind::image);
        QTest::newRow("mif1 brand") << "a" << head(QByteArray("\0\0\0\x18" "ftypmif1", 12)) << of(Kind::image);
        QTest::newRow("mp4 brand") << "a.swift" << head(QByteArray("\0\0\0\x18" "ftypisom", 12)) << of(Kind::video);
        QTest::newRow("m4a brand") << "a" << head(QByteArray("\0\0\0\x1C" "ftypM4A ", 12)) << of(Kind::video);
        // An unreadable brand is still an ftyp file and goes the same way as the other brands that
        // name no image.
        QTest::newRow("brand not ascii") << "a" << head(QByteArray("\0\0\0\x18" "ftyp\xE9" "eic", 12)) << of(Kind::video);
        // RIFF without "WEBP" at offset 8 does not end the search: "ftyp" stands at offset 4 and
        // the brand "heic" at 8, so the result is an image.
        QTest::newRow("riff not webp is tested for ftyp") << "a" << head("RIFFftypheic") << of(Kind::image);
        QTest::newRow("zip named docx") << "report.docx" << head("PK\x03\x04\x14\0") << of(Kind::archive);
        QTest::newRow("zip named py") << "tool.py" << head("PK\x03\x04\x14\0") << of(Kind::archive);
        QTest::newRow("empty zip") << "a" << head("PK\x05\x06") << of(Kind::archive);
        QTest::newRow("gzip named json") << "data.json" << head("\x1F\x8B\x08\0") << of(Kind::archive);
        QTest::newRow("7z") << "a" << head(QByteArray("7z\xBC\xAF\x27\x1C\0\x04", 8)) << of(Kind::archive);
        QTest::newRow("rar") << "a" << head("Rar!\x1A\x07\0") << of(Kind::archive);

        // The type by name, then the extension tables.
        QTest::newRow("docx unread") << "report.docx" << kNoHead << of(Kind::archive);
        // With no head there is nothing to contradict the name, so the name alone decides.
        QTest::newRow("movie unread named like code") << "clip.mp4" << kNoHead << of(Kind::video);
        QTest::newRow("audio is video") << "song.mp3" << head(QByteArray("\xFF\xFB\x90\0", 4)) << of(Kind::video);
        QTest::newRow("image by type") << "scan.tiff" << head(QByteArray("II*\0", 4)) << of(Kind::image);
        QTest::newRow("swift unread") << "Main.swift" << kNoHead << PreviewClass::code("swift");
        QTest::newRow("upper-case extension") << "Main.SWIFT" << head("let x = 1") << PreviewClass::code("swift");
        // The same extension is used for video transport streams. A text head makes it TypeScript
        // here, while the stream bytes in a later row give binary.
        QTest::newRow("typescript") << "app.ts" << head("const x: number = 1;\n") << PreviewClass::code("typescript");
        QTest::newRow("tsx") << "view.tsx" << head("export {}") << PreviewClass::code("typescript");
        QTest::newRow("README.MD") << "README.MD" << head("# Title") << of(Kind::markdown);
        QTest::newRow("json by type") << "data.json" << head("{}") << of(Kind::json);
        QTest::newRow("ndjson") << "log.ndjson" << head("{}\n{}") << of(Kind::json);
        QTest::newRow("yml") << "ci.yml" << head("a: b") << of(Kind::yaml);
        QTest::newRow("csv") << "t.csv" << head("a,b") << of(Kind::text);
        QTest::newRow("tgz unread") << "x.tgz" << kNoHead << of(Kind::archive);
        // A text head does not overturn an archive extension, unlike the image and video names
        // further down.
        QTest::newRow("rar extension") << "x.rar" << head("text") << of(Kind::archive);
        QTest::newRow("plain text type") << "notes.text" << head("hello") << of(Kind::text);

        // The text test last.
        QTest::newRow("Makefile ascii") << "Makefile" << head("all:\n\tcc x.c\n") << of(Kind::text);
        QTest::newRow("Makefile with a zero byte") << "Makefile" << head(QByteArray("all:\0", 5)) << of(Kind::binary);
        // A WebP signature or an ftyp brand ends at byte 12, so a head of eleven bytes can match
        // neither and goes on to the text test.
        QTest::newRow("eleven bytes of RIFF") << "blob" << head("RIFFabcdefg") << of(Kind::text);
        QTest::newRow("invalid utf-8") << "blob" << head("caf\xE9 ") << of(Kind::binary);
        QTest::newRow("empty head") << "blob" << head(QByteArray()) << of(Kind::text);
        QTest::newRow("absent head") << "blob" << kNoHead << of(Kind::binary);
        // A full head that ends inside a letter is text cut short, not binary.
        QTest::newRow("cyrillic cut at the head's end") << "notes" << head(cutCyrillic()) << of(Kind::text);

        // The head decides what a name may claim.
        QTest::newRow("transport stream named ts") << "clip.ts" << head(PreviewSamples::transportStream(22).left(PreviewClassifier::headBytes)) << of(Kind::binary);
        QTest::newRow("binary named py") << "tool.py" << head(QByteArray("\x7F" "ELF\x02\x01\0", 7)) << of(Kind::binary);
        QTest::newRow("binary named json") << "data.json" << head(QByteArray("\0\x01\x02", 3)) << of(Kind::binary);
        // These bytes contain no zero, so the head has to be refused on other grounds than in the
        // rows around it.
        QTest::newRow("binary named md") << "notes.md" << head(noisyBytes(4096)) << of(Kind::binary);
        QTest::newRow("binary named txt") << "notes.txt" << head(QByteArray("a\0b", 3)) << of(Kind::binary);
        // The head has no image signature and reads as text, so the claim of the name is dropped.
        QTest::newRow("text named png") << "logo.png" << head("<svg/>") << of(Kind::text);
        QTest::newRow("text named mp4") << "clip.mp4" << head("not a film") << of(Kind::text);

        // Legacy (Latin-1) text is text wherever its first accented byte lies, when its name or
        // type says text; bytes that are no text stay a dump whatever the name.
        QTest::newRow("latin-1 at the start") << "notes.txt" << head(latin1Text(0)) << of(Kind::text);
        QTest::newRow("latin-1 after 100 bytes") << "notes.txt" << head(latin1Text(100)) << of(Kind::text);
        QTest::newRow("latin-1 log") << "server.log" << head(latin1Text(10)) << of(Kind::text);
        // Bytes that are not UTF-8 do not reduce the file to plain text; the kind claimed by the
        // name is kept.
        QTest::newRow("latin-1 markdown") << "LISEZMOI.md" << head("# R\xE9sum\xE9\n") << of(Kind::markdown);
        QTest::newRow("latin-1 python") << "old.py" << head("# -*- coding: latin-1 -*-\ns = 'd\xE9j\xE0'\n") << PreviewClass::code("python");
        QTest::newRow("latin-1 by type") << "notes.asc" << head(latin1Text(0)) << of(Kind::text);
        // The same bytes as in the first Latin-1 row, but a name without an extension makes no
        // claim to text, so they count as binary.
        QTest::newRow("latin-1 without a claim") << "blob" << head(latin1Text(0)) << of(Kind::binary);
        QTest::newRow("noise named txt") << "notes.txt" << head(noisyBytes(4096)) << of(Kind::binary);
        QTest::newRow("elf named txt") << "notes.txt" << head(QByteArray("\x7F" "ELF\x02\x01\x01\0", 8).repeated(500)) << of(Kind::binary);
    }

    void classify()
    {
        QFETCH(QString, name);
        QFETCH(std::optional<QByteArray>, magic);
        QFETCH(PreviewClass, expected);
        // The directory is made up, so the result has to come from the name and the bytes in the
        // row, not from a file on disk.
        const PreviewClass found = PreviewClassifier::classify(QUrl::fromLocalFile(QStringLiteral("/nowhere/") + name), magic);
        // Kind and language are compared separately, so a failure shows which of the two is wrong.
        QCOMPARE(int(found.kind), int(expected.kind));
        QCOMPARE(found.language, expected.language);
    }

    void languageTable_data()
    {
        QTest::addColumn<QString>("extension");
        QTest::addColumn<QString>("language"); // empty: none
        // The lookup is exact and expects lower case: "SWIFT" finds nothing here, while a file
        // called Main.SWIFT is still classified as Swift code. Folding the case is the work of
        // extensionOf, as its "a.Swift" row shows.
        const std::pair<const char *, const char *> rows[] = {
            {"swift", "swift"},  {"py", "python"},      {"pyw", "python"},      {"js", "javascript"},
            {"mjs", "javascript"}, {"cjs", "javascript"}, {"jsx", "javascript"}, {"ts", "typescript"},
            {"tsx", "typescript"}, {"html", "html"},     {"htm", "html"},        {"xhtml", "html"},
            {"css", "css"},      {"sh", "shell"},       {"bash", "shell"},      {"zsh", "shell"},
            {"ksh", "shell"},    {"SWIFT", ""},         {"", ""},               {"rs", ""},
        };
        // The empty extension gets a readable row name in place of an empty one.
        for (const auto &[extension, language] : rows)
            QTest::newRow(*extension ? extension : "(none)") << QString::fromLatin1(extension) << QString::fromLatin1(language);
    }

    void languageTable()
    {
        QFETCH(QString, extension);
        QFETCH(QString, language);
        // A missing language becomes an empty string, which matches the empty second column.
        QCOMPARE(PreviewClassifier::languageForExtension(extension).value_or(QString()), language);
    }

    void extensions_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("extension");
        QTest::newRow("plain") << "a.Swift" << "swift";
        QTest::newRow("last dot") << "a.tar.GZ" << "gz";
        // A dot at the very start belongs to the name and begins no extension.
        QTest::newRow("hidden file") << ".bashrc" << "";
        QTest::newRow("trailing dot") << "a." << "";
        QTest::newRow("none") << "Makefile" << "";
    }

    void extensions()
    {
        QFETCH(QString, name);
        QFETCH(QString, extension);
        QCOMPARE(PreviewClassifier::extensionOf(name), extension);
    }
};

PELK_TEST_CLASS(PreviewClassifierTest)
#include "PreviewClassifierTest.moc"
