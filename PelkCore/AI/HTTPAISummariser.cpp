/*
 * Sends prompts to HTTP providers in one of two JSON shapes, chat completions or messages, and
 * reads the answer whole or as a stream. request builds the call for both ways. complete awaits
 * the full body and picks the text out of it. The streamed methods start a producer coroutine that
 * shares the provider and passes each piece from streamAnswer to the stream's writer. While
 * streaming, handlers return false to stop the exchange and park errors in a shared state, which
 * streamAnswer throws once the exchange is over.
 */
#include "HTTPAISummariser.h"

#include "AIEventStream.h"
#include "AIExchange.h"
#include "AIPrompts.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace Pelk {

namespace {

// Upper bound on the answer's length in tokens, sent with both shapes.
constexpr int maxTokens = 400;

bool isSuccess(int status)
{
    return status >= 200 && status <= 299;
}

QJsonDocument parseAnswer(const QByteArray &body)
{
    QJsonParseError error;
    QJsonDocument document = QJsonDocument::fromJson(body, &error);
    if (error.error != QJsonParseError::NoError)
        throw AIError::providerError(QStringLiteral("The AI provider's answer isn't valid JSON (%1).").arg(error.errorString()));
    return document;
}

// Reads choices[0].message.content, so {"choices":[{"message":{"content":"Hi"}}]} gives "Hi" and
// further choices are ignored. A missing level or a wrong type gives none, which complete turns
// into its shape error; an empty text still counts as an answer.
std::optional<QString> chatCompletionText(const QJsonDocument &document)
{
    const QJsonValue choices = document.object().value(QLatin1String("choices"));
    if (!document.isObject() || !choices.isArray() || choices.toArray().isEmpty() || !choices.toArray().first().isObject())
        return std::nullopt;
    const QJsonValue message = choices.toArray().first().toObject().value(QLatin1String("message"));
    const QJsonValue content = message.toObject().value(QLatin1String("content"));
    if (!message.isObject() || !content.isString())
        return std::nullopt;
    return content.toString();
}

// Reads content[0].text; later blocks are ignored, and a first block without a text gives none.
std::optional<QString> messagesText(const QJsonDocument &document)
{
    const QJsonValue content = document.object().value(QLatin1String("content"));
    if (!document.isObject() || !content.isArray() || content.toArray().isEmpty() || !content.toArray().first().isObject())
        return std::nullopt;
    const QJsonValue text = content.toArray().first().toObject().value(QLatin1String("text"));
    if (!text.isString())
        return std::nullopt;
    return text.toString();
}

// What the head and body handlers of one exchange leave for streamAnswer: the failure to throw at
// the end, and the body bytes counted against the answer limit.
struct StreamState
{
    std::exception_ptr error;
    qint64 received = 0;
};

QCoro::Task<> produceText(std::shared_ptr<const HTTPAISummariser> provider, QString prompt,
                          AITextStream::Writer writer)
{
    // The lambda refers to the writer in this frame. That holds because the frame awaits
    // streamAnswer to its end before it goes on.
    const auto deliver = [&writer](const QString &piece) { return writer.yield(AITextEvent::piece(piece)); };
    try {
        QCoro::Task<> reading = provider->streamAnswer(std::move(prompt), deliver, writer.token());
        co_await std::move(reading);
    } catch (...) {
        // A failure can follow pieces already delivered, so a consumer may hold partial text when
        // this event arrives.
        writer.yield(AITextEvent::failure(std::current_exception()));
    }
    writer.finish();
}

QCoro::Task<> produceDraft(std::shared_ptr<const HTTPAISummariser> provider, QString prompt,
                           AIDraftStream::Writer writer)
{
    QString answer;
    // Each event splits the whole text so far, not the new piece: after "Fix bug" and then " in
    // parser", the second draft comes from "Fix bug in parser". A subject or body can therefore
    // still change until the stream ends.
    const auto deliver = [&writer, &answer](const QString &piece) {
        answer += piece;
        return writer.yield(AIDraftEvent::piece(AIPrompts::splitCommitMessage(answer)));
    };
    try {
        QCoro::Task<> reading = provider->streamAnswer(std::move(prompt), deliver, writer.token());
        co_await std::move(reading);
    } catch (...) {
        writer.yield(AIDraftEvent::failure(std::current_exception()));
    }
    writer.finish();
}

} // namespace

