#pragma once

#include "Platform/LazyService.h"
#include "Platform/PlatformServices.h"

#include <memory>

namespace Pelk {

class ArchiveService;
class FilesystemActor;
class FilesystemCache;
class FilesystemDrivers;
class GitService;
class LocalFilesystemDriver;
class PreviewService;
class SmartFolderStore;
class TransferQueue;

// Owns the process-wide core services and ends them in order. main() makes one right after the
// application object (AppServices does), as do the test runner and pelk-bench; a test may make
// and end its own several times (they stack, see PlatformServices). Each service's shared()
// reaches the current owner's instance.
//
// Ending, in order: the transfer queue winds its running jobs down and writes the pending
// ones; the drivers' registry forgets its providers; the inotify hub stops delivering; every
// pool drains; the services go in the reverse order of their making; then the platform layer
// (settings flushed, hub and pools) goes.
class CoreServices
{
public:
    CoreServices();
    ~CoreServices();
    CoreServices(const CoreServices &) = delete;
    CoreServices &operator=(const CoreServices &) = delete;

    static CoreServices &current();

    PlatformServices &platform() { return m_platform; }
    FilesystemDrivers &filesystemDrivers() const { return *m_drivers; }
    FilesystemCache &filesystemCache() const { return *m_cache; }
    FilesystemActor &filesystem() const { return *m_filesystem; }
    // The driver of "file" locations, over this owner's actor.
    const std::shared_ptr<LocalFilesystemDriver> &localDriver() const { return m_localDriver; }
    // Made on first use: a command that runs no git and opens no archive never makes them.
    GitService &git();
    ArchiveService &archives(); // settles what a killed run left on first use
    // Made on first use: it restores transfer_queue.json and cleans what a killed run left.
    TransferQueue &transferQueue();
    // Made on first use.
    PreviewService &previews();
    // The user's saved searches; made on first use.
    SmartFolderStore &smartFolders();

private:
    PlatformServices m_platform; // first made, last ended
    CoreServices *m_previous = nullptr;
    std::unique_ptr<FilesystemDrivers> m_drivers;
    std::unique_ptr<FilesystemCache> m_cache;
    std::unique_ptr<FilesystemActor> m_filesystem;
    std::shared_ptr<LocalFilesystemDriver> m_localDriver;
    LazyService<GitService> m_git;
    LazyService<ArchiveService> m_archives;
    LazyService<TransferQueue> m_transferQueue;
    LazyService<PreviewService> m_previews;
    LazyService<SmartFolderStore> m_smartFolders;
};

} // namespace Pelk
