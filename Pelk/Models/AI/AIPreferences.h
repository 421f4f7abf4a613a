#pragma once

#include "AI/AISummariser.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QSet>

#include <functional>
#include <memory>

class QNetworkAccessManager;

namespace Pelk {

class AWSProfileDiscovery;
class UserDefaults;

// The one AI settings object of the application (AIPreferences::shared()), observed by the
// views that offer AI help (the diff sheet, the commit sheet, commit details, the launcher).
// Each setting is stored the moment it is assigned ("pelk.ai.*" in the user defaults, the API
// key in the keyring through AIKeychain, one item per kind) and every assignment, also of the
// current value, rebuilds the summariser. AI is off until the user turns it on.
//
// Keyring jobs are awaited, so the key arrives a moment after construction or a switch of
// kinds. A read never deletes: switching kinds shows the new kind's key without storing it
// back (a locked keyring reads as "no key"); only an edit of apiKey stores (or, when empty,
// deletes), the stores of one kind in order, the last edit last. A key counts only once it is
// stored: until then, and after a failed store (keyStoreError() says why), there is no
// summariser for a kind that needs a key. A key goes only over https or to a loopback host.
//
// Main thread only.
class AIPreferences : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool enabled READ enabled WRITE setEnabled NOTIFY enabledChanged)
    Q_PROPERTY(bool isConfigured READ isConfigured NOTIFY configurationChanged)
public:
    using CredentialResolver = std::function<std::optional<BedrockCredentials>(const QString &profile)>;

    // defaults: the store of the settings (UserDefaults::standard() when none); session: the
    // HTTP session the providers send through.
    explicit AIPreferences(QObject *parent = nullptr, UserDefaults *defaults = nullptr,
                           QNetworkAccessManager *session = nullptr);
    ~AIPreferences() override;

    static AIPreferences &shared();

    // Installed by the application when its main window is first shown: the Bedrock keys of an
    // AWS profile. Called on the main thread.
    static CredentialResolver bedrockCredentialResolver;
    // The resolver the application installs: the keys of the first profile of that name, when
    // it has both an access key and a secret key.
    static CredentialResolver resolverOver(const AWSProfileDiscovery &discovery);

    bool enabled() const { return m_enabled; }
    void setEnabled(bool enabled);
    AIProviderKind providerKind() const { return m_kind; }
    void setProviderKind(AIProviderKind kind);
    // Empty: the kind's default base URL. Ignored by Bedrock.
    const QString &baseURLOverride() const { return m_baseURLOverride; }
    void setBaseURLOverride(const QString &text);
    // Empty: the kind's default model.
    const QString &modelOverride() const { return m_modelOverride; }
    void setModelOverride(const QString &text);
    // The current kind's key, as the keyring holds it or as just typed.
    const QString &apiKey() const { return m_apiKey; }
    void setApiKey(const QString &key);
    const QString &bedrockProfile() const { return m_bedrockProfile; }
    void setBedrockProfile(const QString &profile);
    const QString &bedrockRegion() const { return m_bedrockRegion; }
    void setBedrockRegion(const QString &region);

    // Where the HTTP kinds send: the override when it is a URL with a scheme and a host, else
    // the kind's default.
    QUrl baseURL() const;
    // The same for any kind and override.
    static QUrl baseURLFor(AIProviderKind kind, const QString &override);

    // AI is on and the chosen kind has what it needs.
    bool isConfigured() const;
    // The provider that answers, or none while AI is off or the kind lacks what it needs.
    std::shared_ptr<AISummariser> summariser() const { return m_summariser; }

    // "Couldn't store the key in the keyring: ..." after the last store of the current kind
    // failed; empty otherwise.
    const QString &keyStoreError() const { return m_keyStoreError; }
    // The kind needs a key and its base URL is neither https nor a loopback host.
    bool needsHttpsBaseURL() const;
    // A keyring read or store is still under way.
    bool isKeyringBusy() const { return m_reading > 0 || !m_storing.isEmpty(); }

    // Tests of the views that ask for AI help answer with a provider of their own: while set
    // (and AI is on) it is the summariser, whatever the settings say.
    void setTestProvider(std::shared_ptr<AISummariser> provider);

Q_SIGNALS:
    void enabledChanged();
    void providerKindChanged();
    void apiKeyChanged();
    void settingsChanged();
    void keyStoreErrorChanged();
    // isConfigured() or summariser() may have changed.
    void configurationChanged();
    // Every keyring read and store started so far has ended.
    void keyringSettled();

private:
    QCoro::Task<> loadKey(AIProviderKind kind, bool migrate);
    QCoro::Task<> storeKeys(AIProviderKind kind);
    void writeText(const QString &key, const QString &value);
    void setKeyStoreError(const QString &text);
    void rebuild();
    std::shared_ptr<AISummariser> makeSummariser() const;
    void settleIfIdle();

    UserDefaults &m_defaults;
    QPointer<QNetworkAccessManager> m_session;
    bool m_enabled = false;
    AIProviderKind m_kind = AIProviderKind::openAICompatible;
    QString m_baseURLOverride;
    QString m_modelOverride;
    QString m_apiKey;
    QString m_bedrockProfile;
    QString m_bedrockRegion;
    std::shared_ptr<AISummariser> m_summariser;
    std::shared_ptr<AISummariser> m_testProvider;
    QString m_keyStoreError;

    QHash<AIProviderKind, QString> m_storedKeys;  // what the keyring is known to hold
    QHash<AIProviderKind, QString> m_pendingKeys; // edits not yet handed to the keyring
    QSet<AIProviderKind> m_storing;
    int m_reading = 0;
    quint64 m_edits = 0; // counts kind switches and key edits: a read older than one is stale
};

} // namespace Pelk
