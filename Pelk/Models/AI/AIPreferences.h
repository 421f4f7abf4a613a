#pragma once

#include "AI/AISummariser.h"

#include <QObject>

#include <functional>
#include <memory>

namespace Pelk {

// The one AI settings object of the application (AIPreferences::shared()), observed by the
// views that offer AI help: the diff sheet, the commit sheet, commit details and the launcher.
// They read whether AI is configured and which provider answers, and ask it only through the
// AISummariser it hands out.
//
// Providers plug in through setProviderBuilder(). None is built into this version, so AI is
// not set up: isConfigured() is false, summariser() gives none, and no view offers AI help.
class AIPreferences : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool enabled READ enabled WRITE setEnabled NOTIFY enabledChanged)
    Q_PROPERTY(bool isConfigured READ isConfigured NOTIFY configurationChanged)
public:
    // Builds the summariser of a provider kind, or none when that kind lacks what it needs.
    using ProviderBuilder = std::function<std::shared_ptr<AISummariser>(AIProviderKind)>;

    explicit AIPreferences(QObject *parent = nullptr);
    ~AIPreferences() override;

    static AIPreferences &shared();

    // The AI switch; off until the user turns it on.
    bool enabled() const { return m_enabled; }
    void setEnabled(bool enabled);
    AIProviderKind providerKind() const { return m_kind; }
    void setProviderKind(AIProviderKind kind);

    // AI is on and the chosen provider has what it needs.
    bool isConfigured() const { return bool(m_summariser); }
    // The provider that answers, or none while AI is off or no provider could be built.
    std::shared_ptr<AISummariser> summariser() const { return m_summariser; }

    // Rebuilds the summariser now and after every change of the settings.
    void setProviderBuilder(ProviderBuilder builder);

Q_SIGNALS:
    void enabledChanged();
    void providerKindChanged();
    // isConfigured() or summariser() may have changed.
    void configurationChanged();

private:
    void rebuild();

    bool m_enabled = false;
    AIProviderKind m_kind = AIProviderKind::local;
    ProviderBuilder m_builder;
    std::shared_ptr<AISummariser> m_summariser;
};

} // namespace Pelk
