/*
 * Supplies the defaults for what a kind does not override: file operations fail with
 * UnsupportedOperationError, and disconnect completes at once.
 */
#include "RemoteFiles.h"

namespace Pelk {

QCoro::Task<> RemoteFiles::makeFolder(QString)
{
    throw UnsupportedOperationError();
    // Never reached, but it makes the function a coroutine, so the error arrives through the
    // awaited task instead of leaving the call itself.
    co_return;
}

QCoro::Task<> RemoteFiles::remove(QString, bool)
{
    throw UnsupportedOperationError();
    co_return;
}

QCoro::Task<> RemoteFiles::rename(QString, QString)
{
    throw UnsupportedOperationError();
    co_return;
}

QCoro::Task<> RemoteFiles::download(QString, QString, RemoteTransferOptions)
{
    throw UnsupportedOperationError();
    co_return;
}

QCoro::Task<> RemoteFiles::upload(QString, QString, RemoteTransferOptions)
{
    throw UnsupportedOperationError();
    co_return;
}

QCoro::Task<> RemoteFiles::disconnect()
{
    co_return;
}

} // namespace Pelk
