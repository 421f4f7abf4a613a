#include "S3TestData.h"
#include "TestRegistry.h"

#include "Remotes/AWSSigV4.h"

#include <QTimeZone>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>
#include <QUrlQuery>

using namespace Pelk;

namespace {

QJsonArray loadCases(const QString &file, const char *key = nullptr)
{
    QFile source(PelkTest::s3TestData(file));
    if (!source.open(QIODevice::ReadOnly))
        qFatal("test data %s is missing", qPrintable(file));
    const QJsonDocument document = QJsonDocument::fromJson(source.readAll());
    return key ? document.object().value(QLatin1String(key)).toArray() : document.array();
}

QDateTime dateOf(const QString &text)
{
    QDateTime date = QDateTime::fromString(text, QStringLiteral("yyyyMMdd'T'HHmmss'Z'"));
    date.setTimeZone(QTimeZone::utc());
    return date;
}

AWSSigV4 signerOf(const QJsonObject &c)
{
    return AWSSigV4(c.value("accessKey").toString(), c.value("secretKey").toString(), c.value("region").toString(),
                    c.value("service").toString(QStringLiteral("s3")));
}

AWSSigV4::Headers headersOf(const QJsonObject &c)
{
    AWSSigV4::Headers headers;
    for (const QJsonValue &pair : c.value("headers").toArray())
        headers.append({pair.toArray().at(0).toString(), pair.toArray().at(1).toString()});
    return headers;
}

// The items of a query as decoded (name, value) pairs, sorted: two presigned URLs carry the same
// items whatever their order.
QList<std::pair<QString, QString>> itemsOf(const QUrl &url)
{
    QList<std::pair<QString, QString>> items;
    for (const auto &[name, value] : QUrlQuery(url).queryItems(QUrl::FullyDecoded))
        items.append({name, value});
    std::sort(items.begin(), items.end());
    return items;
}

struct Signed
{
    QString canonicalRequest, stringToSign, signature;
    std::optional<QUrl> presigned;
    QString authorization;
};

Signed signCase(const QJsonObject &c)
{
    const AWSSigV4 signer = signerOf(c);
    const QUrl url = QUrl::fromEncoded(c.value("url").toString().toUtf8(), QUrl::StrictMode);
    const QDateTime now = dateOf(c.value("date").toString());
    Signed result;
    if (c.contains("presignExpires")) {
        result.presigned = signer.presignedURL(c.value("method").toString(), url, c.value("presignExpires").toDouble(), now);
        const QUrlQuery query(*result.presigned);
        result.signature = query.queryItemValue(QStringLiteral("X-Amz-Signature"));
        // The canonical request of a presigned URL is what the URL itself says once its
        // signature is taken off; rebuild it the way a server does.
        QUrl unsignedURL = *result.presigned;
        QUrlQuery rest(unsignedURL);
        rest.removeQueryItem(QStringLiteral("X-Amz-Signature"));
        unsignedURL.setQuery(rest);
        result.canonicalRequest = QStringList{c.value("method").toString(), AWSSigV4::canonicalPath(url),
                                              AWSSigV4::canonicalQueryString(unsignedURL),
                                              AWSSigV4::canonicalizeHeaders({{"host", AWSSigV4::canonicalHost(url)}}).first,
                                              QStringLiteral("host"), AWSSigV4::unsignedPayload}
                                      .join('\n');
        result.stringToSign = QStringList{AWSSigV4::algorithm, AWSSigV4::amzDate(now),
                                          now.toString("yyyyMMdd") + "/" + signer.region() + "/" + signer.service() + "/aws4_request",
                                          AWSSigV4::sha256Hex(result.canonicalRequest.toUtf8())}
                                  .join('\n');
        return result;
    }
    const AWSSigV4::SignedRequest request = c.contains("payloadHash")
        ? signer.sign(c.value("method").toString(), url, headersOf(c), c.value("payloadHash").toString(), now)
        : signer.sign(c.value("method").toString(), url, headersOf(c), c.value("body").toString().toUtf8(), now);
    result.canonicalRequest = request.canonicalRequest;
    result.stringToSign = request.stringToSign;
    result.signature = request.signature;
    result.authorization = request.authorizationHeader;
    return result;
}

const QDateTime someTime = QDateTime(QDate(2026, 12, 13), QTime(7, 15), QTimeZone::utc());

} // namespace

