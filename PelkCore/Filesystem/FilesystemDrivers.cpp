#include "FilesystemDrivers.h"

#include "LocalFilesystemDriver.h"

namespace Pelk {

QString ListingEvent::errorMessage() const
{
    if (!error)
        return {};
    try {
        std::rethrow_exception(error);
    } catch (const PelkError &failure) {
        return failure.message();
    } catch (...) {
    }
    return QStringLiteral("The folder could not be read.");
}

QCoro::Task<> FilesystemDriver::makeFolder(QUrl)
{
    throw UnsupportedOperationError();
    co_return;
}

QCoro::Task<> FilesystemDriver::remove(QUrl, bool)
{
    throw UnsupportedOperationError();
    co_return;
}

QCoro::Task<QUrl> FilesystemDriver::rename(QUrl, QString)
{
    throw UnsupportedOperationError();
    co_return QUrl();
}

QCoro::Task<> FilesystemDriver::download(QUrl, QString, TransferProgress, CancellationToken)
{
    throw UnsupportedOperationError();
    co_return;
}

QCoro::Task<> FilesystemDriver::upload(QString, QUrl, TransferProgress, CancellationToken)
{
    throw UnsupportedOperationError();
    co_return;
}

QCoro::Task<> FilesystemDriver::disconnect()
{
    co_return;
}

FilesystemDrivers &FilesystemDrivers::shared()
{
    // Local folders are always there; remote kinds register while a session serves them.
    static FilesystemDrivers drivers;
    static std::once_flag local;
    std::call_once(local, [] {
        drivers.registerScheme(QStringLiteral("file"), [](const QUrl &) -> std::shared_ptr<FilesystemDriver> {
            return LocalFilesystemDriver::shared();
        });
    });
    return drivers;
}

void FilesystemDrivers::registerScheme(const QString &scheme, Provider provider)
{
    std::lock_guard lock(m_mutex);
    m_providers.insert(scheme.toLower(), std::move(provider));
}

void FilesystemDrivers::unregisterScheme(const QString &scheme)
{
    std::lock_guard lock(m_mutex);
    m_providers.remove(scheme.toLower());
}

std::shared_ptr<FilesystemDriver> FilesystemDrivers::driverFor(const QUrl &location) const
{
    Provider provider;
    {
        std::lock_guard lock(m_mutex);
        provider = m_providers.value(location.scheme().toLower());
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

DriverCapabilities FilesystemDrivers::capabilitiesOf(const FileEntry &entry)
{
    return shared().capabilities(entry.folderURL());
}

} // namespace Pelk
