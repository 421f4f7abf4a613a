#include "AISummariser.h"

namespace Pelk {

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
    return error ? messageOf(error, QStringLiteral("The AI request failed.")) : QString();
}

} // namespace Pelk
