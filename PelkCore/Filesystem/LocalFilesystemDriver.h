#pragma once

#include "FilesystemDriver.h"

#include <memory>

namespace Pelk {

class FilesystemActor;

// The driver of local folders ("file" URLs): lists through FilesystemActor's streamed listing
// (chunks, then the complete listing, which goes into the snapshot cache, or the failure) and
// changes items through FileOps, never replacing anything. Local folders offer everything but
// the remote transfers: their changes are watched, items are renamed, trashed and removed,
// folders are made and sized, files are read for thumbnails and are local paths.
class LocalFilesystemDriver : public FilesystemDriver
{
public:
    static constexpr quint32 localCapabilities = quint32(DriverCapability::Watch) | quint32(DriverCapability::Rename)
        | quint32(DriverCapability::Trash) | quint32(DriverCapability::Remove) | quint32(DriverCapability::MakeFolder)
        | quint32(DriverCapability::Sizes) | quint32(DriverCapability::Thumbnails) | quint32(DriverCapability::LocalPaths);

    explicit LocalFilesystemDriver(FilesystemActor &actor);

    // The current services owner's driver, the one FilesystemDrivers gives for "file".
    static std::shared_ptr<LocalFilesystemDriver> shared();

    DriverCapabilities capabilities(const QUrl &location) const override;
    ListingStream list(const QUrl &folder, const ListingOptions &options) override;

    // Throw FileSystemError (EEXIST when the name is taken) or NotLocalFileError.
    QCoro::Task<> makeFolder(QUrl folder) override;
    QCoro::Task<> remove(QUrl item, bool isDirectory) override;
    // The new name is one name in the item's folder: a name with a '/' (or "." or "..") is
    // refused with EINVAL rather than moving the item elsewhere.
    QCoro::Task<QUrl> rename(QUrl item, QString newName) override;

private:
    FilesystemActor *m_actor;
};

} // namespace Pelk
