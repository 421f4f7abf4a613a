/*
 * Checks the file name rules with a table: validate_data supplies names with the exact message
 * expected, and validate runs once per row and compares. An empty message stands for an accepted
 * name.
 */
#include "TestRegistry.h"

#include "Filenames/FilenameValidator.h"

#include <QTest>

using namespace Pelk;

class FilenameValidatorTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void validate_data()
    {
        // Compared word for word with the validator's result, so a change of wording there has to
        // be repeated here.
        const QString empty = QStringLiteral("Filename cannot be empty.");
        const QString slash = QStringLiteral("Filename cannot contain '/'.");
        const QString nul = QStringLiteral("Filename cannot contain a NUL byte.");
        const QString tooLong = QStringLiteral("Filename is too long (max 255 bytes).");
        const QString accepted;
        const QChar nulChar(u'\0');

        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("message");
        QTest::newRow("empty") << QString() << empty;
        QTest::newRow("slash") << QStringLiteral("a/b") << slash;
        QTest::newRow("slash alone") << QStringLiteral("/") << slash;
        QTest::newRow("NUL") << (QStringLiteral("a") + nulChar + QStringLiteral("b")) << nul;
        QTest::newRow("dot") << QStringLiteral(".") << QStringLiteral("Filename '.' is reserved.");
        QTest::newRow("dot dot") << QStringLiteral("..") << QStringLiteral("Filename '..' is reserved.");
        // Just the exact names "." and ".." are reserved; other names that begin with a dot pass.
        QTest::newRow("three dots") << QStringLiteral("...") << accepted;
        QTest::newRow("hidden") << QStringLiteral(".hidden") << accepted;
        QTest::newRow("colon") << QStringLiteral("a:b") << accepted;
        QTest::newRow("blanks around") << QStringLiteral(" padded ") << accepted;
        QTest::newRow("shell characters") << QStringLiteral("$(rm -rf ~); `x` *") << accepted;

        // The limit counts UTF-8 bytes, not characters, so the rows sit on both sides of 255: 128
        // * 2 = 256 fails, while 127 * 2 + 1 and 85 * 3 are both 255 and pass.
        QTest::newRow("255 ASCII bytes") << QString(255, u'a') << accepted;
        QTest::newRow("256 ASCII bytes") << QString(256, u'a') << tooLong;
        QTest::newRow("128 two-byte characters") << QString(128, u'é') << tooLong;
        QTest::newRow("127 two-byte characters and one byte") << (QString(127, u'é') + u'a') << accepted;
        QTest::newRow("85 three-byte characters") << QString(85, u'✓') << accepted;
        // This character takes two UTF-16 units, so one QChar cannot hold it and the string is
        // repeated instead. 64 * 4 = 256 bytes is too long; 63 * 4 + 3 = 255 fits.
        QTest::newRow("64 four-byte characters") << QStringLiteral("😀").repeated(64) << tooLong;
        QTest::newRow("63 four-byte characters and three bytes") << (QStringLiteral("😀").repeated(63) + QStringLiteral("abc")) << accepted;

        // The first failing check wins.
        QTest::newRow("slash and too long") << (QStringLiteral("a/") + QString(300, u'b')) << slash;
        // The NUL stands first in the name, yet the slash is reported: the order of the checks
        // decides, not the position.
        QTest::newRow("slash before NUL") << (QString(nulChar) + QStringLiteral("/")) << slash;
        QTest::newRow("NUL and too long") << (QString(300, u'b') + nulChar) << nul;
    }

    void validate()
    {
        QFETCH(QString, name);
        QFETCH(QString, message);
        const std::optional<QString> result = FilenameValidator::validate(name);
        if (message.isEmpty()) {
            // The fallback is needed because an accepted name leaves no value to read for the
            // failure text.
            QVERIFY2(!result, qPrintable(result.value_or(QString())));
        } else {
            // Leaves the test when there is no message, so the next line never reads an empty
            // optional.
            QVERIFY(result);
            QCOMPARE(*result, message);
        }
    }
};

PELK_TEST_CLASS(FilenameValidatorTest)
#include "FilenameValidatorTest.moc"