class AWSSigV4Test : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // The five examples AWS publishes for S3: canonical request, string to sign and signature,
    // byte for byte.
    void awsPublishedExamples_data()
    {
        QTest::addColumn<QJsonObject>("example");
        for (const QJsonValue &example : loadCases(QStringLiteral("aws-sigv4-examples.json"), "cases"))
            QTest::newRow(qPrintable(example.toObject().value("name").toString())) << example.toObject();
    }
    void awsPublishedExamples()
    {
        QFETCH(QJsonObject, example);
        const Signed result = signCase(example);
        QCOMPARE(result.canonicalRequest, example.value("canonicalRequest").toString());
        QCOMPARE(result.stringToSign, example.value("stringToSign").toString());
        QCOMPARE(result.signature, example.value("signature").toString());
        if (result.presigned) {
            QCOMPARE(result.presigned->toString(QUrl::FullyEncoded),
                     "https://examplebucket.s3.amazonaws.com/test.txt?X-Amz-Algorithm=AWS4-HMAC-SHA256"
                     "&X-Amz-Credential=AKIAIOSFODNN7EXAMPLE%2F20130524%2Fus-east-1%2Fs3%2Faws4_request"
                     "&X-Amz-Date=20130524T000000Z&X-Amz-Expires=86400&X-Amz-SignedHeaders=host"
                     "&X-Amz-Signature=aeeed9bbccd4d02ee5c0109b86d86835f995330da4c265957d157751f604d404");
        }
    }

    // Golden vectors made once with a reference signer (botocore), kept as test data.
    void goldenVectors_data()
    {
        QTest::addColumn<QJsonObject>("vector");
        for (const QJsonValue &vector : loadCases(QStringLiteral("sigv4-vectors.json")))
            QTest::newRow(qPrintable(vector.toObject().value("name").toString())) << vector.toObject();
    }
    void goldenVectors()
    {
        QFETCH(QJsonObject, vector);
        const QJsonObject expected = vector.value("expected").toObject();
        const Signed result = signCase(vector);
        QCOMPARE(result.canonicalRequest, expected.value("canonicalRequest").toString());
        QCOMPARE(result.stringToSign, expected.value("stringToSign").toString());
        QCOMPARE(result.signature, expected.value("signature").toString());
        if (result.presigned) {
            const QUrl reference = QUrl::fromEncoded(expected.value("presignedURL").toString().toUtf8());
            QCOMPARE(itemsOf(*result.presigned), itemsOf(reference));
            QVERIFY(result.presigned->query(QUrl::FullyEncoded).endsWith("&X-Amz-Signature=" + result.signature));
        } else {
            QCOMPARE(result.authorization, expected.value("authorization").toString());
        }
    }

    void rootGetSignsExactlyTheThreeHeaders()
    {
        const AWSSigV4 signer("AK", "SK", "us-east-1", "s3");
        const auto request = signer.sign("get", QUrl("https://example.com"), {}, AWSSigV4::unsignedPayload, someTime);
        QCOMPARE(request.signedHeaders, QStringLiteral("host;x-amz-content-sha256;x-amz-date"));
        const QStringList lines = request.canonicalRequest.split('\n');
        QCOMPARE(lines.at(0), QStringLiteral("GET"));
        QCOMPARE(lines.at(1), QStringLiteral("/"));
        QCOMPARE(lines.at(2), QString());
        QCOMPARE(request.amzDate, QStringLiteral("20261213T071500Z"));
        QCOMPARE(request.dateStamp, QStringLiteral("20261213"));
        QVERIFY(!request.authorizationHeader.contains("SK"));
    }

    void sameTimeSameSignatureOneSecondLaterAnother()
    {
        const AWSSigV4 signer("AK", "SK", "us-east-1", "s3");
        const QUrl url("https://example.com/b/k");
        const auto first = signer.sign("GET", url, {}, AWSSigV4::unsignedPayload, someTime);
        QCOMPARE(signer.sign("GET", url, {}, AWSSigV4::unsignedPayload, someTime), first);
        const auto later = signer.sign("GET", url, {}, AWSSigV4::unsignedPayload, someTime.addSecs(1));
        QVERIFY(later.amzDate != first.amzDate);
        QVERIFY(later.signature != first.signature);
    }

    void headerValues_data()
    {
        QTest::addColumn<AWSSigV4::Headers>("headers");
        QTest::addColumn<QString>("block");
        QTest::addColumn<QString>("names");
        QTest::newRow("runs of spaces collapse") << AWSSigV4::Headers{{"X-Custom", "  a   b  "}}
                                                  << "x-custom:a b\n" << "x-custom";
        QTest::newRow("quoted spaces stay") << AWSSigV4::Headers{{"X-Custom", "\"  a   b  \""}}
                                             << "x-custom:\"  a   b  \"\n" << "x-custom";
        QTest::newRow("tabs trimmed at the ends, kept inside") << AWSSigV4::Headers{{"x-a", "\t1\t2 \t"}}
                                                                << "x-a:1\t2\n" << "x-a";
        QTest::newRow("names differing in case give two lines")
            << AWSSigV4::Headers{{"host", "h"}, {"Host", "h"}} << "host:h\nhost:h\n" << "host;host";
        QTest::newRow("sorted by name") << AWSSigV4::Headers{{"x-b", "2"}, {"x-a", "1"}, {"content-type", "t"}}
                                         << "content-type:t\nx-a:1\nx-b:2\n" << "content-type;x-a;x-b";
    }
    void headerValues()
    {
        QFETCH(AWSSigV4::Headers, headers);
        QFETCH(QString, block);
        QFETCH(QString, names);
        const auto [canonical, signedNames] = AWSSigV4::canonicalizeHeaders(headers);
        QCOMPARE(canonical, block);
        QCOMPARE(signedNames, names);
    }

    void callerHostBesideTheSignersGivesTwoLines()
    {
        const AWSSigV4 signer("AK", "SK", "us-east-1", "s3");
        const auto request = signer.sign("GET", QUrl("http://h:9000/"), {{"Host", "h:9000"}}, AWSSigV4::unsignedPayload, someTime);
        QCOMPARE(request.signedHeaders, QStringLiteral("host;host;x-amz-content-sha256;x-amz-date"));
    }

    void hosts_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("host");
        QTest::newRow("https 443") << "https://s3.example.com:443/x" << "s3.example.com";
        QTest::newRow("https 8443") << "https://s3.example.com:8443/x" << "s3.example.com:8443";
        QTest::newRow("http 80") << "http://h:80/" << "h";
        QTest::newRow("https 80") << "https://h:80/" << "h:80";
        QTest::newRow("no port") << "http://h/" << "h";
        QTest::newRow("IPv6 as the Host header writes it") << "http://[::1]:9000/" << "[::1]:9000";
        QTest::newRow("no host") << "file:///x" << "";
    }
    void hosts()
    {
        QFETCH(QString, url);
        QFETCH(QString, host);
        QCOMPARE(AWSSigV4::canonicalHost(QUrl(url)), host);
    }

    void paths_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("path");
        QTest::newRow("none") << "https://h" << "/";
        QTest::newRow("root") << "https://h/" << "/";
        QTest::newRow("trailing slash kept") << "https://h/bucket/dir/" << "/bucket/dir/";
        QTest::newRow("repeated slash kept") << "https://h/a//b" << "/a//b";
        QTest::newRow("dot segments kept") << "https://h/a/./b/../c" << "/a/./b/../c";
        QTest::newRow("space") << "https://h/my file.txt" << "/my%20file.txt";
        QTest::newRow("escaped space") << "https://h/my%20file.txt" << "/my%20file.txt";
        QTest::newRow("two UTF-8 bytes") << "https://h/caf%C3%A9" << "/caf%C3%A9";
        QTest::newRow("sub-delimiters") << "https://h/x(1)*!'+=&$.txt" << "/x%281%29%2A%21%27%2B%3D%26%24.txt";
        QTest::newRow("escaped slash is a separator") << "https://h/a%2Fb" << "/a/b";
    }
    void paths()
    {
        QFETCH(QString, url);
        QFETCH(QString, path);
        QCOMPARE(AWSSigV4::canonicalPath(QUrl(url)), path);
    }

    void queries_data()
    {
        QTest::addColumn<QByteArray>("url");
        QTest::addColumn<QString>("query");
        QTest::newRow("sorted by name then value") << QByteArray("https://h/?b=2&a=1&a=0") << "a=0&a=1&b=2";
        QTest::newRow("item without value") << QByteArray("https://h/?flag") << "flag=";
        QTest::newRow("plus is a plus") << QByteArray("https://h/?k=a+b") << "k=a%2Bb";
        QTest::newRow("escape decoded") << QByteArray("https://h/?k=%41") << "k=A";
        QTest::newRow("invalid escape kept") << QByteArray("https://h/?k=%zz") << "k=%25zz";
        QTest::newRow("slash and equals encoded") << QByteArray("https://h/?t=a/b==") << "t=a%2Fb%3D%3D";
        QTest::newRow("none") << QByteArray("https://h/") << "";
    }
    void queries()
    {
        QFETCH(QByteArray, url);
        QFETCH(QString, query);
        QCOMPARE(AWSSigV4::canonicalQueryString(QUrl::fromEncoded(url)), query);
    }

    void dateStampIsTheUTCDate()
    {
        // 23:30 in Los Angeles on the 12th is the 13th in UTC.
        const QDateTime local(QDate(2026, 12, 12), QTime(23, 30), QTimeZone("America/Los_Angeles"));
        const AWSSigV4 signer("AK", "SK", "us-east-1", "s3");
        const auto request = signer.sign("GET", QUrl("https://h/"), {}, AWSSigV4::unsignedPayload, local);
        QCOMPARE(request.amzDate, QStringLiteral("20261213T073000Z"));
        QCOMPARE(request.dateStamp, QStringLiteral("20261213"));
    }

    void presignKeepsTheURLsItemsInTheirSortedPlace()
    {
        const AWSSigV4 signer("AK", "SK", "us-east-1", "s3");
        const auto url = signer.presignedURL("GET", QUrl("https://h/k?versionId=x"), 900, someTime);
        QVERIFY(url);
        const QStringList names = [&] {
            QStringList list;
            for (const QString &item : url->query(QUrl::FullyEncoded).split('&'))
                list.append(item.section('=', 0, 0));
            return list;
        }();
        QCOMPARE(names, (QStringList{"X-Amz-Algorithm", "X-Amz-Credential", "X-Amz-Date", "X-Amz-Expires",
                                     "X-Amz-SignedHeaders", "versionId", "X-Amz-Signature"}));
    }

    void presignLifetimes_data()
    {
        QTest::addColumn<double>("lifetime");
        QTest::addColumn<QString>("expires"); // empty: refused
        QTest::newRow("fraction truncated") << 900.9 << "900";
        QTest::newRow("zero signed as it is") << 0.0 << "0";
        QTest::newRow("beyond seven days signed as it is") << 700000.0 << "700000";
        QTest::newRow("not a number") << std::nan("") << "";
        QTest::newRow("infinite") << std::numeric_limits<double>::infinity() << "";
    }
    void presignLifetimes()
    {
        QFETCH(double, lifetime);
        QFETCH(QString, expires);
        const AWSSigV4 signer("AK", "SK", "us-east-1", "s3");
        const auto url = signer.presignedURL("GET", QUrl("https://h/k"), lifetime, someTime);
        QCOMPARE(bool(url), !expires.isEmpty());
        if (url)
            QCOMPARE(QUrlQuery(*url).queryItemValue("X-Amz-Expires"), expires);
    }

    void encoding()
    {
        QCOMPARE(AWSSigV4::uriEncode(QStringLiteral("a-b.c_d~e/f g"), false), QStringLiteral("a-b.c_d~e/f%20g"));
        QCOMPARE(AWSSigV4::uriEncode(QStringLiteral("a/b"), true), QStringLiteral("a%2Fb"));
        QCOMPARE(AWSSigV4::uriEncode(QStringLiteral("€"), true), QStringLiteral("%E2%82%AC"));
        QCOMPARE(AWSSigV4::sha256Hex(QByteArrayView()),
                 QStringLiteral("e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"));
    }
};

PELK_TEST_CLASS(AWSSigV4Test)
#include "AWSSigV4Test.moc"
