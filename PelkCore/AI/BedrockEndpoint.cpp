/*
 * Builds the host roots and the signed requests for Bedrock calls. The root builders paste the
 * region into a host name as it stands, so callers run checkRegion first. signedRequest then signs
 * the final URL, headers and body, and copies the same values into the request to send.
 */
#include "BedrockEndpoint.h"

#include "Remotes/AWSSigV4.h"

#include <QRegularExpression>

namespace Pelk::BedrockEndpoint {

namespace {

QUrl rootOf(const QString &prefix, const QString &region, const QUrl &override)
{
    // The override replaces the whole root, region included; signedRequest still signs for the
    // region it is given.
    if (!override.isEmpty())
        return override;
    return QUrl(QStringLiteral("https://") + prefix + region + QStringLiteral(".amazonaws.com"));
}

} // namespace

void checkRegion(const QString &region)
{
    static const QRegularExpression form(QStringLiteral("^[a-z0-9-]{1,32}$"));
    if (!form.match(region).hasMatch())
        throw AIError::providerError(QStringLiteral("The AWS region “%1” is not valid.").arg(region));
}

QUrl runtimeRoot(const QString &region, const QUrl &override)
{
    return rootOf(QStringLiteral("bedrock-runtime."), region, override);
}

QUrl controlRoot(const QString &region, const QUrl &override)
{
    return rootOf(QStringLiteral("bedrock."), region, override);
}

HttpRequest signedRequest(const QByteArray &method, const QUrl &url, const QByteArray &body,
                          const QList<std::pair<QString, QString>> &headers, const BedrockCredentials &credentials,
                          const QString &region, const QDateTime &now)
{
    AWSSigV4::Headers toSign = headers;
    // The token joins the list before signing, so the signature covers it. An empty token counts
    // as none.
    if (credentials.sessionToken && !credentials.sessionToken->isEmpty())
        toSign.append({QStringLiteral("x-amz-security-token"), *credentials.sessionToken});
    const AWSSigV4 signer(credentials.accessKey, credentials.secretKey, region, QStringLiteral("bedrock"));
    // The hash enters both the signature and the x-amz-content-sha256 header, so the body must not
    // change after this.
    const QString payloadHash = AWSSigV4::sha256Hex(body);
    const AWSSigV4::SignedRequest signature = signer.sign(QString::fromLatin1(method), url, toSign, payloadHash, now);

    HttpRequest request;
    request.method = method;
    request.url = url;
    request.body = body;
    for (const auto &[name, value] : std::as_const(toSign))
        request.headers.append({name.toUtf8(), value.toUtf8()});
    // The date is taken from the signer's result, so the header matches the moment that was
    // signed.
    request.headers.append({QByteArray("x-amz-date"), signature.amzDate.toUtf8()});
    request.headers.append({QByteArray("x-amz-content-sha256"), payloadHash.toUtf8()});
    request.headers.append({QByteArray("Authorization"), signature.authorizationHeader.toUtf8()});
    return request;
}

QStringList secretsOf(const BedrockCredentials &credentials)
{
    // The access key is left out, so it is not among the texts to redact.
    QStringList secrets{credentials.secretKey};
    if (credentials.sessionToken)
        secrets.append(*credentials.sessionToken);
    return secrets;
}

} // namespace Pelk::BedrockEndpoint
