/*
 * Compares the sort keys AsciiSortKeys builds with those ICU's ucol_getSortKey gives for the same
 * collator, byte for byte. Each data row opens a collator for one locale, builds the key maker
 * from it, and runs generated and fixed texts through both. A text the key maker refuses is not
 * compared; it must only leave the output untouched. A second test pins which characters are taken
 * and which refused.
 */
#include "TestRegistry.h"

#include "Platform/AsciiSortKeys.h"

#include <QRandomGenerator>
#include <QTest>

#include <memory>
#include <string>

#include <unicode/ucol.h>

using namespace Pelk;

namespace {

using Collator = std::unique_ptr<UCollator, decltype(&ucol_close)>;

// As Collation makes its collators: secondary strength, normalisation on.
Collator open(const char *locale, bool numeric)
{
    // ICU functions return at once when handed a failure code, so the status has to start out
    // clean before it is passed from call to call.
    UErrorCode status = U_ZERO_ERROR;
    Collator collator(ucol_open(locale, &status), &ucol_close);
    ucol_setAttribute(collator.get(), UCOL_STRENGTH, UCOL_SECONDARY, &status);
    ucol_setAttribute(collator.get(), UCOL_NORMALIZATION_MODE, UCOL_ON, &status);
    if (numeric)
        ucol_setAttribute(collator.get(), UCOL_NUMERIC_COLLATION, UCOL_ON, &status);
    return collator;
}

std::string icuKey(const UCollator *collator, const QString &text)
{
    // ICU writes into a buffer sized beforehand: the longest random text, 255 units, gets 4 * 255
    // + 64 = 1084 bytes.
    std::string key(4 * size_t(text.size()) + 64, '\0');
    const int32_t length = ucol_getSortKey(collator, reinterpret_cast<const UChar *>(text.utf16()), int32_t(text.size()),
                                           reinterpret_cast<uint8_t *>(key.data()), int32_t(key.size()));
    // The length ICU returns counts the key's closing zero byte, so the comparison covers that
    // terminator too.
    key.resize(size_t(length));
    return key;
}

} // namespace

class AsciiSortKeysTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void sameKeysAsICU_data()
    {
        QTest::addColumn<QByteArray>("locale");
        QTest::addColumn<bool>("numeric");
        for (const char *locale : {"", "en_US", "de_DE", "da_DK", "cs_CZ", "sv_SE", "fr_CA", "th_TH", "ja_JP", "el_GR",
                                   "es_ES@collation=traditional", "hu_HU"}) {
            // Twelve locales, each with and without numeric collation, give 24 rows.
            QTest::addRow("%s", *locale ? locale : "root") << QByteArray(locale) << false;
            QTest::addRow("%s, numbers by value", *locale ? locale : "root") << QByteArray(locale) << true;
        }
    }

    // Whatever the locale's tailoring, a key made here is ICU's own; what cannot be made here
    // is left to ICU.
    void sameKeysAsICU()
    {
        QFETCH(QByteArray, locale);
        QFETCH(bool, numeric);
        const Collator collator = open(locale.constData(), numeric);
        const AsciiSortKeys keys(collator.get());
        QStringList texts;
        // All 95 printable ASCII characters, alone and in ordered pairs: 95 + 95 * 95 = 9120
        // texts. The pairs bring out letters a locale sorts as one, such as Danish "aa".
        for (char16_t a = 0x20; a < 0x7f; ++a) {
            texts << QString(QChar(a));
            for (char16_t b = 0x20; b < 0x7f; ++b)
                texts << QString(QChar(a)) + QChar(b);
        }
        // The fixed seed gives the same texts on each run, so a failure can be repeated.
        QRandomGenerator random(7);
        const QString common = QStringLiteral("aaabcdeeefghiijklmnooprsstuvwxyzAEIOU0123456789._- ");
        for (int i = 0; i < 4000; ++i) {
            QString text;
            // Every tenth text is 1 to 255 characters long, the others 1 to 40.
            const int length = 1 + int(random.bounded(i % 10 == 0 ? 255 : 40));
            for (int c = 0; c < length; ++c) {
                // Odd rounds draw from the common characters, even ones from all of printable
                // ASCII, which includes the long texts.
                text += i % 2 ? common[random.bounded(common.size())] : QChar(char16_t(0x20 + random.bounded(95)));
            }
            texts << text;
        }
        texts << QStringLiteral("libc.so.6") << QStringLiteral("README.md") << QStringLiteral("Aachen chata dzsungel")
              << QStringLiteral("file10") << QStringLiteral("file9") << QStringLiteral("caf\u00e9") << QStringLiteral("tab\there");
        int made = 0;
        for (const QString &text : std::as_const(texts)) {
            // The prefix shows that append adds to what is there, and that a refusal leaves no
            // half-written key behind.
            std::string mine = "before";
            if (!keys.append(text, mine)) {
                QCOMPARE(mine, std::string("before"));
                continue;
            }
            ++made;
            // The six characters of "before" are skipped; the rest must be the whole ICU key.
            QVERIFY2(mine.substr(6) == icuKey(collator.get(), text), qPrintable(QString::fromLatin1(locale) + QStringLiteral(": ") + text));
        }
        // The usual names are made here, not left to ICU (numbers by value aside).
        if (!numeric && (locale.isEmpty() || locale == "en_US" || locale == "de_DE"))
            QVERIFY2(made > texts.size() * 9 / 10, qPrintable(QString::number(made)));
    }

    void whatIsLeftToICU()
    {
        const Collator english = open("en_US", false);
        const AsciiSortKeys plain(english.get());
        QVERIFY(plain.isUsable());
        for (const char16_t c : {u'a', u'Z', u'0', u'9', u'.', u'-', u'_', u' ', u'~', u'('})
            QVERIFY(plain.keysCharacter(c));
        QVERIFY(!plain.keysCharacter(u'\t'));
        QVERIFY(!plain.keysCharacter(u'\u00e9'));
        // Numbers by their value have keys of their own form.
        const Collator natural = open("en_US", true);
        // Numeric collation rules out the digits alone; letters are still keyed here.
        const AsciiSortKeys numbers(natural.get());
        QVERIFY(numbers.keysCharacter(u'a'));
        QVERIFY(!numbers.keysCharacter(u'7'));
        // Danish "aa" sorts as one letter: neither of its parts is made here.
        const Collator danish = open("da_DK", false);
        const AsciiSortKeys da(danish.get());
        QVERIFY(!da.keysCharacter(u'a'));
        QVERIFY(da.keysCharacter(u'b'));
    }
};

PELK_TEST_CLASS(AsciiSortKeysTest)
#include "AsciiSortKeysTest.moc"
