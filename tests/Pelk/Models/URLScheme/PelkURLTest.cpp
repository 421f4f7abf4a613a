#include "TestRegistry.h"

#include "Models/Navigation/PathExpansion.h"
#include "Models/URLScheme/PelkURL.h"
#include "Models/URLScheme/URLSchemeActions.h"
#include "Platform/FileNameCodec.h"

#include <QTest>

using namespace Pelk;

namespace {

using Items = QList<std::pair<QString, QString>>;

// What the handler reads from a built URL, through the text handle() passes on.
Items itemsOf(const std::optional<QUrl> &url)
{
    if (!url)
        return {};
    const std::optional<URLSchemeActions::Request> request = URLSchemeActions::parse(url->toString(QUrl::FullyEncoded));
    return request ? request->queryItems : Items{{QStringLiteral("unparsed"), url->toString()}};
}

} // namespace

class PelkURLTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Names that mean something in a query (or look encoded already) come back as they are.
    void valuesRoundTripThroughTheHandler_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("query characters") << QStringLiteral("a&b c+d%41e#f=g");
        QTest::newRow("looks encoded") << QStringLiteral("100%41");
        QTest::newRow("a lone percent") << QStringLiteral("50% off");
        QTest::newRow("question mark and semicolon") << QStringLiteral("what?;x=1");
        QTest::newRow("quotes and brackets") << QStringLiteral("'\"<>[]{}|\\^`");
        QTest::newRow("tilde inside") << QStringLiteral("a~b");
        QTest::newRow("line break and tab") << QStringLiteral("one\ntwo\tthree");
        QTest::newRow("not ASCII") << QStringLiteral("Über café 日本");
        QTest::newRow("bytes that are not UTF-8") << FileNameCodec::decode("caf\xe9");
    }
    void valuesRoundTripThroughTheHandler()
    {
        QFETCH(QString, name);
        const QString path = QStringLiteral("/tmp/") + name + QStringLiteral("/x");
        QCOMPARE(itemsOf(PelkURL::open(path)), (Items{{QStringLiteral("path"), path}}));
        QCOMPARE(itemsOf(PelkURL::search(name, path)), (Items{{QStringLiteral("q"), name}, {QStringLiteral("in"), path}}));
        QCOMPARE(itemsOf(PelkURL::test(QStringLiteral("navigate"), {{QStringLiteral("path"), path}})),
                 (Items{{QStringLiteral("path"), path}}));
    }

    void buildersGiveTheHandlersURLs()
    {
        const QString home = PathExpansion::homeFolder();
        QCOMPARE(PelkURL::open(QStringLiteral("~/x y"))->toString(QUrl::FullyEncoded),
                 QStringLiteral("pelk://open?path=") + QString::fromLatin1(PelkURL::encodeValue(home)) + QStringLiteral("/x%20y"));
        QCOMPARE(PelkURL::test(QStringLiteral("newTab"))->toString(), QStringLiteral("pelk://test/newTab"));
        QCOMPARE(PelkURL::test(QStringLiteral("setMode"), {{QStringLiteral("mode"), QStringLiteral("pro")}})->toString(),
                 QStringLiteral("pelk://test/setMode?mode=pro"));
        // "q" is always there, "in" only with a scope, its tilde expanded.
        QCOMPARE(itemsOf(PelkURL::search(QString(), std::nullopt)), (Items{{QStringLiteral("q"), QString()}}));
        QCOMPARE(itemsOf(PelkURL::search(QStringLiteral("n"), QString())), (Items{{QStringLiteral("q"), QStringLiteral("n")}}));
        QCOMPARE(itemsOf(PelkURL::search(QStringLiteral("n"), QStringLiteral("~/Docs"))),
                 (Items{{QStringLiteral("q"), QStringLiteral("n")}, {QStringLiteral("in"), home + QStringLiteral("/Docs")}}));
    }

    // A relative path would be read against Pelk's own working folder: no URL is formed.
    void pathsThatAreNotAbsoluteFormNoURL_data()
    {
        QTest::addColumn<QString>("path");
        QTest::newRow("relative") << QStringLiteral("rel/x");
        QTest::newRow("empty") << QString();
        QTest::newRow("dot") << QStringLiteral("./x");
        QTest::newRow("unknown user") << QStringLiteral("~nosuchuser-pelk/x");
    }
    void pathsThatAreNotAbsoluteFormNoURL()
    {
        QFETCH(QString, path);
        QVERIFY(!PelkURL::open(path));
        QVERIFY(!PelkURL::search(QStringLiteral("q"), path) || path.isEmpty());
    }

    // A path the system would refuse (PATH_MAX bytes with its end, NAME_MAX bytes a name) forms
    // no URL, counted in the bytes the name has on disk; one byte less still does.
    void pathsPastTheSystemLimitsFormNoURL_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("forms");
        const QString name255 = QString(255, QLatin1Char('n'));
        const QString levels = QStringLiteral("/") + QStringLiteral("abcdefg/").repeated(511); // 4089 bytes
        QTest::newRow("4095 bytes") << levels + QStringLiteral("abcdef") << true;
        QTest::newRow("4096 bytes") << levels + QStringLiteral("abcdefg") << false;
        QTest::newRow("a megabyte") << QStringLiteral("/") + QString(1 << 20, QLatin1Char('a')) << false;
        QTest::newRow("a name of 255 bytes") << QStringLiteral("/tmp/") + name255 << true;
        QTest::newRow("a name of 256 bytes") << QStringLiteral("/tmp/") + name255 + QLatin1Char('n') << false;
        QTest::newRow("the first name too long") << QStringLiteral("/") + name255 + QStringLiteral("n/x") << false;
        // 128 characters of two bytes each: 256 bytes on disk.
        QTest::newRow("a name of 128 two-byte characters") << QStringLiteral("/tmp/") + QString(128, QChar(0xe9)) << false;
        QTest::newRow("a name of 127 two-byte characters") << QStringLiteral("/tmp/") + QString(127, QChar(0xe9)) << true;
        QTest::newRow("a home folder past the limit") << QStringLiteral("~/") + QString(4095, QLatin1Char('h')) << false;
    }
    void pathsPastTheSystemLimitsFormNoURL()
    {
        QFETCH(QString, path);
        QFETCH(bool, forms);
        QCOMPARE(PelkURL::absolutePath(path).has_value(), forms);
        QCOMPARE(PelkURL::open(path).has_value(), forms);
        QCOMPARE(PelkURL::search(QStringLiteral("q"), path).has_value(), forms);
        QCOMPARE(URLSchemeActions::location(path).has_value(), forms);
    }

    // A search text longer than any search needs is cut before a URL is made of it, never
    // between the halves of a character.
    void longSearchTextsAreCut_data()
    {
        QTest::addColumn<QString>("query");
        QTest::addColumn<QString>("handedOn");
        const qsizetype most = PelkURL::maximumQueryLength;
        const QString fits(most, QLatin1Char('q'));
        const QString clef = QStringLiteral("\U0001D11E"); // two UTF-16 units
        QTest::newRow("at the limit") << fits << fits;
        QTest::newRow("one past") << fits + QLatin1Char('q') << fits;
        QTest::newRow("16 MiB") << QString(16 << 20, QLatin1Char('q')) << fits;
        QTest::newRow("a pair across the limit") << QString(most - 1, QLatin1Char('q')) + clef << QString(most - 1, QLatin1Char('q'));
    }
    void longSearchTextsAreCut()
    {
        QFETCH(QString, query);
        QFETCH(QString, handedOn);
        QCOMPARE(itemsOf(PelkURL::search(query, std::nullopt)), (Items{{QStringLiteral("q"), handedOn}}));
    }
};

PELK_TEST_CLASS(PelkURLTest)
#include "PelkURLTest.moc"
