#include "TestRegistry.h"

#include "Archives/ArchiveError.h"

#include <QRegularExpression>
#include <QTest>

using namespace Pelk;

namespace {

// The error of each row, by its case name and what it carries.
ArchiveError errorNamed(const QString &kind, const QString &detail)
{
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
    if (kind == QLatin1String("unknownFormat"))
        return ArchiveError::unknownFormat();
    return ArchiveError::encryptionNotSupported();
}

} // namespace

// Every kind of archive error says a sentence (with its technical reason, where it has one, in
// parentheses), never its case name; the views word the failures they show themselves.
class ArchiveErrorTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void everyKindHasItsSentence_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("detail");
        QTest::addColumn<QString>("sentence");
        QTest::newRow("unsupportedFormat, a ZIP method") << QStringLiteral("unsupportedFormat") << QStringLiteral("zip")
            << QStringLiteral("The ZIP archive uses a compression method that isn’t supported.");
        QTest::newRow("unsupportedFormat, RAR") << QStringLiteral("unsupportedFormat") << QStringLiteral("rar")
            << QStringLiteral("RAR archives aren’t supported.");
        QTest::newRow("unsupportedFormat, 7-Zip") << QStringLiteral("unsupportedFormat") << QStringLiteral("sevenZip")
            << QStringLiteral("7-Zip archives aren’t supported.");
        QTest::newRow("unsupportedFormat, none named") << QStringLiteral("unsupportedFormat") << QString()
            << QStringLiteral("This kind of archive isn’t supported.");
        QTest::newRow("corruptedArchive") << QStringLiteral("corruptedArchive") << QStringLiteral("tar body overflow")
            << QStringLiteral("The archive is damaged or incomplete (tar body overflow).");
        QTest::newRow("corruptedArchive without a reason") << QStringLiteral("corruptedArchive") << QString()
            << QStringLiteral("The archive is damaged or incomplete.");
        QTest::newRow("compressionFailed") << QStringLiteral("compressionFailed") << QStringLiteral("gzip stream too short")
            << QStringLiteral("The archive’s compressed data couldn’t be processed (gzip stream too short).");
        QTest::newRow("unsafeEntryPath") << QStringLiteral("unsafeEntryPath") << QStringLiteral("../etc/passwd")
            << QStringLiteral("The archive wasn’t extracted because “../etc/passwd” in it would land outside the destination folder.");
        QTest::newRow("entryNotFound") << QStringLiteral("entryNotFound") << QStringLiteral("docs/a.txt")
            << QStringLiteral("“docs/a.txt” isn’t in the archive.");
        QTest::newRow("io") << QStringLiteral("io") << QStringLiteral("tar entry too large: big.bin")
            << QStringLiteral("The archive couldn’t be written (tar entry too large: big.bin).");
        QTest::newRow("unknownFormat") << QStringLiteral("unknownFormat") << QString()
            << QStringLiteral("The file isn’t an archive of a kind that can be opened.");
        QTest::newRow("encryptionNotSupported") << QStringLiteral("encryptionNotSupported") << QString()
            << QStringLiteral("Encrypted archives aren’t supported.");
    }
    void everyKindHasItsSentence()
    {
        QFETCH(QString, kind);
        QFETCH(QString, detail);
        QFETCH(QString, sentence);
        const ArchiveError error = errorNamed(kind, detail);
        QCOMPARE(error.message(), sentence);
        QCOMPARE(QString::fromUtf8(error.what()), sentence);
        // Whatever a case carries, it reads as a sentence, never as a case name.
        QVERIFY2(error.message().endsWith(QLatin1Char('.')), qPrintable(error.message()));
        QVERIFY2(!error.message().contains(QRegularExpression(QStringLiteral("\\b[a-z]+[A-Z]\\w*\\b"))), qPrintable(error.message()));
    }
};

PELK_TEST_CLASS(ArchiveErrorTest)
#include "ArchiveErrorTest.moc"
