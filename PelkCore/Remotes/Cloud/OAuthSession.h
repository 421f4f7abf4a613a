#pragma once

#include "CloudHttp.h"
#include "OAuthTokens.h"

#include "Platform/PelkError.h"
#include "Remotes/HttpExchange.h"

#include <QCoro/QCoroTask>
#include <QStringList>
#include <QUrl>

class QNetworkAccessManager;

namespace Pelk {

// A failure of the OAuth session; message() is the sentence shown to the user. No case ever
// carries a token, code or verifier, also where the provider's answer repeats one.
class OAuthError : public PelkError
{
public:
    enum class Kind {
        providerError,
        refreshFailed,
        malformedRedirect,
        missingCode,
        stateMismatch,
        malformedTokenResponse,
        insecureEndpoint, // a token endpoint over plain http to another machine
    };

    static OAuthError providerError(const QString &message) { return {Kind::providerError, message}; }
    static OAuthError refreshFailed(const QString &reason)
    {
        return {Kind::refreshFailed, QStringLiteral("Couldn't refresh OAuth token: ") + reason};
    }
    static OAuthError malformedRedirect() { return {Kind::malformedRedirect, QStringLiteral("Couldn't parse the OAuth redirect URL.")}; }
    static OAuthError missingCode()
    {
        return {Kind::missingCode, QStringLiteral("OAuth redirect didn't include an authorization code.")};
    }
    static OAuthError stateMismatch() { return {Kind::stateMismatch, QStringLiteral("OAuth state mismatch — refusing the callback.")}; }
    static OAuthError malformedTokenResponse()
    {
        return {Kind::malformedTokenResponse, QStringLiteral("OAuth token response wasn't shaped how we expected.")};
    }
    static OAuthError insecureEndpoint()
    {
        return {Kind::insecureEndpoint, QStringLiteral("The OAuth token endpoint must use HTTPS.")};
    }

    Kind kind() const { return m_kind; }
    bool operator==(const OAuthError &other) const { return m_kind == other.m_kind && message() == other.message(); }

private:
    OAuthError(Kind kind, QString message) : PelkError(std::move(message)), m_kind(kind) {}
    Kind m_kind;
};

// The client side of the OAuth 2.0 authorization-code grant with PKCE (RFC 7636, S256) as a
// public client: no secret is sent. It keeps nothing between calls; the caller carries the
// verifier and state from one step to the next.
class OAuthSession
{
public:
    OAuthSession(QString clientID, QUrl authorizeURL, QUrl tokenURL, QString redirectURI, QStringList scopes,
                 QNetworkAccessManager *network = nullptr);

    const QString &clientID() const { return m_clientID; }
    const QUrl &authorizeURL() const { return m_authorizeURL; }
    const QUrl &tokenURL() const { return m_tokenURL; }
    const QString &redirectURI() const { return m_redirectURI; }
    const QStringList &scopes() const { return m_scopes; }

    // 32 random bytes (verifier, 43 characters) and 16 (state, 22), Base64url without fill.
    static QString makeVerifier();
    static QString makeState();
    static QString codeChallenge(const QString &verifier);

    QUrl buildAuthURL(const QString &verifier, const QString &state) const;
    // The code of the redirect that came back; throws OAuthError.
    static QString parseRedirect(const QString &redirect, const QString &expectedState);

    // Throw HttpTransportError, JsonReadError or OAuthError (refresh: refreshFailed for all
    // but the transport error).
    QCoro::Task<OAuthTokens> exchange(QString code, QString verifier) const;
    QCoro::Task<OAuthTokens> refresh(QString refreshToken) const;

    // `status` 0 means no HTTP status to check. `secrets` (what the request carried: code,
    // verifier, refresh token) are redacted from a failure's text.
    static OAuthTokens parseTokenResponse(const QByteArray &body, int status, const QDateTime &now,
                                          const QStringList &secrets = {});

    // How long a token request may take in all (the answer trickling in too): 60 seconds unless
    // changed here.
    int tokenRequestDeadlineMs() const { return m_tokenRequestDeadlineMs; }
    void setTokenRequestDeadlineMs(int milliseconds) { m_tokenRequestDeadlineMs = milliseconds; }

private:
    QCoro::Task<OAuthTokens> requestTokens(QByteArray form, QStringList secrets) const;

    QString m_clientID;
    QUrl m_authorizeURL;
    QUrl m_tokenURL;
    QString m_redirectURI;
    QStringList m_scopes;
    QNetworkAccessManager *m_network;
    int m_tokenRequestDeadlineMs = CloudHttp::tokenRequestDeadlineMs;
};

} // namespace Pelk
