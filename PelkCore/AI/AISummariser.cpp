/*
 * Gives each provider kind its stored name, display text, default host, default model and request
 * shape, and builds the sentences of the AI errors. It also holds the default streamed forms of
 * the provider interface, for providers that answer in one go. Each of these creates a stream and
 * its writer, starts a producer coroutine that owns the writer and shares the provider, and
 * returns the stream. The producer awaits the one-shot call, writes its answer or its failure as
 * one event and ends the stream.
 */
#include "AISummariser.h"

namespace Pelk {

namespace {

// The single-chunk producers: the one-shot answer as the only event. The provider is held by
// the frame, so it lives while the request runs.
QCoro::Task<> answerDiffOnce(std::shared_ptr<AISummariser> provider, QString diff, AITextStream::Writer writer)
{
    // The caller drops this coroutine's task, so an exception leaving it would reach nobody.
    // Caught here, it travels to the consumer as an event.
    try {
        QCoro::Task<QString> asking = provider->summariseDiff(std::move(diff));
        QString answer = co_await std::move(asking);
        writer.yield(AITextEvent::piece(std::move(answer)));
    } catch (...) {
        writer.yield(AITextEvent::failure(std::current_exception()));
    }
    writer.finish();
}

QCoro::Task<> answerCommitOnce(std::shared_ptr<AISummariser> provider, QString subject, QString body, QString stats,
                               AITextStream::Writer writer)
{
    try {
        QCoro::Task<QString> asking = provider->summariseCommit(std::move(subject), std::move(body), std::move(stats));
        QString answer = co_await std::move(asking);
        writer.yield(AITextEvent::piece(std::move(answer)));
    } catch (...) {
        writer.yield(AITextEvent::failure(std::current_exception()));
    }
    // Reached after success and after failure alike, so the consumer sees the stream end in both
    // cases.
    writer.finish();
}

QCoro::Task<> answerDraftOnce(std::shared_ptr<AISummariser> provider, QString diff, AIDraftStream::Writer writer)
{
    try {
        QCoro::Task<AICommitDraft> asking = provider->draftCommitMessage(std::move(diff));
        AICommitDraft answer = co_await std::move(asking);
        writer.yield(AIDraftEvent::piece(std::move(answer)));
    } catch (...) {
        writer.yield(AIDraftEvent::failure(std::current_exception()));
    }
    writer.finish();
}

} // namespace

// aiProviderKindFromRawValue searches this list, so a new kind left out of it could be stored
// through rawValue but not read back.
const QList<AIProviderKind> &allAIProviderKinds()
{
    static const QList<AIProviderKind> kinds{AIProviderKind::local, AIProviderKind::openAICompatible,
                                             AIProviderKind::anthropic, AIProviderKind::bedrock};
    return kinds;
}

// Changing one of these strings makes text saved earlier fail to match in
// aiProviderKindFromRawValue. A value outside the four kinds gives an empty string.
QString rawValue(AIProviderKind kind)
{
    switch (kind) {
    case AIProviderKind::local: return QStringLiteral("local");
    case AIProviderKind::openAICompatible: return QStringLiteral("openAICompatible");
    case AIProviderKind::anthropic: return QStringLiteral("anthropic");
    case AIProviderKind::bedrock: return QStringLiteral("bedrock");
    }
    return {};
}

std::optional<AIProviderKind> aiProviderKindFromRawValue(const QString &text)
{
    // Comparing against rawValue keeps both directions on one table: "bedrock" finds
    // AIProviderKind::bedrock, "Bedrock" finds nothing.
    for (AIProviderKind kind : allAIProviderKinds()) {
        if (rawValue(kind) == text)
            return kind;
    }
    return std::nullopt;
}

QString displayName(AIProviderKind kind)
{
    switch (kind) {
    case AIProviderKind::local: return QStringLiteral("Local (Ollama / llama.cpp)");
    case AIProviderKind::openAICompatible: return QStringLiteral("OpenAI-compatible");
    case AIProviderKind::anthropic: return QStringLiteral("Anthropic");
    case AIProviderKind::bedrock: return QStringLiteral("AWS Bedrock");
    }
    return {};
}

QString defaultBaseURL(AIProviderKind kind)
{
    switch (kind) {
    case AIProviderKind::local: return QStringLiteral("http://127.0.0.1:11434");
    case AIProviderKind::openAICompatible: return QStringLiteral("https://api.openai.com");
    case AIProviderKind::anthropic: return QStringLiteral("https://api.anthropic.com");
    case AIProviderKind::bedrock: return QStringLiteral("https://bedrock-runtime.us-east-1.amazonaws.com");
    }
    return {};
}

QString defaultModel(AIProviderKind kind)
{
    switch (kind) {
    case AIProviderKind::local: return QStringLiteral("llama3.2:3b");
    case AIProviderKind::openAICompatible: return QStringLiteral("gpt-4o-mini");
    case AIProviderKind::anthropic: return QStringLiteral("claude-3-5-haiku-latest");
    case AIProviderKind::bedrock: return QStringLiteral("anthropic.claude-3-5-sonnet-20241022-v2:0");
    }
    return {};
}

AIRequestShape requestShape(AIProviderKind kind)
{
    switch (kind) {
    case AIProviderKind::anthropic: return AIRequestShape::anthropicMessages;
    case AIProviderKind::bedrock: return AIRequestShape::bedrockConverse;
    // Both kinds leave the switch and share the chat completions shape below, as does a value
    // outside the enum.
    case AIProviderKind::local:
    case AIProviderKind::openAICompatible: break;
    }
    return AIRequestShape::openAIChatCompletions;
}

AIError AIError::providerError(const QString &message)
{
    return AIError(Kind::providerError, message);
}

AIError AIError::disabled()
{
    return AIError(Kind::disabled, QStringLiteral("AI features are off. Turn them on in Settings → AI."));
}

AIError AIError::notConfigured()
{
    return AIError(Kind::notConfigured,
                   QStringLiteral("AI is enabled but no provider is registered. Connect an adapter in Settings → AI."));
}

QString aiFailureMessage(const std::exception_ptr &error)
{
    // An event that carries a piece has a null error, so its errorMessage() comes out empty and
    // not as the generic sentence.
    return error ? messageOf(error, QStringLiteral("The AI request failed.")) : QString();
}

AITextStream AISummariser::streamSummariseDiff(const QString &diff)
{
    auto [stream, writer] = AITextStream::create();
    // shared_from_this throws std::bad_weak_ptr unless a shared_ptr owns the provider. The diff is
    // copied into the coroutine's frame, so the caller's string may go away while the request
    // runs.
    answerDiffOnce(shared_from_this(), diff, std::move(writer));
    // A structured binding is not moved from implicitly on return, so std::move is needed to hand
    // the stream out without a copy.
    return std::move(stream);
}

AITextStream AISummariser::streamSummariseCommit(const QString &subject, const QString &body, const QString &stats)
{
    auto [stream, writer] = AITextStream::create();
    answerCommitOnce(shared_from_this(), subject, body, stats, std::move(writer));
    return std::move(stream);
}

AIDraftStream AISummariser::streamDraftCommitMessage(const QString &diff)
{
    auto [stream, writer] = AIDraftStream::create();
    answerDraftOnce(shared_from_this(), diff, std::move(writer));
    return std::move(stream);
}

} // namespace Pelk
