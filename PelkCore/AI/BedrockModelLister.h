#pragma once

#include "AISummariser.h"

#include <QList>
#include <QNetworkAccessManager>
#include <QUrl>

namespace Pelk {

// The Bedrock foundation models the user's keys can see in a region: one signed GET of
// "/foundation-models" (answers up to 8 MiB), keeping the active models that produce text,
// sorted by provider and then model name (case-insensitive, stable).
namespace BedrockModelLister {

struct Model
{
    QString modelID;
    QString modelName;
    QString providerName;
    bool supportsConverse = false; // takes text in

    // "Provider · Model".
    QString displayLabel() const { return providerName + QStringLiteral(" · ") + modelName; }
    friend bool operator==(const Model &, const Model &) = default;
};

// The listing's own failure.
class ListError : public PelkError
{
public:
    enum class Kind { http, decode, notSigned };

    static ListError http(int status, const QString &text);  // "HTTP N: text"
    static ListError decode(const QString &text);            // "Couldn't decode Bedrock response: text"
    static ListError notSigned();                            // "Couldn't sign the Bedrock request."

    Kind kind() const { return m_kind; }
    int status() const { return m_status; }

private:
    ListError(Kind kind, int status, QString message) : PelkError(std::move(message)), m_kind(kind), m_status(status) {}
    Kind m_kind;
    int m_status;
};

// Throws ListError, AIError (an invalid region: nothing is sent; an answer past the limit;
// a body that is not JSON) or the transport's error (CancelledError once cancel fires).
// endpoint replaces the region's host (tests' servers); session is the calling thread's (a
// request of its own when none).
QCoro::Task<QList<Model>> list(BedrockCredentials credentials, QString region, QNetworkAccessManager *session,
                               QUrl endpoint = {}, CancellationToken cancel = {});

// The kept models of a listing body, sorted. Throws ListError::decode or AIError (not JSON).
QList<Model> parseListResponse(const QByteArray &body);

} // namespace BedrockModelLister

} // namespace Pelk
