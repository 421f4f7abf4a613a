/*
 * Follows an OAuth sign-in with PKCE step by step: making the verifier and state, building the
 * authorization URL, reading the redirect, exchanging the code for tokens and refreshing them
 * later. The pure steps are checked as strings, while exchange and refresh talk to a scripted
 * local server whose log gives the exact form bodies. Failures are checked for their kind and
 * wording, and for never repeating the code, verifier or refresh token just sent. The last tests
 * cover which addresses may receive tokens, when a token counts as stale and how tokens are stored
 * as JSON.
 */
#include "ScriptedHttpServer.h"
#include "TestRegistry.h"

#include "Platform/BlockingWait.h"
#include "Remotes/Cloud/CloudHttp.h"
#include "Remotes/Cloud/OAuthSession.h"

#include <QRegularExpression>
#include <QTest>
#include <QSet>
#include <QTimeZone>

using namespace Pelk;
using namespace PelkTest;

namespace {

using Answer = ScriptedHttpServer::Answer;
using Request = ScriptedHttpServer::Request;

// The client id holds "+" and "/" so that missing escaping shows up in URLs and forms, and the
// authorization address comes with a query of its own, old=1, that must not survive into the built
// URL.
OAuthSession sessionFor(const QUrl &tokenURL, QStringList scopes = {QStringLiteral("drive.readonly"), QStringLiteral("email")})
{
    return OAuthSession(QStringLiteral("client+id/1"), QUrl(QStringLiteral("https://accounts.example.com/o/auth?old=1")), tokenURL,
                        QStringLiteral("dev.pelk:/oauth"), std::move(scopes));
}

Answer json(const QByteArray &body, int status = 200)
{
    Answer answer;
    answer.status = status;
    answer.headers = {{"Content-Type", "application/json"}};
    answer.body = body;
    return answer;
}

} // namespace

class OAuthSessionTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void verifierAndStateAreBase64urlOfTheirLength()
    {
        // The alphabet has no "=", "+" or "/", so padded or ordinary base64 fails.
        const QRegularExpression alphabet(QStringLiteral("^[A-Za-z0-9_-]+$"));
        QSet<QString> seen;
        for (int i = 0; i < 200; ++i) {
            const QString verifier = OAuthSession::makeVerifier();
            const QString state = OAuthSession::makeState();
            // Base64 carries 6 bits a character: 32 random bytes are 256 bits and need 43
            // characters without padding, and 16 bytes are 128 bits and need 22.
            QCOMPARE(verifier.size(), 43);
            QCOMPARE(state.size(), 22);
            QVERIFY(alphabet.match(verifier).hasMatch());
            QVERIFY(alphabet.match(state).hasMatch());
            seen.insert(verifier);
        }
        // A set drops duplicates, so 200 entries mean that no verifier came up twice.
        QCOMPARE(seen.size(), 200);
    }

    void challengeIsTheS256OfRfc7636AppendixB()
    {
        // A known pair of verifier and challenge. The hash is taken over the verifier's text as
        // sent, not over the bytes it decodes to, and written as base64url without padding; either
        // slip would give another string.
        QCOMPARE(OAuthSession::codeChallenge(QStringLiteral("dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk")),
                 QStringLiteral("E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM"));
    }

    void authorizationURLCarriesTheNineItemsInOrder_data()
    {
        QTest::addColumn<QStringList>("scopes");
        QTest::addColumn<QByteArray>("scopeItem");
        QTest::newRow("two scopes") << QStringList{QStringLiteral("drive.readonly"), QStringLiteral("email")}
                                    << QByteArray("scope=drive.readonly%20email");
        // Without scopes the item is still sent, empty, so the count and order of the items do not
        // depend on the scopes.
        QTest::newRow("none") << QStringList{} << QByteArray("scope=");
    }
    void authorizationURLCarriesTheNineItemsInOrder()
    {
        QFETCH(QStringList, scopes);
        QFETCH(QByteArray, scopeItem);
        const OAuthSession session = sessionFor(QUrl(QStringLiteral("https://tokens.example.com/token")), scopes);
        const QString verifier = QStringLiteral("dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk");
        const QUrl url = session.buildAuthURL(verifier, QStringLiteral("st-ate_1"));
        QCOMPARE(url.toString(QUrl::RemoveQuery), QStringLiteral("https://accounts.example.com/o/auth"));
        // The query is taken in its encoded form and split at "&", which is safe since an "&"
        // inside a value would be escaped. Comparing the full list also proves that old=1 is gone.
        const QList<QByteArray> items = url.query(QUrl::FullyEncoded).toLatin1().split('&');
        // A space is written %20 and a plus %2B, so a server that reads "+" as a space still gets
        // the right client id.
        const QList<QByteArray> expected{"client_id=client%2Bid%2F1",
                                         "redirect_uri=dev.pelk%3A%2Foauth",
                                         "response_type=code",
                                         scopeItem,
                                         "state=st-ate_1",
                                         "code_challenge=" + OAuthSession::codeChallenge(verifier).toLatin1(),
                                         "code_challenge_method=S256",
                                         "access_type=offline",
                                         "prompt=consent"};
        QCOMPARE(items, expected);
    }

    void redirectCases_data()
    {
        QTest::addColumn<QString>("redirect");
        QTest::addColumn<QString>("code");  // empty when it fails
        QTest::addColumn<QString>("error"); // the sentence of the failure
        const QString mismatch = OAuthError::stateMismatch().message();
        // Only percent escapes are decoded: %2F becomes "/", but the bare "+" stays a plus and
        // does not turn into a space.
        QTest::newRow("code") << "dev.pelk:/oauth?state=S1&code=4/0A+b%2Fc" << "4/0A+b/c" << "";
        // An error from the provider is reported before the state is looked at, and its
        // description is preferred to the bare code.
        QTest::newRow("description despite a wrong state")
            << "dev.pelk:/oauth?state=WRONG&error=access_denied&error_description=The%20user%20said%20no" << ""
            << "The user said no";
        QTest::newRow("error alone") << "dev.pelk:/oauth?error=access_denied" << "" << "access_denied";
        QTest::newRow("error without a value is ignored") << "dev.pelk:/oauth?error&state=S1&code=c" << "c" << "";
        QTest::newRow("empty code") << "dev.pelk:/oauth?state=S1&code=" << "" << OAuthError::missingCode().message();
        QTest::newRow("no code") << "dev.pelk:/oauth?state=S1" << "" << OAuthError::missingCode().message();
        QTest::newRow("state differing in case") << "dev.pelk:/oauth?state=s1&code=c" << "" << mismatch;
        // With neither state nor code the state is what gets blamed, so the state is checked
        // before the code.
        QTest::newRow("no query") << "dev.pelk:/oauth" << "" << mismatch;
        // The right state comes second and does not count, so adding one to a redirect with a
        // wrong state does not help it through.
        QTest::newRow("first state counts") << "dev.pelk:/oauth?state=X&state=S1&code=c" << "" << mismatch;
        QTest::newRow("unparsable") << "http://[::1" << "" << OAuthError::malformedRedirect().message();
    }
    void redirectCases()
    {
        QFETCH(QString, redirect);
        QFETCH(QString, code);
        QFETCH(QString, error);
        // Both ways out are checked. If parseRedirect returns, the row must expect no error, so a
        // failing row cannot pass by returning an empty code; if it throws, the message must equal
        // the row's sentence, which is empty for the good rows.
        try {
            QCOMPARE(OAuthSession::parseRedirect(redirect, QStringLiteral("S1")), code);
            QVERIFY(error.isEmpty());
        } catch (const OAuthError &failure) {
            QCOMPARE(failure.message(), error);
        }
    }

    // The bodies byte for byte: a code and refresh token holding "+" and "/" arrive intact.
    void exchangeAndRefreshSendTheirFormsAndReadTheAnswer()
    {
        // One server plays both roles and tells the requests apart by the grant type in the body.
        ScriptedHttpServer server([](const Request &request) {
            if (request.body.contains("grant_type=authorization_code"))
                return json("{\"access_token\":\"AT1\",\"refresh_token\":\"RT1\",\"expires_in\":120.5,\"token_type\":\"Bearer\"}");
            return json("{\"access_token\":\"AT2\",\"expires_in\":\"3000\"}");
        });
        const OAuthSession session = sessionFor(server.url().resolved(QUrl(QStringLiteral("/token"))));
        // Taken before the request, and the clock is read again after it: the expiry must lie
        // 120.5 s after some moment between the two. The half second has to be kept, since 120 s
        // would usually fall below the lower bound.
        const QDateTime before = QDateTime::currentDateTimeUtc();
        const OAuthTokens first = blockingWait(session.exchange(QStringLiteral("4/0A+b/c d"), QStringLiteral("ver-ifier_")));
        QCOMPARE(first.accessToken, QStringLiteral("AT1"));
        QCOMPARE(first.refreshToken, QStringLiteral("RT1"));
        QVERIFY(first.expiresAt >= before.addMSecs(120500));
        QVERIFY(first.expiresAt <= QDateTime::currentDateTimeUtc().addMSecs(120500));

        // No refresh token in the answer keeps the one sent; a lifetime as a string counts as an hour.
        const OAuthTokens second = blockingWait(session.refresh(QStringLiteral("1//R+T/=")));
        QCOMPARE(second.accessToken, QStringLiteral("AT2"));
        QCOMPARE(second.refreshToken, QStringLiteral("1//R+T/="));
        // Had the string "3000" been read as a lifetime, the expiry would be about 3000 s ahead
        // and short of this bound.
        QVERIFY(second.expiresAt >= before.addSecs(3600));

        QCOMPARE(server.requests.size(), 2);
        const Request exchange = server.requests.at(0);
        QCOMPARE(exchange.method, QByteArray("POST"));
        QCOMPARE(exchange.target, QByteArray("/token"));
        QCOMPARE(exchange.headers.value("content-type"), QByteArray("application/x-www-form-urlencoded"));
        QCOMPARE(exchange.headers.value("accept"), QByteArray("application/json"));
        // The code's own "+" and "/" are sent as %2B and %2F and its space as %20. Bare, a "+" in
        // a form body would be read as a space and the code would no longer match.
        QCOMPARE(exchange.body, QByteArray("client_id=client%2Bid%2F1&redirect_uri=dev.pelk%3A%2Foauth&grant_type=authorization_code"
                                           "&code=4%2F0A%2Bb%2Fc%20d&code_verifier=ver-ifier_"));
        // A refresh sends neither the redirect address nor a verifier, as those belong to the
        // exchange only.
        QCOMPARE(server.requests.at(1).body,
                 QByteArray("client_id=client%2Bid%2F1&grant_type=refresh_token&refresh_token=1%2F%2FR%2BT%2F%3D"));
    }

    void tokenAnswersThatFail_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("exchangeError");
        // Longer than 200 characters, so the expected message ends among the x's and the closing
        // quote and brace are cut away.
        const QByteArray longBody = "{\"error\":\"invalid_grant\",\"pad\":\"" + QByteArray(300, 'x') + "\"}";
        const QString cut = QStringLiteral("HTTP 401: ") + QString::fromLatin1(longBody.left(200));
        QTest::newRow("401 cut after 200") << 401 << longBody << cut;
        QTest::newRow("no access token") << 200 << QByteArray("{\"refresh_token\":\"x\"}")
                                         << OAuthError::malformedTokenResponse().message();
        QTest::newRow("empty access token") << 200 << QByteArray("{\"access_token\":\"\"}")
                                            << OAuthError::malformedTokenResponse().message();
        QTest::newRow("an array") << 200 << QByteArray("[1]") << OAuthError::malformedTokenResponse().message();
        QTest::newRow("not json") << 200 << QByteArray("<html>") << JsonReadError().message();
        // 70,000 letters exceed the limit of 65,536 bytes. The body is otherwise a valid answer
        // with an access token, so only its size can make it fail.
        QTest::newRow("beyond 64 KiB") << 200 << QByteArray("{\"access_token\":\"") + QByteArray(70000, 'a') + "\"}"
                                       << OAuthError::malformedTokenResponse().message();
    }
    void tokenAnswersThatFail()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, exchangeError);
        ScriptedHttpServer server([status, body](const Request &) { return json(body, status); });
        const OAuthSession session = sessionFor(server.url());
        // The exchange may also fail with a JsonReadError, for the body that is not JSON, so the
        // common base class is caught here.
        try {
            blockingWait(session.exchange(QStringLiteral("code"), QStringLiteral("verifier")));
            QFAIL("the exchange succeeded");
        } catch (const PelkError &error) {
            QCOMPARE(error.message(), exchangeError);
        }
        // The same bad answer to a refresh always arrives as an OAuthError of the kind
        // refreshFailed, with the exchange's sentence behind a fixed prefix. Callers can thus
        // recognise a failed refresh by its kind, whatever the cause.
        try {
            blockingWait(session.refresh(QStringLiteral("refresh")));
            QFAIL("the refresh succeeded");
        } catch (const OAuthError &error) {
            QCOMPARE(error.kind(), OAuthError::Kind::refreshFailed);
            QCOMPARE(error.message(), QStringLiteral("Couldn't refresh OAuth token: ") + exchangeError);
        }
    }

    // A provider that repeats what it was sent (the code and verifier of an exchange, the
    // refresh token of a refresh) in its refusal shows them to no one, in any form it writes
    // them and also where the text is cut after 200 characters.
    void echoedSecretsAreRedacted_data()
    {
        // The echo starts at character 33 of the answer, which is cut after 200.
        const QByteArray toTheCut(162, 'x');
        // For the rows across the cut, 33 characters of answer, 162 x's and a space put the secret
        // at offset 196. Four of its characters, such as "4/0A", fall before the cut at 200, so
        // masking only after cutting would no longer find the whole secret and would leave them
        // visible.
        QTest::addColumn<QByteArray>("echo");
        QTest::newRow("as sent in the form") << QByteArray("code=4%2F0A%2Bb&code_verifier=ver-ifier_9&refresh_token=1%2F%2FR%2BT%2F%3D");
        // Escapes may be written with either case of hex digits: %2f and %2F stand for the same
        // slash, and a search for only the form that was sent would miss this one.
        QTest::newRow("in lower-case escapes") << QByteArray("code=4%2f0A%2bb refresh_token=1%2f%2fR%2bT%2f%3d");
        QTest::newRow("as written") << QByteArray("code 4/0A+b, verifier ver-ifier_9, token 1//R+T/=");
        QTest::newRow("escaped as in JSON") << QByteArray("code 4\\/0A+b token 1\\/\\/R+T\\/=");
        QTest::newRow("code across the cut") << toTheCut + " 4/0A+b";
        QTest::newRow("verifier across the cut") << toTheCut + " ver-ifier_9";
        QTest::newRow("refresh token across the cut") << toTheCut + " 1//R+T/=";
    }
    void echoedSecretsAreRedacted()
    {
        QFETCH(QByteArray, echo);
        ScriptedHttpServer server([&](const Request &) { return json("{\"error\":\"invalid_grant\",\"echo\":\"" + echo + "\"}", 400); });
        const OAuthSession session = sessionFor(server.url());
        // What each request carried, and so what its failure must not show of it.
        QList<std::pair<QString, QStringList>> shown;
        // Neither block fails by itself when nothing is thrown; the count of two further down
        // catches a call that succeeded.
        try {
            blockingWait(session.exchange(QStringLiteral("4/0A+b"), QStringLiteral("ver-ifier_9")));
        } catch (const OAuthError &error) {
            // Pieces of the secrets are searched for rather than whole ones, so a half-masked
            // secret fails too. They cover the plain, percent-escaped and JSON-escaped spellings,
            // as well as the four characters that fit before the cut.
            shown.append({error.message(), {"4/0A", "0A+b", "0A%2", "\\/0A", "ver-", "ifier_9"}});
        }
        try {
            blockingWait(session.refresh(QStringLiteral("1//R+T/=")));
        } catch (const OAuthError &error) {
            shown.append({error.message(), {"1//R", "R+T", "R%2", "\\/R"}});
        }
        QCOMPARE(shown.size(), 2);
        for (const auto &[text, parts] : std::as_const(shown)) {
            // The harmless start of the answer must still be readable, so hiding the secrets by
            // dropping the whole text does not pass.
            QVERIFY2(text.contains(QStringLiteral("HTTP 400: {\"error\":\"invalid_grant\"")), qPrintable(text));
            for (const QString &part : parts)
                QVERIFY2(!text.contains(part, Qt::CaseInsensitive), qPrintable(text));
        }
    }

    // Tokens go over HTTPS only; plain http is for this machine's own servers.
    void plainHttpToAnotherHostIsRefusedUnsent()
    {
        const OAuthSession session = sessionFor(QUrl(QStringLiteral("http://tokens.example.com/token")));
        try {
            blockingWait(session.exchange(QStringLiteral("code"), QStringLiteral("verifier")));
            QFAIL("sent over plain http");
        } catch (const OAuthError &error) {
            // The kind is compared and not the text, which sets this refusal apart from a
            // connection that merely failed.
            QCOMPARE(error.kind(), OAuthError::Kind::insecureEndpoint);
        }
        QVERIFY(CloudHttp::carriesTokensSafely(QUrl(QStringLiteral("http://[::1]:8080/t"))));
        QVERIFY(CloudHttp::carriesTokensSafely(QUrl(QStringLiteral("http://127.3.0.1/t"))));
        QVERIFY(CloudHttp::carriesTokensSafely(QUrl(QStringLiteral("https://oauth2.googleapis.com/token"))));
        QVERIFY(!CloudHttp::carriesTokensSafely(QUrl(QStringLiteral("ftp://localhost/t"))));
    }

    void stalenessStartsSixtySecondsBeforeExpiry()
    {
        const QDateTime now(QDate(2026, 3, 1), QTime(12, 0), Qt::UTC);
        // Expires exactly 60 s after "now", which puts the limit to the millisecond: with 60 s
        // left the token is stale, with 60.001 s it is not.
        const OAuthTokens tokens{QStringLiteral("a"), QString(), now.addSecs(60)};
        QVERIFY(tokens.isStale(now));
        QVERIFY(tokens.isStale(now.addSecs(3600)));
        QVERIFY(!tokens.isStale(now.addMSecs(-1)));
    }

    void tokensRoundTripTheirJsonForm()
    {
        // The expiry is stored as seconds since the start of 2001 in UTC, so 10 s and 250 ms after
        // it become 10.25. An empty refresh token is allowed and kept, and the quote in the access
        // token checks the escaping.
        const OAuthTokens tokens{QStringLiteral("a\"b"), QString(),
                                 QDateTime(QDate(2001, 1, 1), QTime(0, 0, 10, 250), Qt::UTC)};
        QCOMPARE(tokens.toJson(), QByteArray("{\"accessToken\":\"a\\\"b\",\"expiresAt\":10.25,\"refreshToken\":\"\"}"));
        QCOMPARE(OAuthTokens::fromJson(tokens.toJson()), tokens);
        // Without a numeric expiry nothing is returned at all, rather than tokens with a guessed
        // lifetime; a number written as a string is refused in the same way.
        QCOMPARE(OAuthTokens::fromJson("{\"accessToken\":\"a\",\"refreshToken\":\"\"}"), std::nullopt);
        QCOMPARE(OAuthTokens::fromJson("{\"accessToken\":\"a\",\"refreshToken\":\"\",\"expiresAt\":\"10\"}"), std::nullopt);
    }
};

PELK_TEST_CLASS(OAuthSessionTest)
#include "OAuthSessionTest.moc"
