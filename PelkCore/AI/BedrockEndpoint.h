#pragma once

#include "AISummariser.h"
#include "Remotes/HttpExchange.h"

#include <QDateTime>
#include <QUrl>

namespace Pelk {

// What the Bedrock provider and the model listing share: the region's hosts and the signed
// request (AWS Signature Version 4, service "bedrock").
namespace BedrockEndpoint {

// Throws AIError "The AWS region “R” is not valid." unless the region is 1 to 32 of a-z, 0-9
// and "-": it becomes part of a host name, so nothing else may reach one.
void checkRegion(const QString &region);

// https://bedrock-runtime.REGION.amazonaws.com, or the given root (tests' servers).
QUrl runtimeRoot(const QString &region, const QUrl &override);
// https://bedrock.REGION.amazonaws.com, or the given root.
QUrl controlRoot(const QString &region, const QUrl &override);

// The request signed for the credentials: the given headers, the session token when there is
// one, x-amz-date, x-amz-content-sha256 and Authorization.
HttpRequest signedRequest(const QByteArray &method, const QUrl &url, const QByteArray &body,
                          const QList<std::pair<QString, QString>> &headers, const BedrockCredentials &credentials,
                          const QString &region, const QDateTime &now);

// The texts no failure sentence may hold.
QStringList secretsOf(const BedrockCredentials &credentials);

} // namespace BedrockEndpoint

} // namespace Pelk
