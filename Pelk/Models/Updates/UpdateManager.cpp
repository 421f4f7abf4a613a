/*
 * Keeps copies of the updater's state for property bindings and passes user actions down to it.
 * The updater's signals lead to mirror(), which reads the state again and signals only real
 * changes.
 */
#include "UpdateManager.h"

namespace Pelk {

// m_updater is declared before m_automaticChecks and so is filled first; the switch must be read
// through the member, as the parameter has been moved from by then.
UpdateManager::UpdateManager(std::unique_ptr<UpdateChecker> updater, QObject *parent)
    : QObject(parent)
    , m_updater(std::move(updater))
    , m_automaticChecks(m_updater->automaticallyChecksForUpdates())
{
    connect(m_updater.get(), &UpdateChecker::canCheckForUpdatesChanged, this, &UpdateManager::mirror);
    connect(m_updater.get(), &UpdateChecker::lastCheckDateChanged, this, &UpdateManager::mirror);
    // Read once directly, so the mirrors are right before the first change arrives.
    mirror();
}

UpdateManager::~UpdateManager() = default;

void UpdateManager::mirror()
{
    const bool canCheck = m_updater->canCheckForUpdates();
    if (canCheck != m_canCheckForUpdates) {
        m_canCheckForUpdates = canCheck;
        Q_EMIT canCheckForUpdatesChanged();
    }
    const std::optional<QDateTime> last = m_updater->lastCheckDate();
    if (last != m_lastCheckDate) {
        m_lastCheckDate = last;
        Q_EMIT lastCheckDateChanged();
    }
}

void UpdateManager::setAutomaticChecks(bool enabled)
{
    if (m_automaticChecks != enabled) {
        m_automaticChecks = enabled;
        Q_EMIT automaticChecksChanged();
    }
    // Compared apart from the copy above, because the updater reads its preference directly and
    // may hold another value.
    if (m_updater->automaticallyChecksForUpdates() != enabled)
        m_updater->setAutomaticallyChecksForUpdates(enabled);
}

void UpdateManager::checkForUpdates()
{
    m_updater->checkForUpdates(true);
}

} // namespace Pelk
