/*
 * Carries out the OAuth authorization-code flow with PKCE. The caller makes a verifier and a
 * state, opens the address from buildAuthURL, gives the redirect and the same state to
 * parseRedirect, then passes the code and the same verifier to exchange; refresh renews the tokens
 * later. Both token calls go through requestTokens, which checks the endpoint, posts the form and
 * leaves the answer to parseTokenResponse. The object holds configuration only, so a flow whose
 * verifier or state is lost must start again.
 */
#include "OAuthSession.h"

#include "CloudHttp.h"

#include <QCryptographicHash>
#include <QJsonObject>
#include <QRandomGenerator>

#include <algorithm>
#include <optional>

namespace Pelk {

namespace {

// Uses "-" and "_" in place of "+" and "/" and drops the "=" fill, so the text needs no escaping
// in a URL. 32 bytes give 43 characters.
QString base64url(const QByteArray &bytes)
{
    return QString::fromLatin1(bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

// byteCount must be a multiple of 4, because the buffer is filled in 32-bit words: 32 fills 8
// words, while 18 would fill 4 and leave the last two bytes zero.
QString randomText(int byteCount)
{
    QByteArray buffer(byteCount, '\0');
    // The system's generator (getrandom), not a seeded one.
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32 *>(buffer.data()), byteCount / 4);
    return base64url(buffer);
}

// The first value of the named item: none when absent, an empty optional value when the item
// has no "=". Names compare exactly; "+" stays a plus.
std::optional<std::optional<QString>> queryItem(const QString &query, const QString &name)
{
    // Split while still encoded, so an "&" inside a value survives: "code=a%26b&state=s" gives the
    // code "a&b".
    for (const QString &part : query.split(QLatin1Char('&'))) {
        // Just the first "=" separates, so "code=a=b" has the value "a=b".
        const qsizetype equals = part.indexOf(QLatin1Char('='));
        const QString itemName = QUrl::fromPercentEncoding((equals < 0 ? part : part.left(equals)).toUtf8());
        if (itemName != name)
            continue;
        // The outer optional is set and the inner one empty: the item is there, without a value.
        // The search ends here even if a later item of the same name has one.
        if (equals < 0)
            return std::optional<QString>();
        return std::optional<QString>(QUrl::fromPercentEncoding(part.mid(equals + 1).toUtf8()));
    }
    return std::nullopt;
}

// A value that is present and has a value.
std::optional<QString> valueOf(const QString &query, const QString &name)
{
    const auto item = queryItem(query, name);
    // Folds "absent" and "no =" into none. An item such as "error=" still counts, with an empty
    // string as its value.
    return item ? *item : std::nullopt;
}

} // namespace

OAuthSession::OAuthSession(QString clientID, QUrl authorizeURL, QUrl tokenURL, QString redirectURI, QStringList scopes,
                           QNetworkAccessManager *network)
    : m_clientID(std::move(clientID))
    , m_authorizeURL(std::move(authorizeURL))
    , m_tokenURL(std::move(tokenURL))
    , m_redirectURI(std::move(redirectURI))
    , m_scopes(std::move(scopes))
    , m_network(network)
{
}

QString OAuthSession::makeVerifier()
{
    // 43 characters is the shortest verifier that PKCE allows, so a smaller byte count would break
    // the exchange.
    return randomText(32);
}

QString OAuthSession::makeState()
{
    return randomText(16);
}

QString OAuthSession::codeChallenge(const QString &verifier)
{
    // The hash covers the verifier's text, not the random bytes behind it, because the text is
    // what the server receives and hashes for comparison.
    return base64url(QCryptographicHash::hash(verifier.toUtf8(), QCryptographicHash::Sha256));
}

QUrl OAuthSession::buildAuthURL(const QString &verifier, const QString &state) const
{
    // Only the challenge goes into this address; the verifier stays with the caller until
    // exchange. For Google, access_type=offline asks for a refresh token, and prompt=consent shows
    // the consent page again, without which a repeated sign-in may bring none.
    const QByteArray query = CloudHttp::formEncode({
        {QStringLiteral("client_id"), m_clientID},
        {QStringLiteral("redirect_uri"), m_redirectURI},
        {QStringLiteral("response_type"), QStringLiteral("code")},
        {QStringLiteral("scope"), m_scopes.join(QLatin1Char(' '))},
        {QStringLiteral("state"), state},
        {QStringLiteral("code_challenge"), codeChallenge(verifier)},
        {QStringLiteral("code_challenge_method"), QStringLiteral("S256")},
        {QStringLiteral("access_type"), QStringLiteral("offline")},
        {QStringLiteral("prompt"), QStringLiteral("consent")},
    });
    QUrl url = m_authorizeURL;
    // Replaces any query that the configured authorize address already had.
    url.setQuery(QString::fromLatin1(query), QUrl::StrictMode);
    return url;
}

QString OAuthSession::parseRedirect(const QString &redirect, const QString &expectedState)
{
    const QUrl url(redirect, QUrl::StrictMode);
    if (!url.isValid())
        throw OAuthError::malformedRedirect();
    // Left encoded because queryItem has to split the items before it decodes them.
    const QString query = url.hasQuery() ? url.query(QUrl::FullyEncoded) : QString();

    // The provider's refusal is told even when the state is wrong: it carries no code to misuse.
    if (const std::optional<QString> error = valueOf(query, QStringLiteral("error"))) {
        // The description is the readable sentence, so it is preferred; the bare error code serves
        // when there is none.
        const std::optional<QString> description = valueOf(query, QStringLiteral("error_description"));
        throw OAuthError::providerError(description ? *description : *error);
    }
    const std::optional<QString> state = valueOf(query, QStringLiteral("state"));
    // A missing state counts as a mismatch. This precedes the reading of the code, so a redirect
    // from some other flow never yields one.
    if (!state || *state != expectedState)
        throw OAuthError::stateMismatch();
    const std::optional<QString> code = valueOf(query, QStringLiteral("code"));
    if (!code || code->isEmpty())
        throw OAuthError::missingCode();
    return *code;
}

QCoro::Task<OAuthTokens> OAuthSession::exchange(QString code, QString verifier) const
{
    // The redirect address has to equal the one sent in buildAuthURL, and the verifier has to be
    // the one its challenge was made from, or the provider refuses the code.
    QByteArray form = CloudHttp::formEncode({
        {QStringLiteral("client_id"), m_clientID},
        {QStringLiteral("redirect_uri"), m_redirectURI},
        {QStringLiteral("grant_type"), QStringLiteral("authorization_code")},
        {QStringLiteral("code"), code},
        {QStringLiteral("code_verifier"), verifier},
    });
    // The code and verifier are also passed as secrets, to be struck from an error text that
    // quotes the request.
    QCoro::Task<OAuthTokens> requesting = requestTokens(std::move(form), {code, verifier});
    co_return co_await std::move(requesting);
}

QCoro::Task<OAuthTokens> OAuthSession::refresh(QString refreshToken) const
{
    QByteArray form = CloudHttp::formEncode({
        {QStringLiteral("client_id"), m_clientID},
        {QStringLiteral("grant_type"), QStringLiteral("refresh_token")},
        {QStringLiteral("refresh_token"), refreshToken},
    });
    OAuthTokens tokens;
    try {
        QCoro::Task<OAuthTokens> requesting = requestTokens(std::move(form), {refreshToken});
        tokens = co_await std::move(requesting);
    } catch (const HttpTransportError &) {
        // Handlers are tried in order, so this one and the next stand before the PelkError one: a
        // lost connection or a cancellation reaches the caller unchanged and is not taken for a
        // refused refresh.
        throw;
    } catch (const CancelledError &) {
        throw;
    } catch (const PelkError &error) {
        // Collects the remaining failures, among them an insecure endpoint and a body that is not
        // JSON.
        throw OAuthError::refreshFailed(error.message());
    }
    // Providers may leave the refresh token out of this answer, meaning the old one stays valid.
    // Without this copy the caller would store an empty one and could not refresh again.
    if (tokens.refreshToken.isEmpty())
        tokens.refreshToken = refreshToken;
    co_return tokens;
}

QCoro::Task<OAuthTokens> OAuthSession::requestTokens(QByteArray form, QStringList secrets) const
{
    // Checked before the request is built, so the form's secrets are not sent to a refused
    // address.
    if (!CloudHttp::carriesTokensSafely(m_tokenURL))
        throw OAuthError::insecureEndpoint();
    HttpRequest request;
    request.method = "POST";
    request.url = m_tokenURL;
    request.headers = {{"Content-Type", "application/x-www-form-urlencoded"}, {"Accept", "application/json"}};
    request.body = std::move(form);
    request.deadlineMs = m_tokenRequestDeadlineMs;
    QCoro::Task<CloudHttp::CappedResponse> sending = CloudHttp::fetch(m_network, std::move(request), CloudHttp::tokenResponseCap);
    const CloudHttp::CappedResponse answer = co_await std::move(sending);
    if (answer.tooLarge)
        throw OAuthError::malformedTokenResponse();
    // The clock is read after the answer has arrived, so the lifetime counts from then.
    co_return parseTokenResponse(answer.response.body, answer.response.status, QDateTime::currentDateTimeUtc(), secrets);
}

OAuthTokens OAuthSession::parseTokenResponse(const QByteArray &body, int status, const QDateTime &now,
                                             const QStringList &secrets)
{
    if (status != 0 && (status < 200 || status > 299))
        throw OAuthError::providerError(QStringLiteral("HTTP ") + QString::number(status) + QStringLiteral(": ")
                                        + CloudHttp::bodyStart(body, secrets));
    const QJsonDocument document = CloudHttp::parse(body);
    if (!document.isObject())
        throw OAuthError::malformedTokenResponse();
    const QJsonObject object = document.object();
    const QJsonValue access = object.value(QStringLiteral("access_token"));
    // An empty token is refused here, so a returned token set has a non-empty access token.
    if (!access.isString() || access.toString().isEmpty())
        throw OAuthError::malformedTokenResponse();
    const QJsonValue refresh = object.value(QStringLiteral("refresh_token"));
    const QJsonValue lifetime = object.value(QStringLiteral("expires_in"));
    // A lifetime beyond a century is no lifetime a provider means; bounded so the sum stays exact.
    const double seconds = lifetime.isDouble() ? std::clamp(lifetime.toDouble(), -3.2e9, 3.2e9) : 3600.0;
    // An absent refresh token becomes an empty string, which is what refresh tests for.
    return OAuthTokens{access.toString(), refresh.isString() ? refresh.toString() : QString(),
                       now.addMSecs(qint64(seconds * 1000.0))};
}

} // namespace Pelk
