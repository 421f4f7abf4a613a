#include "FilesystemDrivers.h"

#include "Services/CoreServices.h"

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
    return CoreServices::current().filesystemDrivers();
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

void FilesystemDrivers::clear()
{
    QHash<QString, Provider> providers;
    {
        std::lock_guard lock(m_mutex);
        providers.swap(m_providers);
    }
    // The providers (and the drivers they hold) go outside the lock.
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

} // namespace Pelk
