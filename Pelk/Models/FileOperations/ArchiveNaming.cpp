/*
 * Finds an unused name for a new archive and words the failure when creating it goes wrong.
 * freeArchiveURL reserves nothing, so the name can be taken before the archive is written.
 * isDestinationTaken tells that case from other failures, so that a caller can ask for another
 * name.
 */
#include "ArchiveNaming.h"

#include "NewItems.h"

#include "Archives/ArchiveError.h"
#include "Platform/FileSystemError.h"

#include <cerrno>

namespace Pelk::ArchiveNaming {

QString extension(ArchiveFormat format)
{
    switch (format) {
    case ArchiveFormat::zip: return QStringLiteral("zip");
    case ArchiveFormat::tarGz: return QStringLiteral("tar.gz");
    default: return {};
    }
}

QUrl freeArchiveURL(const QUrl &folder, const QString &name, ArchiveFormat format)
{
    const QString ext = extension(format);
    QUrl candidate = NewItems::child(folder, name + u'.' + ext);
    // Counting starts at 2 and the number goes before the whole extension: with "Logs.tar.gz" and
    // "Logs 2.tar.gz" present the result is "Logs 3.tar.gz".
    for (qint64 counter = 2; NewItems::exists(candidate); ++counter)
        candidate = NewItems::child(folder, name + u' ' + QString::number(counter) + u'.' + ext);
    return candidate;
}

QString failureMessage(std::exception_ptr error)
{
    // Rethrowing is the way to get at the type inside an exception_ptr; error must hold an
    // exception, as rethrowing a null one is undefined.
    try {
        std::rethrow_exception(error);
    } catch (const ArchiveError &failure) {
        switch (failure.kind()) {
        case ArchiveError::Kind::encryptionNotSupported: return QStringLiteral("Encrypted archives aren't supported in v1.");
        case ArchiveError::Kind::io: return QStringLiteral("The archive couldn’t be created: ") + failure.detail();
        case ArchiveError::Kind::compressionFailed:
            return QStringLiteral("The archive couldn’t be created: its contents couldn’t be compressed.");
        default: return failure.message(); // a format Pelk doesn't write says which
        }
    } catch (...) {
        return NewItems::describe(std::current_exception());
    }
}

bool isDestinationTaken(std::exception_ptr error)
{
    try {
        std::rethrow_exception(error);
    } catch (const FileSystemError &failure) {
        return failure.code() == EEXIST;
    } catch (...) {
        return false;
    }
}

} // namespace Pelk::ArchiveNaming
