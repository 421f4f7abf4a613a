#include "FilesystemDrivers.h"

#include "Services/CoreServices.h"

#include <atomic>
#include <utility>

namespace Pelk {

namespace {

// Bumped by every change of any registry's providers or connections: what a location can do is
// remembered only while nothing that decides it has changed.
std::atomic<quint64> s_registryGeneration{0};

void registryChanged()
{
    s_registryGeneration.fetch_add(1, std::memory_order_relaxed);
}

} // namespace

FilesystemDrivers::FilesystemDrivers()
    : m_connections(std::make_shared<ConnectionTable>())
{
}

FilesystemDrivers &FilesystemDrivers::shared()
{
    return CoreServices::current().filesystemDrivers();
}

void FilesystemDrivers::registerScheme(const QString &scheme, Provider provider)
{
    std::lock_guard lock(m_mutex);
    m_providers.insert(scheme.toLower(), std::move(provider));
    registryChanged();
}

void FilesystemDrivers::unregisterScheme(const QString &scheme)
{
    std::lock_guard lock(m_mutex);
    m_providers.remove(scheme.toLower());
    registryChanged();
}

FilesystemDrivers::Registration::Registration(Registration &&other) noexcept
    : m_table(std::exchange(other.m_table, {}))
    , m_scheme(std::move(other.m_scheme))
    , m_connectionID(other.m_connectionID)
    , m_driver(std::move(other.m_driver))
{
}

FilesystemDrivers::Registration &FilesystemDrivers::Registration::operator=(Registration &&other) noexcept
{
    if (this != &other) {
        reset();
        m_table = std::exchange(other.m_table, {});
        m_scheme = std::move(other.m_scheme);
        m_connectionID = other.m_connectionID;
        m_driver = std::move(other.m_driver);
    }
    return *this;
}

FilesystemDrivers::Registration::~Registration()
{
    reset();
}

void FilesystemDrivers::Registration::reset()
{
    const std::shared_ptr<ConnectionTable> table = std::exchange(m_table, {}).lock();
    if (!table)
        return;
    std::lock_guard lock(table->mutex);
    const auto it = table->drivers.constFind({m_scheme, m_connectionID});
    // Only its own entry: a later session of the same connection may have taken the place.
    if (it != table->drivers.constEnd() && !it->owner_before(m_driver) && !m_driver.owner_before(*it)) {
        table->drivers.erase(it);
        registryChanged();
    }
}

FilesystemDrivers::Registration FilesystemDrivers::registerConnection(const QString &scheme, const QUuid &connectionID,
                                                                      const std::shared_ptr<FilesystemDriver> &driver)
{
    Registration registration;
    registration.m_table = m_connections;
    registration.m_scheme = scheme.toLower();
    registration.m_connectionID = connectionID;
    registration.m_driver = driver;
    std::lock_guard lock(m_connections->mutex);
    m_connections->drivers.insert({registration.m_scheme, connectionID}, driver);
    registryChanged();
    return registration;
}

void FilesystemDrivers::clear()
{
    QHash<QString, Provider> providers;
    {
        std::lock_guard lock(m_mutex);
        providers.swap(m_providers);
    }
    registryChanged();
    // The providers (and the drivers they hold) go outside the lock. Live connections stay
    // with their sessions' registrations.
}

std::shared_ptr<FilesystemDriver> FilesystemDrivers::driverFor(const QUrl &location) const
{
    const QString scheme = location.scheme().toLower();
    {
        std::lock_guard lock(m_connections->mutex);
        if (!m_connections->drivers.isEmpty()) {
            const auto it = m_connections->drivers.constFind({scheme, QUuid::fromString(location.host())});
            if (it != m_connections->drivers.constEnd()) {
                if (std::shared_ptr<FilesystemDriver> driver = it->lock())
                    return driver;
            }
        }
    }
    Provider provider;
    {
        std::lock_guard lock(m_mutex);
        provider = m_providers.value(scheme);
    }
    return provider ? provider(location) : nullptr;
}

DriverCapabilities FilesystemDrivers::capabilities(const QUrl &location) const
{
    const std::shared_ptr<FilesystemDriver> driver = driverFor(location);
    return driver ? driver->capabilities(location) : DriverCapabilities();
}

DriverCapabilities FilesystemDrivers::capabilitiesOf(const QUrl &location)
{
    return shared().capabilities(location);
}

// Asked for every row a view paints or flags: the entries of one listing share their folder's
// location, so the answer for the last location asked on this thread is kept (with the location
// itself, so its address is never another's) until a registry changes.
DriverCapabilities FilesystemDrivers::capabilitiesOf(const FileEntry &entry)
{
    struct Remembered
    {
        FileEntryLocationPtr location;
        const FilesystemDrivers *registry = nullptr;
        quint64 generation = 0;
        DriverCapabilities capabilities;
    };
    thread_local Remembered last;
    const FilesystemDrivers &registry = shared();
    const quint64 generation = s_registryGeneration.load(std::memory_order_relaxed);
    if (last.location && last.location == entry.location() && last.registry == &registry && last.generation == generation)
        return last.capabilities;
    const DriverCapabilities capabilities = registry.capabilities(entry.folderURL());
    last = Remembered{entry.location(), &registry, generation, capabilities};
    return capabilities;
}

} // namespace Pelk
