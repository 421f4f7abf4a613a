#pragma once

#include "RemoteAdapterDriver.h"
#include "RemoteEntryAdapter.h"

#include <QUuid>

#include <memory>

namespace Pelk {

// The location driver of one connection of a tool kind (SFTP, FTP, SMB): it lists through
// the kind's RemoteEntryAdapter and does the rest through the files the kind's `filesOf`
// makes for its driver. Its URLs are "<Driver::locationScheme>://<connection id>/<remote
// path>", the path as the kind reads it (from the login folder, or inside the share).
template<typename Driver>
class RemoteToolLocationDriver final : public RemoteKindDriver<Driver>
{
public:
    static inline const QString scheme = QString::fromLatin1(Driver::locationScheme);

    RemoteToolLocationDriver(QUuid connectionID, std::shared_ptr<Driver> driver)
        : RemoteKindDriver<Driver>(scheme, connectionID, driver, std::make_shared<RemoteEntryAdapter<Driver>>(driver),
                                   filesOf(driver))
    {
    }
};

} // namespace Pelk
