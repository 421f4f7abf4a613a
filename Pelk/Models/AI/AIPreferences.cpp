#include "AIPreferences.h"

#include "AppServices.h"

namespace Pelk {

AIPreferences::AIPreferences(QObject *parent) : QObject(parent) {}

AIPreferences::~AIPreferences() = default;

AIPreferences &AIPreferences::shared()
{
    return AppServices::current().aiPreferences();
}

void AIPreferences::setEnabled(bool enabled)
{
    if (m_enabled == enabled)
        return;
    m_enabled = enabled;
    Q_EMIT enabledChanged();
    rebuild();
}

void AIPreferences::setProviderKind(AIProviderKind kind)
{
    if (m_kind == kind)
        return;
    m_kind = kind;
    Q_EMIT providerKindChanged();
    rebuild();
}

void AIPreferences::setProviderBuilder(ProviderBuilder builder)
{
    m_builder = std::move(builder);
    rebuild();
}

void AIPreferences::rebuild()
{
    m_summariser = m_enabled && m_builder ? m_builder(m_kind) : nullptr;
    Q_EMIT configurationChanged();
}

} // namespace Pelk