HTTPAISummariser::HTTPAISummariser(AIProviderKind kind, QUrl baseURL, QString model, QString apiKey,
                                   QNetworkAccessManager *session)
    : m_kind(kind)
    , m_baseURL(std::move(baseURL))
    , m_model(std::move(model))
    , m_apiKey(std::move(apiKey))
    , m_session(session)
{
}

QString HTTPAISummariser::providerLabel() const
{
    return displayName(m_kind) + QStringLiteral(" (") + m_model + QLatin1Char(')');
}

// Builds the call for both shapes; the shape decides the path, the key's header and whether a
// temperature is sent. It throws before anything is sent, and since its callers are coroutines,
// the error arrives through their tasks.
HttpRequest HTTPAISummariser::request(const QString &prompt, bool streamed) const
{
    if (m_kind == AIProviderKind::bedrock)
        throw AIError::providerError(QStringLiteral("HTTPAISummariser doesn't speak Bedrock — use BedrockSummariser."));
    // The local kind's key is the fixed word "local", no secret.
    if (m_kind != AIProviderKind::local && !AIPrompts::mayCarryKey(m_baseURL))
        throw AIPrompts::insecureURLError();
    const bool messages = requestShape(m_kind) == AIRequestShape::anthropicMessages;

    HttpRequest request;
    request.method = "POST";
    request.url = AIExchange::withPath(m_baseURL, messages ? QStringLiteral("/v1/messages") : QStringLiteral("/v1/chat/completions"));
    request.headers.append(std::pair<QByteArray, QByteArray>("Content-Type", "application/json"));
    if (messages) {
        request.headers.append(std::pair<QByteArray, QByteArray>("x-api-key", m_apiKey.toUtf8()));
        request.headers.append(std::pair<QByteArray, QByteArray>("anthropic-version", "2023-06-01"));
    } else {
        request.headers.append(std::pair<QByteArray, QByteArray>("Authorization", "Bearer " + m_apiKey.toUtf8()));
    }
    // The header and the "stream" field further down go together: the field asks for events, the
    // header says that they are accepted.
    if (streamed)
        request.headers.append(std::pair<QByteArray, QByteArray>("Accept", "text/event-stream"));

    QJsonObject body{{QStringLiteral("model"), m_model},
                     {QStringLiteral("messages"),
                      QJsonArray{QJsonObject{{QStringLiteral("role"), QStringLiteral("user")},
                                             {QStringLiteral("content"), prompt}}}},
                     {QStringLiteral("max_tokens"), maxTokens}};
    if (!messages)
        body.insert(QStringLiteral("temperature"), 0.2);
    if (streamed)
        body.insert(QStringLiteral("stream"), true);
    request.body = QJsonDocument(body).toJson(QJsonDocument::Compact);
    request.deadlineMs = m_answerDeadlineMs;
    return request;
}

// The key is passed along so that the excerpt can leave it out if the server echoes it.
AIError HTTPAISummariser::statusError(const HttpResponse &response) const
{
    return AIError::providerError(QStringLiteral("HTTP ") + QString::number(response.status) + QStringLiteral(": ")
                                  + AIPrompts::bodyExcerpt(response.body, {m_apiKey}));
}

QCoro::Task<QString> HTTPAISummariser::complete(QString prompt) const
{
    // Holds the provider through the wait, because m_kind and m_apiKey are read after it.
    const std::shared_ptr<const AISummariser> keepAlive = weak_from_this().lock();
    HttpRequest asked = request(prompt, false);
    QCoro::Task<HttpResponse> sending = AIExchange::fetch(m_session, std::move(asked), AIPrompts::answerLimitBytes);
    const HttpResponse response = co_await std::move(sending);
    if (!isSuccess(response.status))
        throw statusError(response);
    const QJsonDocument document = parseAnswer(response.body);
    if (requestShape(m_kind) == AIRequestShape::anthropicMessages) {
        const std::optional<QString> text = messagesText(document);
        if (!text)
            throw AIError::providerError(QStringLiteral("Unexpected Anthropic response shape."));
        co_return text->trimmed();
    }
    const std::optional<QString> text = chatCompletionText(document);
    if (!text)
        throw AIError::providerError(QStringLiteral("Unexpected OpenAI response shape."));
    co_return text->trimmed();
}


