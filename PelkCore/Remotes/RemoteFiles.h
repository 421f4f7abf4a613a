#pragma once

#include "Filesystem/FilesystemDriver.h"
#include "Platform/CancellationToken.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <memory>
#include <optional>

namespace Pelk {

// How a remote transfer treats what is at its destination, and how it reports.
struct RemoteTransferOptions
{
    // true: an item at the destination is replaced once the new one is complete (and kept when
    // the transfer fails); false: an existing destination is an error (FileSystemError EEXIST,
    // or the kind's own "exists" error), and nothing is left behind.
    bool replaceExisting = true;
    TransferProgress progress; // bytes done, bytes in all (0 unknown); called on any thread
    CancellationToken token;   // ends the transfer with CancelledError; nothing is left behind
};

// What one remote kind does for its location driver (RemoteAdapterDriver), on the
// connection's own remote paths: the location driver maps URLs, checks names and refuses
// operations on the root; the kind says what it offers and does it without replacing
// anything. Operations a kind does not offer throw UnsupportedOperationError.
class RemoteFiles
{
public:
    virtual ~RemoteFiles() = default;

    // What the location at `path` offers (a remote location is never watched).
    virtual DriverCapabilities capabilities(const QString &path) const = 0;

    // A new folder; an existing item at `path` is an error.
    virtual QCoro::Task<> makeFolder(QString path);
    // One item; a folder only when it is empty.
    virtual QCoro::Task<> remove(QString path, bool isDirectory);
    // Within one folder; an existing `to` is an error.
    virtual QCoro::Task<> rename(QString from, QString to);
    virtual QCoro::Task<> download(QString path, QString local, RemoteTransferOptions options);
    virtual QCoro::Task<> upload(QString local, QString path, RemoteTransferOptions options);
    // Ends connections, mounts and helper processes; bounded, never blocks the calling thread.
    virtual QCoro::Task<> disconnect();
    // Where names must be UTF-8 text (the kind's protocol carries no other bytes): what the
    // sentence that refuses another name calls the place ("this S3 bucket"); none where any
    // bytes go.
    virtual std::optional<QString> textNamesOnly() const { return std::nullopt; }
};

// The files of one kind's driver: the driver they work through and what they offer everywhere.
template<typename Driver>
class RemoteFilesOf : public RemoteFiles
{
public:
    RemoteFilesOf(std::shared_ptr<Driver> driver, DriverCapabilities offers)
        : m_driver(std::move(driver)), m_offers(offers)
    {
    }

    DriverCapabilities capabilities(const QString &) const override { return m_offers; }

protected:
    std::shared_ptr<Driver> m_driver;

private:
    DriverCapabilities m_offers;
};

} // namespace Pelk
