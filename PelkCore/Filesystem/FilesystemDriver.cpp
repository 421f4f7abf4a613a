/*
 * Gives a location's driver its defaults: an operation that changes or copies items fails as
 * unsupported until a driver overrides it, while disconnecting has nothing to do.
 */
#include "FilesystemDriver.h"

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
    // Never reached, but it makes the function a coroutine, so the error is kept in the task and
    // thrown where the caller awaits it.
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

} // namespace Pelk
