/*
 * Pins the sentences that archive errors show to users. Rows describe an error as two strings, its
 * kind and the detail it carries; errorNamed turns them into an ArchiveError, whose message is
 * compared with the expected sentence. The first test takes the error as built, the second
 * attaches an archive member to it through inMember and checks how the wording changes. The
 * details are matched as text, so rewording a reason where it is raised can change the sentence a
 * user sees.
 */
#include "TestRegistry.h"

#include "Archives/ArchiveError.h"

#include <QRegularExpression>
#include <QTest>

using namespace Pelk;

namespace {

// The error of each row, by its case name and what it carries.
ArchiveError errorNamed(const QString &kind, const QString &detail)
{
    // A detail that names no format falls back to unknown: "rar" gives the RAR sentence, while an
    // empty detail gives "this kind of archive".
    if (kind == QLatin1String("unsupportedFormat"))
        return ArchiveError::unsupportedFormat(ArchiveFormats::fromRawValue(detail).value_or(ArchiveFormat::unknown));
    if (kind == QLatin1String("corruptedArchive"))
        return ArchiveError::corruptedArchive(detail);
    if (kind == QLatin1String("compressionFailed"))
        return ArchiveError::compressionFailed(detail);
    if (kind == QLatin1String("unsafeEntryPath"))
        return ArchiveError::unsafeEntryPath(detail);
    if (kind == QLatin1String("entryNotFound"))
        return ArchiveError::entryNotFound(detail);
    if (kind == QLatin1String("io"))
        return ArchiveError::io(detail);
    // This kind and the one below carry no detail, so whatever the row holds there is dropped.
    if (kind == QLatin1String("unknownFormat"))
        return ArchiveError::unknownFormat();
    // Any kind not matched above ends here, so a misspelt kind in a row shows up as an unexpected
    // sentence about encryption.
    return ArchiveError::encryptionNotSupported();
}

} // namespace

