/*
 * Checks two launcher sources through their static functions: typed text goes in, and a
 * calculation, a web match or nothing comes back as a std::optional. Tables come in pairs, a _data
 * slot that fills the rows and a slot of the same name that Qt Test runs once per row, fetching
 * the columns by name. The calculator tables cover values, the text shown for them, and input that
 * must be refused. The web tables test recognising the text apart from building the address, and a
 * last test joins the two steps. Rows do not depend on one another.
 */
#include "TestRegistry.h"

#include "Launcher/CalculatorSource.h"
#include "Launcher/WebSearchSource.h"

#include <QElapsedTimer>
#include <QLocale>
#include <QTest>

using namespace Pelk;

class LauncherSourcesTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test calls this before every test function and data row. The expected texts group with
    // commas and mark fractions with a point, so "1,024" must not turn into "1.024" on a machine
    // set to another locale.
    void init() { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }

    // The raw column is the double itself, the formatted one the text with grouping and at most 8
    // fraction digits. Both are checked, because rounding for display must not change the value.
    void calculates_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<double>("raw");
        QTest::addColumn<QString>("formatted");
        QTest::newRow("sum") << " 2+2\n" << 4.0 << "4";
        QTest::newRow("whole numbers divide as decimals") << "7/2" << 3.5 << "3.5";
        // Taken from the left this is (2^3)^2 = 8^2 = 64; taken from the right it would be 2^9 =
        // 512.
        QTest::newRow("power chains from the left") << "2^3^2" << 64.0 << "64";
        QTest::newRow("parenthesised base") << "(1+1)^3" << 8.0 << "8";
        // A leading sign is enough to make this a calculation, while the bare "42" in
        // givesNoResult_data() is not one.
        QTest::newRow("minus alone is an operator") << "-5" << -5.0 << "-5";
        QTest::newRow("root by power, 8 fraction digits") << "2 ^ 0.5" << std::sqrt(2.0) << "1.41421356";
        QTest::newRow("grouping") << "2^10" << 1024.0 << "1,024";
        QTest::newRow("millions") << "1000*1000" << 1e6 << "1,000,000";
        // The power binds tighter than the sign, so this is -(2^2) = -4 and not (-2)^2 = 4.
        QTest::newRow("power before sign") << "-2^2" << -4.0 << "-4";
        // A sign is accepted directly after the power operator, without parentheses.
        QTest::newRow("negative exponent") << "2^-1" << 0.5 << "0.5";
        // 3 - 1 = 2, then 2 * 2 = 4, then 4 / 4 = 1, and 1 + 1 = 2.
        QTest::newRow("precedence and blanks") << "1 + 2 * (3 - 1) / 4" << 2.0 << "2";
        // At 8 fraction digits -1e-12 rounds to zero, and the minus has to go with the digits,
        // while raw keeps the small negative value.
        QTest::newRow("tiny result is zero, never -0") << "-1/1000000000000" << -1e-12 << "0";
    }

    void calculates()
    {
        QFETCH(QString, text);
        QFETCH(double, raw);
        QFETCH(QString, formatted);
        const std::optional<CalculatorSource::Result> result = CalculatorSource::evaluate(text);
        // QVERIFY leaves the test when the optional is empty, so the lines below can dereference
        // it.
        QVERIFY(result);
        // QCOMPARE compares doubles with a relative tolerance of about 1e-12, so the literals in
        // the tables need not agree in the last bit.
        QCOMPARE(result->raw, raw);
        QCOMPARE(result->formatted, formatted);
        // The expression is the input without its outer blanks: " 2+2\n" comes back as "2+2",
        // inner blanks stay.
        QCOMPARE(result->expression, text.trimmed());
    }

    // What is shown and copied are digits of the value itself: whole numbers exactly as far as
    // a double reaches, other values from the shortest decimal that reads back as the double,
    // never the further digits of its binary expansion, and from 2^53 on never written out
    // with padding zeros but as leading digits and a power of ten. Expected texts are Python's
    // own arithmetic (exact integers, float repr), rounded half to even at 8 fraction digits.
    void showsOnlyDigitsOfTheValue_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<double>("raw");
        QTest::addColumn<QString>("formatted");
        QTest::addColumn<QString>("plain");
        // The value lies below 2^53, about 9.007e15, so it is still written out with its fraction
        // digit.
        QTest::newRow("fraction past 1e15") << "999999999999999.9+0" << 999999999999999.9 << "999,999,999,999,999.9"
                                            << "999999999999999.9";
        QTest::newRow("product past 2^64") << "12345678901234567890*10" << 1.2345678901234568e+20
                                           << "123,456,789,012,345,678,900" << "123456789012345678900";
        QTest::newRow("product past 2^53") << "123456789*987654321" << 1.2193263111263526e+17 << "121,932,631,112,635,269"
                                           << "121932631112635269";
        // The double nearest to 2^53 + 1 is 2^53, so raw ends in 992 while the text ends in 993.
        // The text therefore cannot be made from raw; it needs the exact whole number.
        QTest::newRow("2^53 + 1") << "9007199254740993*1" << 9007199254740992.0 << "9,007,199,254,740,993"
                                  << "9007199254740993";
        QTest::newRow("power past 2^64") << "2^100" << 1.2676506002282294e+30 << "1,267,650,600,228,229,401,496,703,205,376"
                                         << "1267650600228229401496703205376";
        QTest::newRow("negative past 2^64") << "-(2^63)*4" << -3.6893488147419103e+19 << "-36,893,488,147,419,103,232"
                                            << "-36893488147419103232";
        QTest::newRow("carry past 1e19") << "99999999999999999999+1" << 1e+20 << "100,000,000,000,000,000,000"
                                         << "100000000000000000000";
        // %1 and %2 are filled in by the test slot, since the number has 309 digits.
        QTest::newRow("past 128 bits, still exact") << "10^308" << 1e+308 << "%1" << "%2";
        QTest::newRow("2^127") << "2^127" << 1.7014118346046923e+38 << "170,141,183,460,469,231,731,687,303,715,884,105,728"
                               << "170141183460469231731687303715884105728";
        QTest::newRow("negative past 128 bits") << "-(2^200)" << -1.6069380442589903e+60
                                                << "-1,606,938,044,258,990,275,541,962,092,341,162,602,522,202,993,782,792,835,301,376"
                                                << "-1606938044258990275541962092341162602522202993782792835301376";
        // Both operands are far past 2^53, yet the division leaves nothing over, so the quotient
        // 2^10 stays a whole number and is written out.
        QTest::newRow("large quotient without remainder") << "2^200/2^190" << 1024.0 << "1,024" << "1024";
        // 10^20 is not divisible by 3, so the exact whole number is given up for a double. That is
        // past 2^53 and shows 9 leading digits and a power of ten.
        QTest::newRow("remainder goes on in floating point") << "10^20/3" << 3.333333333333333e+19
                                                             << "3.33333333 × 10^19" << "3.33333333e+19";
        // Adding 0.5 leaves the whole numbers, so the same 2^127 that is written out in full above
        // now appears with a power of ten.
        QTest::newRow("fraction added past 2^53") << "2^127+0.5" << 1.7014118346046923e+38 << "1.70141183 × 10^38"
                                                  << "1.70141183e+38";
        // 2^127 + 1 is odd, so halving it leaves a remainder of 1 and the result goes on as a
        // double.
        QTest::newRow("large remainder") << "(2^127+1)/2" << 8.507059173023462e+37 << "8.50705917 × 10^37"
                                         << "8.50705917e+37";
        // The point in the literal makes it a decimal value from the start. Its double equals
        // 10^20, but the digits are not written out as they are for the whole number in the carry
        // row.
        QTest::newRow("point literal past 1e20") << "100000000000000000000.5+0" << 1e+20 << "1 × 10^20" << "1e+20";
        // The product is 9.99999999996 × 10^19. Rounded to 8 fraction digits the leading part
        // becomes 10, so it must be written as 1 and the exponent raised from 19 to 20.
        QTest::newRow("rounding carries into the power") << "99999999999.6*1000000000" << 9.99999999996e+19
                                                         << "1 × 10^20" << "1e+20";
        QTest::newRow("large power of a fraction") << "1.5^200" << 1.6529199107882081e+35 << "1.65291991 × 10^35"
                                                   << "1.65291991e+35";
        QTest::newRow("binary noise rounded off") << "0.1+0.2" << 0.30000000000000004 << "0.3" << "0.3";
        // The ninth fraction digit is a 9, so the eighth goes up from 8 to 9.
        QTest::newRow("eight fraction digits, rounded") << "1234567.123456789*1" << 1234567.123456789 << "1,234,567.12345679"
                                                        << "1234567.12345679";
        QTest::newRow("repeating fraction") << "2/3" << 0.6666666666666666 << "0.66666667" << "0.66666667";
    }
    // Formatted is the text with grouping and "× 10^n", plain the same digits without grouping and
    // with "e+n". Both are compared, so a change to one must keep the other in step.
    void showsOnlyDigitsOfTheValue()
    {
        QFETCH(QString, text);
        QFETCH(double, raw);
        QFETCH(QString, formatted);
        QFETCH(QString, plain);
        // 10^308 written out: a one and 308 zeros, grouped by three.
        const QString ones = QStringLiteral("1") + QString(308, QLatin1Char('0'));
        // 309 digits split into a first group of 3 and 102 further groups, as 3 + 102 * 3 = 309.
        // Rows without the placeholder pass through both replacements unchanged.
        formatted.replace(QStringLiteral("%1"), QStringLiteral("100") + QStringLiteral(",000").repeated(102));
        plain.replace(QStringLiteral("%2"), ones);
        const std::optional<CalculatorSource::Result> result = CalculatorSource::evaluate(text);
        QVERIFY(result);
        QCOMPARE(result->raw, raw);
        QCOMPARE(result->formatted, formatted);
        QCOMPARE(result->plain, plain);
    }

    // Refused input gives an empty optional, whether it is no calculation, a malformed one, or one
    // whose result or size is out of bounds.
    void givesNoResult_data()
    {
        QTest::addColumn<QString>("text");
        // Without an operator there is nothing to work out.
        QTest::newRow("plain number") << "42";
        QTest::newRow("division by zero") << "1/0";
        QTest::newRow("zero by zero") << "0/0";
        QTest::newRow("unfinished") << "1+";
        QTest::newRow("path") << "/usr/bin";
        QTest::newRow("leading point") << ".5+1";
        QTest::newRow("home path") << "~/x-y";
        QTest::newRow("percent has no operator") << "50%";
        QTest::newRow("word with hyphen") << "x-ray";
        QTest::newRow("function") << "sqrt(4)";
        QTest::newRow("two points") << "1.2.3+1";
        QTest::newRow("implicit product") << "2(3)";
        QTest::newRow("unclosed") << "(1+2";
        // The largest finite double is about 1.8e308, so this has no raw value to return.
        QTest::newRow("overflow") << "10^400";
        // Whole-number arithmetic could hold this exactly, but it is the first power of two beyond
        // the range of a double, and a result needs both.
        QTest::newRow("exact but past a double") << "2^1024";
        // Written out, this power would have more digits than any memory holds, so it must be
        // refused before it is worked out.
        QTest::newRow("huge exponent") << "3^(10^30)";
        QTest::newRow("empty") << " \n";
        QTest::newRow("10,000 opening parentheses") << QString(10000, QLatin1Char('('));
        // At 131 characters this is far below the length of the last row, so the depth is what
        // gets it refused. With the 60 levels that nestingWithinTheLimitCalculates() accepts, it
        // brackets the limit.
        QTest::newRow("64 levels too deep") << QString(65, QLatin1Char('(')) + QStringLiteral("1") + QString(65, QLatin1Char(')'));
        // 501 characters and no parentheses: signs in a row are bounded as well.
        QTest::newRow("a run of signs") << QString(500, QLatin1Char('-')) + QStringLiteral("1");
        // 1 + 500 * 2 = 1,001 characters of an otherwise valid sum.
        QTest::newRow("over 1,000 characters") << QStringLiteral("1") + QStringLiteral("+1").repeated(500);
    }

    void givesNoResult()
    {
        QFETCH(QString, text);
        QCOMPARE(CalculatorSource::evaluate(text), std::nullopt);
    }

    void nestingWithinTheLimitCalculates()
    {
        const QString nested = QString(60, QLatin1Char('(')) + QStringLiteral("1+1") + QString(60, QLatin1Char(')'));
        const auto result = CalculatorSource::evaluate(nested);
        QVERIFY(result);
        QCOMPARE(result->raw, 2.0);
    }

    void matchesWeb_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("kind"); // "url", "search" or "" for none
        QTest::addColumn<QString>("payload");
        QTest::newRow("search") << "?weather today" << "search" << "weather today";
        // Blanks before the question mark, after it and at the end are dropped; those between
        // words stay, as in the row above.
        QTest::newRow("search trimmed") << "  ?  C++ \t" << "search" << "C++";
        QTest::newRow("question mark alone") << "?" << "" << "";
        QTest::newRow("question mark and blanks") << "?   " << "" << "";
        QTest::newRow("address") << "https://example.org/a?b=c" << "url" << "https://example.org/a?b=c";
        QTest::newRow("scheme without host") << "https://" << "" << "";
        // One word with a dot inside is taken for a host, even when it looks like a file name, and
        // gets https in front.
        QTest::newRow("bare host") << "notes.txt" << "url" << "https://notes.txt";
        QTest::newRow("bare host with path and query") << "example.org/x?y=1" << "url" << "https://example.org/x?y=1";
        QTest::newRow("blank inside") << "my notes.txt" << "" << "";
        // A dot alone does not make a host: the operator keeps this from being opened as an
        // address.
        QTest::newRow("calculation") << "1.5*2" << "" << "";
        QTest::newRow("hidden file") << ".hidden" << "" << "";
        QTest::newRow("no dot") << "localhost" << "" << "";
        QTest::newRow("other scheme") << "file:///etc/passwd" << "" << "";
        // The text has a dot but also a scheme of its own, and it must not pass as a bare host.
        QTest::newRow("script") << "javascript:alert(1).x" << "" << "";
        QTest::newRow("words") << "weather today" << "" << "";
    }

    void matchesWeb()
    {
        QFETCH(QString, text);
        QFETCH(QString, kind);
        QFETCH(QString, payload);
        const std::optional<WebSearchSource::Match> match = WebSearchSource::match(text);
        // An empty kind stands for no match; the payload column is then not looked at.
        if (kind.isEmpty()) {
            QCOMPARE(match, std::nullopt);
            return;
        }
        QVERIFY(match);
        if (kind == QLatin1String("url")) {
            QCOMPARE(match->kind, WebSearchSource::Match::Kind::url);
            // The fully encoded form is compared, because the default text form of a QUrl may
            // decode characters for display.
            QCOMPARE(match->url.toString(QUrl::FullyEncoded), payload);
            QCOMPARE(match->displayTitle(), QStringLiteral("Open ") + payload);
            QCOMPARE(match->displayIcon(), QStringLiteral("safari"));
        } else {
            QCOMPARE(match->kind, WebSearchSource::Match::Kind::search);
            QCOMPARE(match->query, payload);
            QCOMPARE(match->displayTitle(), QStringLiteral("Search the web for ") + payload);
            QCOMPARE(match->displayIcon(), QStringLiteral("magnifyingglass"));
        }
    }

    // The query is encoded in full, so its "&", "=", "+" and "#" can neither end the query
    // parameter nor add one of their own.
    void searchAddresses_data()
    {
        QTest::addColumn<QString>("query");
        QTest::addColumn<QString>("engine");
        QTest::addColumn<QString>("expected"); // "" for none
        // Each {q} is replaced, not just the first, and the blank becomes %20.
        QTest::newRow("every placeholder") << "a b" << "https://x.test/?q={q}&r={q}" << "https://x.test/?q=a%20b&r=a%20b";
        // Without a {q} in the template the encoded query goes at its end.
        QTest::newRow("appended") << "a b" << "https://x.test/?q=" << "https://x.test/?q=a%20b";
        QTest::newRow("signs stay in the query") << "C++ & co" << QString::fromUtf16(WebSearchSource::defaultSearchEngine)
                                                 << "https://duckduckgo.com/?q=C%2B%2B%20%26%20co";
        // Left as they are, "&" would start a second parameter and "#" a fragment. They become %26
        // and %23, and the "=" becomes %3D.
        QTest::newRow("no added parameter") << "x&ia=images=1#frag" << "https://x.test/?q={q}" << "https://x.test/?q=x%26ia%3Dimages%3D1%23frag";
        QTest::newRow("non-ASCII as UTF-8") << QStringLiteral("caf\u00e9") << "https://x.test/?q=" << "https://x.test/?q=caf%C3%A9";
        // "$1" is ordinary text in a template and is passed on untouched.
        QTest::newRow("only the q placeholder") << "a" << "https://x.test/?s=$1&q={q}" << "https://x.test/?s=$1&q=a";
        // This row and the two after it are templates that give no address: the scheme is a file
        // or a script, or the host is empty.
        QTest::newRow("file template") << "a" << "file:///tmp/{q}" << "";
        QTest::newRow("script template") << "a" << "javascript:alert({q})" << "";
        QTest::newRow("no host") << "a" << "https://?q={q}" << "";
    }

    void searchAddresses()
    {
        QFETCH(QString, query);
        QFETCH(QString, engine);
        QFETCH(QString, expected);
        const std::optional<QUrl> url = WebSearchSource::searchURL(query, engine);
        if (expected.isEmpty()) {
            QCOMPARE(url, std::nullopt);
            return;
        }
        QVERIFY(url);
        QCOMPARE(url->toString(QUrl::FullyEncoded), expected);
    }

    // Follows a typed question through both steps, match() and then destination(). The template's
    // own lang parameter survives next to a query that contains an "&" itself.
    void searchQuestionThroughTheTemplate()
    {
        const auto match = WebSearchSource::match(QStringLiteral("?C++ & co"));
        QVERIFY(match);
        const std::optional<QUrl> url = WebSearchSource::destination(*match, QStringLiteral("https://x.test/search?q={q}&lang=en"));
        QVERIFY(url);
        QCOMPARE(url->toString(QUrl::FullyEncoded), QStringLiteral("https://x.test/search?q=C%2B%2B%20%26%20co&lang=en"));
    }
};

// The class with Q_OBJECT is defined in this source file, so its moc output is included below,
// after the definition it refers to.
PELK_TEST_CLASS(LauncherSourcesTest)
#include "LauncherSourcesTest.moc"
