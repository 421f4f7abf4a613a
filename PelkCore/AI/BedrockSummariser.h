#pragma once

#include "PromptSummariser.h"

#include <QNetworkAccessManager>
#include <QPointer>
#include <QUrl>

namespace Pelk {

// The provider of the Bedrock kind: each task is one Converse call ("/model/" + the model id
// as one path segment + "/converse") in the configured region, signed with the static AWS
// keys (service "bedrock"). Its streams are the interface's single-chunk forms. The region is
// checked before a host is built from it; nothing is retried, cached or logged, and no
// failure text holds the secret key or the session token.
class BedrockSummariser : public PromptSummariser
{
public:
    // endpoint: a server root that replaces the region's host (tests' servers); session: the
    // HTTP session of the calling thread (each request makes its own when none).
    BedrockSummariser(BedrockCredentials credentials, QString region, QString model,
                      QNetworkAccessManager *session = nullptr, QUrl endpoint = {});

    const BedrockCredentials &credentials() const { return m_credentials; }
    const QString &region() const { return m_region; }
    const QString &model() const { return m_model; }

    QString providerLabel() const override;

    // The answer text of a Converse body: the text blocks of output.message.content joined,
    // trimmed. Throws AIError.
    static QString parseConverseResponse(const QByteArray &body);
    // "/model/ID/converse", the id percent-encoded as one segment (its "/" as %2F).
    static QString conversePath(const QString &model);

protected:
    // One Converse call.
    QCoro::Task<QString> complete(QString prompt) const override;

private:

    BedrockCredentials m_credentials;
    QString m_region;
    QString m_model;
    QPointer<QNetworkAccessManager> m_session;
    QUrl m_endpoint;
};

} // namespace Pelk
