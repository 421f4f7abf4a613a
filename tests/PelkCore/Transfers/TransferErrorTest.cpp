/*
 * Runs one table of transfer errors through a single test: each row names a kind, errorNamed
 * builds the matching error, and the body compares its texts with the row. Two texts are kept
 * apart, the description, which carries the case name, and the sentence, which message() and
 * what() must both give. Two last checks hold for the sentence of any row, so an added row is
 * tested for its form as well as its exact words.
 */
#include "TestRegistry.h"

#include "Transfers/TransferError.h"

#include <QRegularExpression>
#include <QTest>

using namespace Pelk;

namespace {

// The error of each row, by its case name.
TransferError errorNamed(const QString &kind, const QString &message)
{
    if (kind == QLatin1String("cancelled"))
        return TransferError::cancelled();
    if (kind == QLatin1String("sourceMissing"))
        return TransferError::sourceMissing();
    if (kind == QLatin1String("destinationExists"))
        return TransferError::destinationExists();
    if (kind == QLatin1String("verificationFailed"))
        return TransferError::verificationFailed();
    if (kind == QLatin1String("unsupportedFileType"))
        return TransferError::unsupportedFileType();
    // This kind carries the names of kept items, yet its row expects the bare case name as
    // description, so the list must not show up there.
    if (kind == QLatin1String("changedAfterCopy"))
        return TransferError::changedAfterCopy({QStringLiteral("a.txt")});
    // Any name not matched above ends here, so a mistyped kind in a row builds an underlying error
    // and fails when its description is compared.
    return TransferError::underlying(message);
}

} // namespace

// Every kind of transfer error says a sentence of its own, shown as it stands wherever the
// error itself is shown; its description stays the case name that a job's status reads.
class TransferErrorTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void everyKindHasItsSentence_data()
    {
        // Qt Test pairs this slot with the test by the _data suffix, and QFETCH looks columns up
        // by name and type, so both sides must change together.
        QTest::addColumn<QString>("kind");
        // Read for the underlying rows only; the other rows leave it null.
        QTest::addColumn<QString>("wrapped");
        QTest::addColumn<QString>("description");
        QTest::addColumn<QString>("sentence");
        QTest::newRow("underlying") << QStringLiteral("underlying") << QStringLiteral("“a.txt” couldn’t be read.")
                                    << QStringLiteral("underlying(message: \"“a.txt” couldn’t be read.\")")
                                    << QStringLiteral("“a.txt” couldn’t be read.");
        // With nothing to wrap, the sentence falls back to a general one while the description
        // still shows the empty quotes.
        QTest::newRow("underlying without a message") << QStringLiteral("underlying") << QString()
                                                      << QStringLiteral("underlying(message: \"\")")
                                                      << QStringLiteral("The transfer failed.");
        QTest::newRow("cancelled") << QStringLiteral("cancelled") << QString() << QStringLiteral("cancelled")
                                   << QStringLiteral("The transfer was cancelled.");
        QTest::newRow("sourceMissing") << QStringLiteral("sourceMissing") << QString() << QStringLiteral("sourceMissing")
                                       << QStringLiteral("The item to copy or move no longer exists.");
        QTest::newRow("destinationExists") << QStringLiteral("destinationExists") << QString() << QStringLiteral("destinationExists")
                                           << QStringLiteral("An item with the same name already exists at the destination.");
        QTest::newRow("verificationFailed") << QStringLiteral("verificationFailed") << QString() << QStringLiteral("verificationFailed")
                                            << QStringLiteral("The item wasn’t transferred because its copy didn’t match it.");
        QTest::newRow("unsupportedFileType")
            << QStringLiteral("unsupportedFileType") << QString() << QStringLiteral("unsupportedFileType")
            << QStringLiteral("The item can’t be copied or moved because it isn’t a file, a folder or a link.");
        QTest::newRow("changedAfterCopy") << QStringLiteral("changedAfterCopy") << QString() << QStringLiteral("changedAfterCopy")
                                          << QStringLiteral("Items that changed after they were copied weren’t moved; they stay where they were.");
    }
    void everyKindHasItsSentence()
    {
        QFETCH(QString, kind);
        QFETCH(QString, wrapped);
        QFETCH(QString, description);
        const TransferError error = errorNamed(kind, wrapped);
        QFETCH(QString, sentence);
        QCOMPARE(error.description(), description);
        QCOMPARE(error.message(), sentence);
        // what() gives bytes, and sentences with curly quotes come back intact only when decoded
        // as UTF-8.
        QCOMPARE(QString::fromUtf8(error.what()), sentence);
        // Whatever a case carries, it reads as a sentence, never as a case name.
        QVERIFY2(error.message().endsWith(QLatin1Char('.')), qPrintable(error.message()));
        // Matches a word that starts in lower case and has a capital later, as sourceMissing does;
        // a name such as a.txt passes.
        QVERIFY2(!error.message().contains(QRegularExpression(QStringLiteral("\\b[a-z]+[A-Z]\\w*\\b"))), qPrintable(error.message()));
    }
};

// The class is defined in a .cpp, so its moc output has to be included after the definition.
PELK_TEST_CLASS(TransferErrorTest)
#include "TransferErrorTest.moc"
