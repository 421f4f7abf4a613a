#include "ArchiveError.h"

namespace Pelk {

namespace {

// The name people know a format by.
QString shownFormat(ArchiveFormat format)
{
    switch (format) {
    case ArchiveFormat::zip: return QStringLiteral("ZIP");
    case ArchiveFormat::tar: return QStringLiteral("tar");
    case ArchiveFormat::tarGz: return QStringLiteral("tar.gz");
    case ArchiveFormat::tarBz2: return QStringLiteral("tar.bz2");
    case ArchiveFormat::tarXz: return QStringLiteral("tar.xz");
    case ArchiveFormat::sevenZip: return QStringLiteral("7-Zip");
    case ArchiveFormat::rar: return QStringLiteral("RAR");
    case ArchiveFormat::unknown: break;
    }
    return {};
}

// A technical reason, when there is one, in parentheses before the final stop.
QString withReason(const QString &sentence, const QString &reason)
{
    if (reason.isEmpty())
        return sentence + QLatin1Char('.');
    return sentence + QStringLiteral(" (") + reason + QStringLiteral(").");
}

} // namespace

QString ArchiveError::message() const
{
    switch (m_kind) {
    case Kind::unsupportedFormat:
        if (m_format == ArchiveFormat::zip)
            return QStringLiteral("The ZIP archive uses a compression method that isn’t supported.");
        if (m_format == ArchiveFormat::unknown)
            return QStringLiteral("This kind of archive isn’t supported.");
        return QStringLiteral("%1 archives aren’t supported.").arg(shownFormat(m_format));
    case Kind::corruptedArchive:
        return withReason(QStringLiteral("The archive is damaged or incomplete"), m_detail);
    case Kind::compressionFailed:
        return withReason(QStringLiteral("The archive’s compressed data couldn’t be processed"), m_detail);
    case Kind::unsafeEntryPath:
        return QStringLiteral("The archive wasn’t extracted because “%1” in it would land outside the destination folder.")
            .arg(m_detail);
    case Kind::entryNotFound:
        return QStringLiteral("“%1” isn’t in the archive.").arg(m_detail);
    case Kind::io:
        return withReason(QStringLiteral("The archive couldn’t be written"), m_detail);
    case Kind::unknownFormat:
        return QStringLiteral("The file isn’t an archive of a kind that can be opened.");
    case Kind::encryptionNotSupported:
        return QStringLiteral("Encrypted archives aren’t supported.");
    }
    return QStringLiteral("The archive couldn’t be read or written.");
}

} // namespace Pelk