// Every kind of archive error says a sentence that says why (the damaged part in a user's words,
// the reason as it stands where there are no such words), never its case name.
class ArchiveErrorTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void everyKindHasItsSentence_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("detail");
        QTest::addColumn<QString>("sentence");
        // ZIP is a format Pelk does read, so unsupportedFormat with "zip" speaks of the
        // compression method of an item and not of the archive's format.
        QTest::newRow("unsupportedFormat, a ZIP method") << QStringLiteral("unsupportedFormat") << QStringLiteral("zip")
            << QStringLiteral("The archive holds an item compressed by a method Pelk can’t read.");
        QTest::newRow("unsupportedFormat, RAR") << QStringLiteral("unsupportedFormat") << QStringLiteral("rar")
            << QStringLiteral("Pelk can’t read or write RAR archives, only ZIP, tar and tar.gz archives.");
        QTest::newRow("unsupportedFormat, 7-Zip") << QStringLiteral("unsupportedFormat") << QStringLiteral("sevenZip")
            << QStringLiteral("Pelk can’t read or write 7-Zip archives, only ZIP, tar and tar.gz archives.");
        QTest::newRow("unsupportedFormat, none named") << QStringLiteral("unsupportedFormat") << QString()
            << QStringLiteral("Pelk can’t read or write this kind of archive, only ZIP, tar and tar.gz archives.");
        // The internal reason "tar body overflow" is replaced by words for users. A reason without
        // such words is shown as it stands, as a row of the member test pins.
        QTest::newRow("corruptedArchive") << QStringLiteral("corruptedArchive") << QStringLiteral("tar body overflow")
            << QStringLiteral("The archive is damaged (an item runs past the archive’s end).");
        // Without a reason there must be no empty brackets, so a general sentence takes over.
        QTest::newRow("corruptedArchive without a reason") << QStringLiteral("corruptedArchive") << QString()
            << QStringLiteral("The archive is damaged or incomplete.");
        // Likewise the colon goes when there is nothing to put after it.
        QTest::newRow("io without a description") << QStringLiteral("io") << QString()
            << QStringLiteral("The archive couldn’t be written.");
        // Despite its name this kind also covers reading: a gzip stream that ends early is
        // reported as damage to the archive.
        QTest::newRow("compressionFailed") << QStringLiteral("compressionFailed") << QStringLiteral("gzip stream too short")
            << QStringLiteral("The archive is damaged (its compressed data end too early).");
        QTest::newRow("unsafeEntryPath") << QStringLiteral("unsafeEntryPath") << QStringLiteral("../etc/passwd")
            << QStringLiteral("The archive holds an item that would be written outside the destination or through a link (../etc/passwd).");
        QTest::newRow("entryNotFound") << QStringLiteral("entryNotFound") << QStringLiteral("docs/a.txt")
            << QStringLiteral("The archive holds no item named “docs/a.txt”.");
        // The description is passed through unchanged between the colon and the closing full stop.
        QTest::newRow("io") << QStringLiteral("io") << QStringLiteral("tar entry too large: big.bin")
            << QStringLiteral("The archive couldn’t be written: tar entry too large: big.bin.");
        QTest::newRow("unknownFormat") << QStringLiteral("unknownFormat") << QString()
            << QStringLiteral("The file isn’t an archive Pelk can read (ZIP, tar or tar.gz).");
        QTest::newRow("encryptionNotSupported") << QStringLiteral("encryptionNotSupported") << QString()
            << QStringLiteral("The archive is encrypted, and Pelk doesn’t read or write encrypted archives.");
    }
    void everyKindHasItsSentence()
    {
        QFETCH(QString, kind);
        QFETCH(QString, detail);
        QFETCH(QString, sentence);
        const ArchiveError error = errorNamed(kind, detail);
        QCOMPARE(error.message(), sentence);
        // what() carries the same sentence as UTF-8. The curly apostrophes and quotes aren't
        // ASCII, so decoding it otherwise would break the comparison.
        QCOMPARE(QString::fromUtf8(error.what()), sentence);
        // Whatever a case carries, it reads as a sentence, never as a case name.
        QVERIFY2(error.message().endsWith(QLatin1Char('.')), qPrintable(error.message()));
        // Matches a word that starts in lower case and has a capital later, as "corruptedArchive"
        // does; "ZIP", "Pelk" and "tar.gz" pass. Details shown as they stand are searched too, so
        // a row whose file name is in camel case would fail here.
        QVERIFY2(!error.message().contains(QRegularExpression(QStringLiteral("\\b[a-z]+[A-Z]\\w*\\b"))), qPrintable(error.message()));
    }

    // A failure met in one member names it; one about the archive as a whole says the same
    // sentence as before, whatever member it was met in.
    void membersAreNamed_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("detail");
        QTest::addColumn<QString>("sentence");
        QTest::newRow("checksum") << QStringLiteral("corruptedArchive") << QStringLiteral("crc mismatch")
            << QStringLiteral("The archive’s item “docs/a b.txt” is damaged (its contents don’t match their checksum).");
        QTest::newRow("header") << QStringLiteral("corruptedArchive") << QStringLiteral("tar size field")
            << QStringLiteral("The archive’s item “docs/a b.txt” is damaged (its header is damaged).");
        // The bare error says "an item runs past the archive’s end"; once the member is named, the
        // reason refers back to it with "it".
        QTest::newRow("past the end") << QStringLiteral("corruptedArchive") << QStringLiteral("tar body overflow")
            << QStringLiteral("The archive’s item “docs/a b.txt” is damaged (it runs past the archive’s end).");
        QTest::newRow("deflate data") << QStringLiteral("compressionFailed") << QStringLiteral("compression_stream_process error")
            << QStringLiteral("The archive’s item “docs/a b.txt” is damaged (its compressed data can’t be decoded).");
        // The same detail reads "its compressed data end too early" without a member. Here "its"
        // would point at the item, so the wording names the archive's data instead.
        QTest::newRow("gzip cut inside it") << QStringLiteral("compressionFailed") << QStringLiteral("gzip stream too short")
            << QStringLiteral("The archive’s item “docs/a b.txt” is damaged (the archive’s compressed data end inside it).");
        QTest::newRow("a reason without words") << QStringLiteral("corruptedArchive") << QStringLiteral("odd field")
            << QStringLiteral("The archive’s item “docs/a b.txt” is damaged (odd field).");
        QTest::newRow("a method") << QStringLiteral("unsupportedFormat") << QStringLiteral("zip")
            << QStringLiteral("The archive’s item “docs/a b.txt” is compressed by a method Pelk can’t read.");
        QTest::newRow("encrypted") << QStringLiteral("encryptionNotSupported") << QString()
            << QStringLiteral("The archive’s item “docs/a b.txt” is encrypted, and Pelk doesn’t read or write encrypted archives.");
        // From here on the sentence leaves out the attached member: the table of contents belongs
        // to the whole archive.
        QTest::newRow("the table of contents") << QStringLiteral("corruptedArchive") << QStringLiteral("central header truncated")
            << QStringLiteral("The archive is damaged (its table of contents is damaged).");
        // A compressor that can't start says nothing about the archive, so the sentence speaks of
        // neither damage nor an item.
        QTest::newRow("the compressor") << QStringLiteral("compressionFailed") << QStringLiteral("compression_stream_init failed")
            << QStringLiteral("The compressor couldn’t start; the system may be short of memory.");
        // The error already shows the offending path, "../x", and the attached member must not
        // replace it.
        QTest::newRow("a path of its own") << QStringLiteral("unsafeEntryPath") << QStringLiteral("../x")
            << QStringLiteral("The archive holds an item that would be written outside the destination or through a link (../x).");
    }
    void membersAreNamed()
    {
        QFETCH(QString, kind);
        QFETCH(QString, detail);
        QFETCH(QString, sentence);
        // The member is attached in the same way for all rows, including those whose sentence must
        // not mention it.
        const ArchiveError error = errorNamed(kind, detail).inMember(QStringLiteral("docs/a b.txt"));
        QCOMPARE(error.message(), sentence);
        QCOMPARE(error.member(), QStringLiteral("docs/a b.txt"));
        // The summary ends with the member in brackets even where the message omits it, so the
        // place of the failure isn't lost.
        QVERIFY2(error.summary().endsWith(QStringLiteral(" (docs/a b.txt)")), qPrintable(error.summary()));
        // The member first named is kept: the failure was met there.
        QCOMPARE(error.inMember(QStringLiteral("other")).member(), QStringLiteral("docs/a b.txt"));
    }
};

PELK_TEST_CLASS(ArchiveErrorTest)
#include "ArchiveErrorTest.moc"
