/*
 * Holds the AI settings in memory, mirrors changes to the user defaults or the keyring, and
 * derives from them the summariser that answers. Setters of plain settings update the member,
 * persist it, then call rebuild(), which replaces m_summariser and signals. API keys take a slower
 * route through two coroutines, loadKey() and storeKeys(), which share m_storedKeys,
 * m_pendingKeys, m_storing, m_reading and m_edits so that a late keyring answer does not overwrite
 * newer input.
 */
#include "AIPreferences.h"

#include "AI/AIKeychain.h"
#include "AI/AIPrompts.h"
#include "AI/BedrockSummariser.h"
#include "AI/HTTPAISummariser.h"
#include "Models/Connections/Discovery/AWSProfileDiscovery.h"
#include "Platform/KeychainStore.h"
#include "Platform/UserDefaults.h"

namespace Pelk {

namespace {

const QString enabledKey = QStringLiteral("pelk.ai.enabled");
const QString kindKey = QStringLiteral("pelk.ai.providerKind");
const QString baseURLKey = QStringLiteral("pelk.ai.baseURL");
const QString modelKey = QStringLiteral("pelk.ai.model");
const QString profileKey = QStringLiteral("pelk.ai.bedrock.profile");
const QString regionKey = QStringLiteral("pelk.ai.bedrock.region");
// Where an older version kept the key as plain text: read once, moved to the keyring.
const QString legacyKeyKey = QStringLiteral("pelk.ai.apiKey");
const QString defaultRegion = QStringLiteral("us-east-1");

QUrl baseURLOf(AIProviderKind kind, const QString &override)
{
    if (!override.isEmpty()) {
        const QUrl url(override, QUrl::StrictMode);
        // A strict parse alone accepts too much: "localhost:8080/v1" parses with the scheme
        // "localhost" and no host, so it falls through to the kind's default, as does
        // "example.com/v1", which has no scheme.
        if (url.isValid() && !url.scheme().isEmpty() && !url.host().isEmpty())
            return url;
    }
    return QUrl(defaultBaseURL(kind));
}

} // namespace

AIPreferences::CredentialResolver AIPreferences::bedrockCredentialResolver;

AIPreferences::CredentialResolver AIPreferences::resolverOver(const AWSProfileDiscovery &discovery)
{
    // The QPointer lets the resolver outlive the discovery object; once that is gone, each lookup
    // answers with no credentials.
    return [discovery = QPointer<const AWSProfileDiscovery>(&discovery)](const QString &name) -> std::optional<BedrockCredentials> {
        if (!discovery)
            return std::nullopt;
        for (const AWSProfile &profile : discovery->profiles()) {
            if (profile.name != name)
                continue;
            // The first profile of that name decides: when it is unusable the search ends, even if
            // a later duplicate would do.
            if (!profile.isUsable())
                return std::nullopt;
            return BedrockCredentials{profile.accessKey, profile.secretKey, profile.sessionToken};
        }
        return std::nullopt;
    };
}

// The settings are read straight into the members, not through the setters, so construction writes
// nothing back for them. A defaults object passed in is kept by reference and must outlive this
// one.
AIPreferences::AIPreferences(QObject *parent, UserDefaults *defaults, QNetworkAccessManager *session)
    : QObject(parent)
    , m_defaults(defaults ? *defaults : UserDefaults::standard())
    , m_session(session)
{
    m_enabled = m_defaults.boolValue(enabledKey, false);
    m_kind = aiProviderKindFromRawValue(m_defaults.stringValue(kindKey, rawValue(AIProviderKind::openAICompatible)))
                 .value_or(AIProviderKind::openAICompatible);
    m_baseURLOverride = m_defaults.stringValue(baseURLKey);
    m_modelOverride = m_defaults.stringValue(modelKey);
    m_bedrockProfile = m_defaults.stringValue(profileKey);
    // Testing for the key's presence keeps a region stored as empty text empty; the default fills
    // in only when nothing was stored.
    m_bedrockRegion = m_defaults.contains(regionKey) ? m_defaults.stringValue(regionKey) : defaultRegion;
    // No key is known to be stored yet, so a kind that needs one starts without a summariser;
    // loadKey() rebuilds when the keyring answers.
    m_summariser = makeSummariser();
    loadKey(m_kind, true);
}

AIPreferences::~AIPreferences() = default;

// Callers set their member first, because rebuild() reads the members and not the defaults.
// Listeners of settingsChanged still see the previous summariser.
void AIPreferences::writeText(const QString &key, const QString &value)
{
    m_defaults.setString(key, value);
    Q_EMIT settingsChanged();
    rebuild();
}

void AIPreferences::setEnabled(bool enabled)
{
    m_enabled = enabled;
    m_defaults.setBool(enabledKey, enabled);
    Q_EMIT enabledChanged();
    rebuild();
}

void AIPreferences::setProviderKind(AIProviderKind kind)
{
    m_kind = kind;
    m_defaults.setString(kindKey, rawValue(kind));
    // Makes any read already under way stale, so its answer cannot replace the key shown for the
    // new kind.
    ++m_edits;
    // What is known of the new kind's key shows at once; the keyring's answer follows.
    const QString known = m_pendingKeys.value(kind, m_storedKeys.value(kind));
    if (known != m_apiKey) {
        m_apiKey = known;
        Q_EMIT apiKeyChanged();
    }
    setKeyStoreError({});
    Q_EMIT providerKindChanged();
    rebuild();
    loadKey(kind, false);
}

void AIPreferences::setBaseURLOverride(const QString &text)
{
    m_baseURLOverride = text;
    writeText(baseURLKey, text);
}

void AIPreferences::setModelOverride(const QString &text)
{
    m_modelOverride = text;
    writeText(modelKey, text);
}

void AIPreferences::setBedrockProfile(const QString &profile)
{
    m_bedrockProfile = profile;
    writeText(profileKey, profile);
}

void AIPreferences::setBedrockRegion(const QString &region)
{
    m_bedrockRegion = region;
    writeText(regionKey, region);
}

void AIPreferences::setApiKey(const QString &key)
{
    m_apiKey = key;
    ++m_edits;
    Q_EMIT apiKeyChanged();
    m_pendingKeys.insert(m_kind, key);
    rebuild();
    // A running storeKeys() loop for this kind picks up the pending key itself; a second loop
    // could write out of order. If "ab" and then "abc" are typed while "a" is being stored, "abc"
    // replaces "ab" in m_pendingKeys and is the next one written.
    if (!m_storing.contains(m_kind))
        storeKeys(m_kind);
}

void AIPreferences::setTestProvider(std::shared_ptr<AISummariser> provider)
{
    m_testProvider = std::move(provider);
    rebuild();
}

void AIPreferences::setKeyStoreError(const QString &text)
{
    if (m_keyStoreError == text)
        return;
    m_keyStoreError = text;
    Q_EMIT keyStoreErrorChanged();
}

// Reads a kind's key into apiKey unless the user switched kinds or typed since. With
// `migrate` (construction), a key an older version left in the settings moves to the
// keyring, and leaves the settings only once the keyring holds it.
QCoro::Task<> AIPreferences::loadKey(AIProviderKind kind, bool migrate)
{
    // The object may be destroyed during a wait, so after each one self is checked before any
    // member is touched.
    QPointer<AIPreferences> self(this);
    const quint64 edits = m_edits;
    ++m_reading;
    QCoro::Task<QString> reading = AIKeychain::get(kind);
    QString key = co_await std::move(reading);
    if (!self)
        co_return;
    bool known = true;
    const QString legacy = m_defaults.stringValue(legacyKeyKey);
    if (migrate && key.isEmpty() && !legacy.isEmpty()) {
        key = legacy;
        try {
            QCoro::Task<> storing = AIKeychain::set(legacy, kind);
            co_await std::move(storing);
            if (!self)
                co_return;
            m_defaults.remove(legacyKeyKey);
        } catch (const KeychainError &) {
            if (!self)
                co_return;
            // The old key is still shown, but it is not recorded as stored, so it yields no
            // summariser and stays in the settings for the next construction to try again.
            known = false;
        }
    }
    --m_reading;
    // The edit count catches switches and typing since the read began; the m_storing test catches
    // a store that was already running then, whose value the read may have missed.
    if (edits == m_edits && kind == m_kind && !m_pendingKeys.contains(kind) && !m_storing.contains(kind)) {
        if (known)
            m_storedKeys.insert(kind, key);
        if (m_apiKey != key) {
            m_apiKey = key;
            Q_EMIT apiKeyChanged();
        }
        rebuild();
    }
    settleIfIdle();
}

// Hands a kind's edits to the keyring one at a time, the latest last.
QCoro::Task<> AIPreferences::storeKeys(AIProviderKind kind)
{
    QPointer<AIPreferences> self(this);
    m_storing.insert(kind);
    while (m_pendingKeys.contains(kind)) {
        // Taking the key out before the wait means that an edit made meanwhile inserts a new entry
        // and gives the loop another turn.
        const QString key = m_pendingKeys.take(kind);
        QString failure;
        try {
            QCoro::Task<> storing = AIKeychain::set(key, kind);
            co_await std::move(storing);
        } catch (const KeychainError &error) {
            failure = QStringLiteral("Couldn't store the key in the keyring: ") + error.message();
        }
        if (!self)
            co_return;
        // After a failure the keyring's content is unknown, so the entry is dropped and
        // makeSummariser() refuses the key.
        if (failure.isEmpty())
            m_storedKeys.insert(kind, key);
        else
            m_storedKeys.remove(kind);
        // The error belongs to the kind on screen; a success passes empty text and so clears an
        // earlier error.
        if (kind == m_kind)
            setKeyStoreError(failure);
        rebuild();
    }
    m_storing.remove(kind);
    settleIfIdle();
}

// Both coroutines drop their own mark, in m_reading or m_storing, before calling this, so the last
// job to end sends the signal.
void AIPreferences::settleIfIdle()
{
    if (!isKeyringBusy())
        Q_EMIT keyringSettled();
}

QUrl AIPreferences::baseURL() const
{
    return baseURLOf(m_kind, m_baseURLOverride);
}

QUrl AIPreferences::baseURLFor(AIProviderKind kind, const QString &override)
{
    return baseURLOf(kind, override);
}

bool AIPreferences::needsHttpsBaseURL() const
{
    return (m_kind == AIProviderKind::openAICompatible || m_kind == AIProviderKind::anthropic)
        && !AIPrompts::mayCarryKey(baseURL());
}

bool AIPreferences::isConfigured() const
{
    if (!m_enabled)
        return false;
    if (m_testProvider)
        return true;
    switch (m_kind) {
    case AIProviderKind::local:
        return true;
    case AIProviderKind::openAICompatible:
    case AIProviderKind::anthropic:
        // For these kinds a summariser exists only if the key is stored and the base URL may carry
        // it, so its presence answers both.
        return bool(m_summariser);
    case AIProviderKind::bedrock:
        return !m_bedrockProfile.isEmpty() && !m_bedrockRegion.isEmpty() && bedrockCredentialResolver
            && bedrockCredentialResolver(m_bedrockProfile).has_value();
    }
    return false;
}

void AIPreferences::rebuild()
{
    // Replaced before the signal, so listeners fetch the new one; whoever still holds the old
    // shared pointer can finish with it.
    m_summariser = makeSummariser();
    Q_EMIT configurationChanged();
}

std::shared_ptr<AISummariser> AIPreferences::makeSummariser() const
{
    // Being off wins even over a test provider.
    if (!m_enabled)
        return nullptr;
    if (m_testProvider)
        return m_testProvider;
    const QString model = m_modelOverride.isEmpty() ? defaultModel(m_kind) : m_modelOverride;
    if (m_kind == AIProviderKind::bedrock) {
        if (m_bedrockProfile.isEmpty() || !bedrockCredentialResolver)
            return nullptr;
        // Credentials are looked up at build time, so a changed profile takes effect at the next
        // rebuild.
        const std::optional<BedrockCredentials> credentials = bedrockCredentialResolver(m_bedrockProfile);
        if (!credentials)
            return nullptr;
        return std::make_shared<BedrockSummariser>(*credentials, m_bedrockRegion, model, m_session.data());
    }
    QString key = QStringLiteral("local");
    if (m_kind != AIProviderKind::local) {
        // Only a key the keyring holds, and only while the field shows it.
        if (!m_storedKeys.contains(m_kind) || m_storedKeys.value(m_kind) != m_apiKey || m_apiKey.isEmpty()
            || needsHttpsBaseURL())
            return nullptr;
        key = m_apiKey;
    }
    return std::make_shared<HTTPAISummariser>(m_kind, baseURLOf(m_kind, m_baseURLOverride), model, key,
                                              m_session.data());
}

} // namespace Pelk
