#include "AISettingsTexts.h"

#include "AI/AIPrompts.h"
#include "Models/AI/AIPreferences.h"

namespace Pelk::AISettingsTexts {

QString effectiveModel(const AIPreferences &prefs)
{
    return prefs.modelOverride().isEmpty() ? defaultModel(prefs.providerKind()) : prefs.modelOverride();
}

QString connectionStatus(const AIPreferences &prefs)
{
    const AIProviderKind kind = prefs.providerKind();
    if (!prefs.isConfigured()) {
        switch (kind) {
        case AIProviderKind::bedrock: return QStringLiteral("Not connected — pick an AWS profile below");
        case AIProviderKind::local: return QStringLiteral("Not connected — start Ollama or llama.cpp on this machine");
        case AIProviderKind::openAICompatible:
        case AIProviderKind::anthropic:
            // A key is never sent in the clear: the key alone would not connect.
            if (prefs.needsHttpsBaseURL())
                return QStringLiteral("Not connected — use an https base URL");
            return QStringLiteral("Not connected — fill in API key below");
        }
    }
    switch (kind) {
    case AIProviderKind::local: return QStringLiteral("Connected — Local · ") + effectiveModel(prefs);
    case AIProviderKind::bedrock:
        return QStringLiteral("Connected — Bedrock · ") + prefs.bedrockProfile() + QLatin1Char('@') + prefs.bedrockRegion()
            + QStringLiteral(" · ") + effectiveModel(prefs);
    case AIProviderKind::openAICompatible:
    case AIProviderKind::anthropic: return QStringLiteral("Connected — ") + displayName(kind);
    }
    return {};
}

QString localCaption(const QUrl &localEndpoint)
{
    if (AIPrompts::isLoopbackHost(localEndpoint))
        return QStringLiteral("Local providers run entirely on your machine — no API key needed and no data leaves localhost.");
    return QStringLiteral("No API key needed. This endpoint is on ") + localEndpoint.host()
        + QStringLiteral(": your prompts and responses go to that machine.");
}

QString privacyText(const QUrl &localEndpoint)
{
    const QString common = QStringLiteral(
        "No telemetry. The AI surface routes requests directly to the provider you chose — Pelk doesn't have its own "
        "servers. Your prompts and responses stay between you and your provider, subject to that provider's data policy. ");
    if (AIPrompts::isLoopbackHost(localEndpoint))
        return common + QStringLiteral("The local provider stays on your machine entirely — nothing leaves localhost.");
    return common + QStringLiteral("The local provider's endpoint is on ") + localEndpoint.host()
        + QStringLiteral(": its prompts and responses go to that machine.");
}

QString defaultModelRow(AIProviderKind kind)
{
    return QStringLiteral("(default — ") + defaultModel(kind) + QLatin1Char(')');
}

QString apiKeyPlaceholder(AIProviderKind kind)
{
    return kind == AIProviderKind::anthropic ? QStringLiteral("sk-ant-…") : QStringLiteral("sk-…");
}

QString missingCredentials(const QString &profile)
{
    return QStringLiteral("Profile '") + profile
        + QStringLiteral("' has no static credentials. SSO-only profiles aren't usable here yet.");
}

QString withCodeSpans(const QString &text)
{
    const QStringList pieces = text.split(QLatin1Char('`'));
    QString html;
    for (qsizetype i = 0; i < pieces.size(); ++i) {
        const QString escaped = pieces.at(i).toHtmlEscaped();
        html += i % 2 == 1 ? QStringLiteral("<code>") + escaped + QStringLiteral("</code>") : escaped;
    }
    return html;
}

} // namespace Pelk::AISettingsTexts