// Returns normally when the answer is complete or when onPiece returns false, and throws on a
// failure. Unlike complete it takes no hold on the provider, so the caller must keep it alive, as
// the producers do through their parameter.
QCoro::Task<> HTTPAISummariser::streamAnswer(QString prompt, std::function<bool(const QString &)> onPiece,
                                             CancellationToken stop) const
{
    HttpRequest asked = request(prompt, true);
    // Lets the consumer end the exchange even while no piece arrives; otherwise a stop would be
    // noticed no sooner than the next onPiece call.
    asked.cancelWhen.append(stop);
    const AIEventStream::Format format = requestShape(m_kind) == AIRequestShape::anthropicMessages
        ? AIEventStream::Format::messages
        : AIEventStream::Format::chatCompletions;
    auto reader = std::make_shared<AIEventStream>(format);
    auto state = std::make_shared<StreamState>();
    // A copy, so that the lambda below needs no pointer to the provider.
    const QString key = m_apiKey;
    // What the lines read so far gave: pieces for the consumer, an error event, the end.
    const auto take = [state, onPiece, key](const AIEventStream::Outcome &outcome) {
        // Pieces go out before the error is looked at, so text read together with an error still
        // reaches the consumer. The result says whether to read on: false after a refused piece,
        // an error or the end mark.
        for (const QString &piece : outcome.pieces) {
            if (!onPiece(piece))
                return false;
        }
        if (outcome.error) {
            state->error = std::make_exception_ptr(
                AIError::providerError(AIPrompts::bodyExcerpt(outcome.error->toUtf8(), {key})));
            return false;
        }
        return !outcome.done;
    };
    const HttpHeadHandler onHead = [state](const HttpResponse &head) {
        // A failed status ends the exchange at the head, so the failure names the status and
        // quotes no body.
        if (isSuccess(head.status))
            return true;
        state->error = std::make_exception_ptr(AIError::providerError(
            QStringLiteral("HTTP ") + QString::number(head.status) + QStringLiteral(" — couldn't open stream.")));
        return false;
    };
    // Tells an end chosen by the body handler from a body that simply ran out. The handler
    // captures it by reference, which holds because this frame awaits the exchange.
    bool stopped = false;
    const HttpBodyHandler onBody = [state, reader, take, &stopped](const QByteArray &piece) {
        state->received += piece.size();
        // Counted before parsing, so the chunk that crosses the limit is not fed to the reader. A
        // body of exactly the limit still passes.
        if (state->received > AIPrompts::answerLimitBytes) {
            state->error = std::make_exception_ptr(AIPrompts::limitError(AIPrompts::answerLimitBytes));
            stopped = true;
            return false;
        }
        stopped = !take(reader->feed(piece));
        return !stopped;
    };
    QCoro::Task<HttpResponse> reading = AIExchange::stream(m_session, std::move(asked), onHead, onBody);
    const HttpResponse head = co_await std::move(reading);
    // When the body ran out by itself, the reader gets a last chance to give what it still holds.
    // The returned flag doesn't matter, as there is nothing left to read, but an error found here
    // lands in the state, so this must come before the rethrow.
    if (!state->error && !stopped && isSuccess(head.status))
        take(reader->finish());
    if (state->error)
        std::rethrow_exception(state->error);
}

AITextStream HTTPAISummariser::streamSummariseDiff(const QString &diff)
{
    auto [stream, writer] = AITextStream::create();
    // The cast is sound because this member runs on an HTTPAISummariser. The prompt is built here,
    // so the diff need not outlive the call. An error from request is not thrown to the caller: it
    // reaches the consumer as the stream's failure event.
    produceText(std::static_pointer_cast<const HTTPAISummariser>(shared_from_this()), AIPrompts::diffSummary(diff),
                std::move(writer));
    return std::move(stream);
}

AITextStream HTTPAISummariser::streamSummariseCommit(const QString &subject, const QString &body, const QString &stats)
{
    auto [stream, writer] = AITextStream::create();
    produceText(std::static_pointer_cast<const HTTPAISummariser>(shared_from_this()),
                AIPrompts::commitExplanation(subject, body, stats), std::move(writer));
    return std::move(stream);
}

AIDraftStream HTTPAISummariser::streamDraftCommitMessage(const QString &diff)
{
    auto [stream, writer] = AIDraftStream::create();
    // Uses the draft producer, so the consumer should replace its draft with each event and not
    // append to it.
    produceDraft(std::static_pointer_cast<const HTTPAISummariser>(shared_from_this()), AIPrompts::commitDraft(diff),
                 std::move(writer));
    return std::move(stream);
}

} // namespace Pelk
