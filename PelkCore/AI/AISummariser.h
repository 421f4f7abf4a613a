#pragma once

#include "Platform/AsyncStream.h"
#include "Platform/PelkError.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <exception>
#include <memory>
#include <optional>

namespace Pelk {

// The provider families the user can choose from.
enum class AIProviderKind { local, openAICompatible, anthropic, bedrock };

// The provider's name for texts: "Local (Ollama / llama.cpp)", "OpenAI-compatible",
// "Anthropic", "AWS Bedrock".
QString displayName(AIProviderKind kind);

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

private:
    AIError(Kind kind, QString message) : PelkError(std::move(message)), m_kind(kind) {}
    Kind m_kind;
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

// The one interface through which the application asks an AI provider for help. Streams are
// created on the calling thread (normally the main thread) and consumed there; a provider
// produces their events elsewhere. Providers are immutable and shared; callers hold them as
// std::shared_ptr<AISummariser> and never see the concrete type.
class AISummariser
{
public:
    virtual ~AISummariser() = default;

    // One answer: the model's summary of the text (the launcher sends its planner prompt this
    // way). Throws AIError or the transport's error.
    virtual QCoro::Task<QString> summariseDiff(QString diff) = 0;
    // Pieces that, joined in order, form a one-paragraph summary of the diff.
    virtual AITextStream streamSummariseDiff(const QString &diff) = 0;
    // Pieces that, joined in order, form a one-sentence explanation of a commit.
    virtual AITextStream streamSummariseCommit(const QString &subject, const QString &body, const QString &stats) = 0;
    // Successive whole drafts (not increments) of a commit message for the diff; the last is final.
    virtual AIDraftStream streamDraftCommitMessage(const QString &diff) = 0;
};

} // namespace Pelk
