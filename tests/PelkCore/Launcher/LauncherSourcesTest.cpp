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
    void init() { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }

    void calculates_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<double>("raw");
        QTest::addColumn<QString>("formatted");
        QTest::newRow("sum") << " 2+2\n" << 4.0 << "4";
        QTest::newRow("whole numbers divide as decimals") << "7/2" << 3.5 << "3.5";
        QTest::newRow("power chains from the left") << "2^3^2" << 64.0 << "64";
        QTest::newRow("parenthesised base") << "(1+1)^3" << 8.0 << "8";
        QTest::newRow("minus alone is an operator") << "-5" << -5.0 << "-5";
        QTest::newRow("root by power, 8 fraction digits") << "2 ^ 0.5" << std::sqrt(2.0) << "1.41421356";
        QTest::newRow("grouping") << "2^10" << 1024.0 << "1,024";
        QTest::newRow("millions") << "1000*1000" << 1e6 << "1,000,000";
        QTest::newRow("power before sign") << "-2^2" << -4.0 << "-4";
        QTest::newRow("negative exponent") << "2^-1" << 0.5 << "0.5";
        QTest::newRow("precedence and blanks") << "1 + 2 * (3 - 1) / 4" << 2.0 << "2";
        QTest::newRow("tiny result is zero, never -0") << "-1/1000000000000" << -1e-12 << "0";
    }

    void calculates()
    {
        QFETCH(QString, text);
        QFETCH(double, raw);
        QFETCH(QString, formatted);
        const std::optional<CalculatorSource::Result> result = CalculatorSource::evaluate(text);
        QVERIFY(result);
        QCOMPARE(result->raw, raw);
        QCOMPARE(result->formatted, formatted);
        QCOMPARE(result->expression, text.trimmed());
    }

    void givesNoResult_data()
    {
        QTest::addColumn<QString>("text");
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
        QTest::newRow("overflow") << "10^400";
        QTest::newRow("empty") << " \n";
        QTest::newRow("10,000 opening parentheses") << QString(10000, QLatin1Char('('));
        QTest::newRow("64 levels too deep") << QString(65, QLatin1Char('(')) + QStringLiteral("1") + QString(65, QLatin1Char(')'));
        QTest::newRow("a run of signs") << QString(500, QLatin1Char('-')) + QStringLiteral("1");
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
        QTest::newRow("search trimmed") << "  ?  C++ \t" << "search" << "C++";
        QTest::newRow("question mark alone") << "?" << "" << "";
        QTest::newRow("question mark and blanks") << "?   " << "" << "";
        QTest::newRow("address") << "https://example.org/a?b=c" << "url" << "https://example.org/a?b=c";
        QTest::newRow("scheme without host") << "https://" << "" << "";
        QTest::newRow("bare host") << "notes.txt" << "url" << "https://notes.txt";
        QTest::newRow("bare host with path and query") << "example.org/x?y=1" << "url" << "https://example.org/x?y=1";
        QTest::newRow("blank inside") << "my notes.txt" << "" << "";
        QTest::newRow("calculation") << "1.5*2" << "" << "";
        QTest::newRow("hidden file") << ".hidden" << "" << "";
        QTest::newRow("no dot") << "localhost" << "" << "";
        QTest::newRow("other scheme") << "file:///etc/passwd" << "" << "";
        QTest::newRow("script") << "javascript:alert(1).x" << "" << "";
        QTest::newRow("words") << "weather today" << "" << "";
    }

    void matchesWeb()
    {
        QFETCH(QString, text);
        QFETCH(QString, kind);
        QFETCH(QString, payload);
        const std::optional<WebSearchSource::Match> match = WebSearchSource::match(text);
        if (kind.isEmpty()) {
            QCOMPARE(match, std::nullopt);
            return;
        }
        QVERIFY(match);
        if (kind == QLatin1String("url")) {
            QCOMPARE(match->kind, WebSearchSource::Match::Kind::url);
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
        QTest::newRow("every placeholder") << "a b" << "https://x.test/?q={q}&r={q}" << "https://x.test/?q=a%20b&r=a%20b";
        QTest::newRow("appended") << "a b" << "https://x.test/?q=" << "https://x.test/?q=a%20b";
        QTest::newRow("signs stay in the query") << "C++ & co" << QString::fromUtf16(WebSearchSource::defaultSearchEngine)
                                                 << "https://duckduckgo.com/?q=C%2B%2B%20%26%20co";
        QTest::newRow("no added parameter") << "x&ia=images=1#frag" << "https://x.test/?q={q}" << "https://x.test/?q=x%26ia%3Dimages%3D1%23frag";
        QTest::newRow("non-ASCII as UTF-8") << QStringLiteral("caf\u00e9") << "https://x.test/?q=" << "https://x.test/?q=caf%C3%A9";
        QTest::newRow("only the q placeholder") << "a" << "https://x.test/?s=$1&q={q}" << "https://x.test/?s=$1&q=a";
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

    void searchQuestionThroughTheTemplate()
    {
        const auto match = WebSearchSource::match(QStringLiteral("?C++ & co"));
        QVERIFY(match);
        const std::optional<QUrl> url = WebSearchSource::destination(*match, QStringLiteral("https://x.test/search?q={q}&lang=en"));
        QVERIFY(url);
        QCOMPARE(url->toString(QUrl::FullyEncoded), QStringLiteral("https://x.test/search?q=C%2B%2B%20%26%20co&lang=en"));
    }
};

PELK_TEST_CLASS(LauncherSourcesTest)
#include "LauncherSourcesTest.moc"
