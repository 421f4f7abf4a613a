#pragma once

#include "Platform/AsyncStream.h"
#include "Platform/PelkError.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>
#include <QUrl>

#include <exception>
#include <memory>
#include <optional>

namespace Pelk {

// The provider families the user can choose from, in the order pickers list them.
enum class AIProviderKind { local, openAICompatible, anthropic, bedrock };

// The wire family a provider speaks.
enum class AIRequestShape { openAIChatCompletions, anthropicMessages, bedrockConverse };

// Every kind, in declaration order.
const QList<AIProviderKind> &allAIProviderKinds();
// "local", "openAICompatible", "anthropic", "bedrock": what the settings and the keyring store.
QString rawValue(AIProviderKind kind);
// The kind of exactly one of the four raw values (letter case counts); none for any other text.
std::optional<AIProviderKind> aiProviderKindFromRawValue(const QString &text);
// The provider's name for texts: "Local (Ollama / llama.cpp)", "OpenAI-compatible",
// "Anthropic", "AWS Bedrock".
QString displayName(AIProviderKind kind);
// Scheme and host only: the HTTP providers append their endpoint paths. Bedrock's is only
// shown; its provider builds its hosts from the configured region.
QString defaultBaseURL(AIProviderKind kind);
QString defaultModel(AIProviderKind kind);
AIRequestShape requestShape(AIProviderKind kind);

// The failure of an AI request. message() is the sentence callers show unchanged.
class AIError : public PelkError
{
public:
    enum class Kind { providerError, disabled, notConfigured };

    // A provider's own failure: one finished sentence.
    static AIError providerError(const QString &message);
    static AIError disabled();
    static AIError notConfigured();

    Kind kind() const { return m_kind; }
    friend bool operator==(const AIError &a, const AIError &b)
    {
        return a.m_kind == b.m_kind && a.message() == b.message();
    }

private:
    AIError(Kind kind, QString message) : PelkError(std::move(message)), m_kind(kind) {}
    Kind m_kind;
};

// Static AWS keys the Bedrock provider signs with. Never stored by the AI layer: the
// preferences' credential resolver supplies them each time a Bedrock provider is built.
struct BedrockCredentials
{
    QString accessKey;
    QString secretKey;
    std::optional<QString> sessionToken;
    friend bool operator==(const BedrockCredentials &, const BedrockCredentials &) = default;
};

// A drafted commit message: its subject line and the rest.
struct AICommitDraft
{
    QString subject;
    QString body;
    friend bool operator==(const AICommitDraft &, const AICommitDraft &) = default;
};

// The sentence of a failure that ended an AI request: an AIError's (or another PelkError's)
// message, else a generic sentence.
QString aiFailureMessage(const std::exception_ptr &error);

// One event of a streamed answer: a value (a piece of text, or the whole draft so far), or the
// failure that ends the stream. A stream that simply ends was answered completely.
template<typename T>
struct AIStreamEvent
{
    std::optional<T> value;
    std::exception_ptr error;

    static AIStreamEvent piece(T value) { return {std::move(value), {}}; }
    static AIStreamEvent failure(std::exception_ptr error) { return {std::nullopt, std::move(error)}; }

    bool isFailure() const { return bool(error); }
    QString errorMessage() const { return aiFailureMessage(error); }
};

using AITextEvent = AIStreamEvent<QString>;
using AIDraftEvent = AIStreamEvent<AICommitDraft>;
using AITextStream = AsyncStream<AITextEvent>;
using AIDraftStream = AsyncStream<AIDraftEvent>;

// The one interface through which the application asks an AI provider for help. Providers are
// immutable and shared: callers hold them as std::shared_ptr<AISummariser> (always made with
// std::make_shared) and never see the concrete type. Operations run on the calling thread's
// event loop (the main thread in the application), never blocking it: the exchanges are
// asynchronous. A stream's producer starts when the stream is made, keeps the provider alive
// and stops once its consumer drops the stream.
class AISummariser : public std::enable_shared_from_this<AISummariser>
{
public:
    virtual ~AISummariser() = default;

    // The provider (and model) for display.
    virtual QString providerLabel() const = 0;
    // One answer: the model's summary of the text (the launcher sends its planner prompt this
    // way). Throws AIError or the transport's error.
    virtual QCoro::Task<QString> summariseDiff(QString diff) = 0;
    // One sentence explaining a commit.
    virtual QCoro::Task<QString> summariseCommit(QString subject, QString body, QString stats) = 0;
    // A commit message for the diff.
    virtual QCoro::Task<AICommitDraft> draftCommitMessage(QString diff) = 0;

    // The streamed forms. By default each is the one-shot answer as the only piece (or its
    // failure as the only event); a provider that streams replaces them.
    // Pieces that, joined in order, form a one-paragraph summary of the diff.
    virtual AITextStream streamSummariseDiff(const QString &diff);
    // Pieces that, joined in order, form a one-sentence explanation of a commit.
    virtual AITextStream streamSummariseCommit(const QString &subject, const QString &body, const QString &stats);
    // Successive whole drafts (not increments) of a commit message for the diff; the last is final.
    virtual AIDraftStream streamDraftCommitMessage(const QString &diff);
};

} // namespace Pelk
