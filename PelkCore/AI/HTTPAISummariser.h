#pragma once

#include "PromptSummariser.h"
#include "Remotes/HttpExchange.h"

#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QPointer>
#include <QUrl>

#include <functional>

namespace Pelk {

// The provider of the kinds local and openAICompatible (OpenAI-style chat completions at
// "/v1/chat/completions") and anthropic (the messages API at "/v1/messages"), one-shot and as
// server-sent events. Each task is one fixed prompt sent as the one user message of one
// request (400 tokens at most); nothing is retried, cached or logged. The key travels only
// over https or to a loopback host (the local kind's fixed key excepted), no redirect is
// followed, answers are capped at 4 MiB and must be whole within a deadline (a server that
// trickles holds no task for good), and no failure text holds the key.
class HTTPAISummariser : public PromptSummariser
{
public:
    // session: the HTTP session of the calling thread (each request makes its own when none).
    HTTPAISummariser(AIProviderKind kind, QUrl baseURL, QString model, QString apiKey,
                     QNetworkAccessManager *session = nullptr);

    AIProviderKind kind() const { return m_kind; }
    const QUrl &baseURL() const { return m_baseURL; }
    const QString &model() const { return m_model; }
    const QString &apiKey() const { return m_apiKey; }

    QString providerLabel() const override;

    // How long one answer may take in all, streamed or not (HttpRequest::answerDeadlineMs
    // unless changed here); past it the task fails with "The server stopped responding.".
    int answerDeadlineMs() const { return m_answerDeadlineMs; }
    void setAnswerDeadlineMs(int milliseconds) { m_answerDeadlineMs = milliseconds; }

    AITextStream streamSummariseDiff(const QString &diff) override;
    AITextStream streamSummariseCommit(const QString &subject, const QString &body, const QString &stats) override;
    AIDraftStream streamDraftCommitMessage(const QString &diff) override;

    // The request of a prompt, one-shot or streamed, as it is sent. Throws AIError when this
    // provider cannot send it (the Bedrock kind, a key bound for a plain-http host).
    HttpRequest request(const QString &prompt, bool streamed) const;

    // Reads a streamed answer as it arrives: `onPiece` gets each non-empty text piece (and
    // returning false stops the reading, as `stop` firing does). Throws AIError for a status
    // outside 2xx, an error event, an answer past the limit; the transport's error otherwise.
    QCoro::Task<> streamAnswer(QString prompt, std::function<bool(const QString &)> onPiece,
                               CancellationToken stop = {}) const;

protected:
    QCoro::Task<QString> complete(QString prompt) const override;

private:
    AIError statusError(const HttpResponse &response) const;

    AIProviderKind m_kind;
    QUrl m_baseURL;
    QString m_model;
    QString m_apiKey;
    QPointer<QNetworkAccessManager> m_session;
    int m_answerDeadlineMs = HttpRequest::answerDeadlineMs;
};

} // namespace Pelk
