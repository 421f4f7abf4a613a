/*
 * Builds the core services, publishes their owner through one atomic pointer and takes them down
 * in a fixed order. The drivers, cache, actor and local driver exist from construction, while the
 * services reached through LazyService are made by the factory given to get().
 */
#include "CoreServices.h"

#include "Archives/ArchiveService.h"
#include "Filesystem/FilesystemActor.h"
#include "Filesystem/FilesystemCache.h"
#include "Filesystem/FilesystemDrivers.h"
#include "Filesystem/LocalFilesystemDriver.h"
#include "Git/GitService.h"
#include "Platform/Paths.h"
#include "Previews/PreviewService.h" // ended here; made in CoreServicesPreviews.cpp
#include "Transfers/TransferQueue.h"

#include <QtGlobal>

#include <atomic>

namespace Pelk {

namespace {
std::atomic<CoreServices *> s_current{nullptr};
} // namespace

CoreServices::CoreServices()
    : m_previous(s_current.load())
    , m_drivers(std::make_unique<FilesystemDrivers>())
    , m_cache(std::make_unique<FilesystemCache>())
    , m_filesystem(std::make_unique<FilesystemActor>(*m_cache))
    , m_localDriver(std::make_shared<LocalFilesystemDriver>(*m_filesystem))
{
    // Local folders are always there; remote kinds register while a session serves them.
    std::shared_ptr<FilesystemDriver> local = m_localDriver;
    // The provider holds its own reference to the local driver, so clearing the registry must come
    // before that driver can end.
    m_drivers->registerScheme(QStringLiteral("file"), [local](const QUrl &) { return local; });
    s_current = this;
}

CoreServices::~CoreServices()
{
    // Goes first, while the drivers and pools its jobs may need still exist.
    m_transferQueue.reset();
    m_drivers->clear();
    m_platform.stopSources();
    // Work still on the pools may use the services below, so it must finish before they are reset.
    m_platform.waitForIdle();
    m_previews.reset();
    m_archives.reset();
    m_git.reset();
    m_localDriver.reset();
    m_filesystem.reset();
    m_cache.reset();
    m_drivers.reset();
    // Restored last, so current() works during the teardown. With A made and then B, ending B
    // makes A current again; owners must therefore end in reverse order.
    s_current = m_previous;
}

CoreServices &CoreServices::current()
{
    CoreServices *services = s_current.load();
    if (!services)
        qFatal("Pelk: a core service was used while no CoreServices exist (create them in main)");
    return *services;
}

GitService &CoreServices::git()
{
    return m_git.get([] { return std::make_unique<GitService>(); });
}

ArchiveService &CoreServices::archives()
{
    return m_archives.get([] { return std::make_unique<ArchiveService>(); });
}

TransferQueue &CoreServices::transferQueue()
{
    return m_transferQueue.get([] {
        return std::make_unique<TransferQueue>(Paths::dataFile(QStringLiteral("transfer_queue.json")));
    });
}

} // namespace Pelk
