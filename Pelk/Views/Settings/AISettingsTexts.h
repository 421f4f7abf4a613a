#pragma once

#include "AI/AISummariser.h"

#include <QString>
#include <QUrl>

namespace Pelk {

class AIPreferences;

// The texts of the AI pane that follow the settings. Data in them (a model, a profile, a
// host) is shown as plain text.
namespace AISettingsTexts {

// The status line: "Connected — …" when the settings are complete (not that the provider
// answered), else "Not connected — " and what is missing.
QString connectionStatus(const AIPreferences &prefs);

// The model a kind uses: the override, else the kind's default.
QString effectiveModel(const AIPreferences &prefs);

// The local kind's caption under its rows, and the privacy section's text. Both promise that
// nothing leaves the machine only while the local endpoint is a loopback host; for another
// host they name it.
QString localCaption(const QUrl &localEndpoint);
QString privacyText(const QUrl &localEndpoint);

// The "Model" pickers' first row: "(default — MODEL)".
QString defaultModelRow(AIProviderKind kind);

// The key field's placeholder: "sk-…" (OpenAI-compatible), "sk-ant-…" (Anthropic).
QString apiKeyPlaceholder(AIProviderKind kind);

// "Profile 'NAME' has no static credentials. SSO-only profiles aren't usable here yet."
QString missingCredentials(const QString &profile);

// A fixed text whose `spans` show as inline code, as rich text (escaped).
QString withCodeSpans(const QString &text);

inline constexpr char16_t ollamaDownload[] = u"https://ollama.com/download";
inline constexpr char16_t defaultRegion[] = u"us-east-1";

} // namespace AISettingsTexts

} // namespace Pelk
