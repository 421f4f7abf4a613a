#include "ArchiveError.h"

namespace Pelk {

QString ArchiveError::message() const
{
    switch (m_kind) {
    case Kind::unsupportedFormat: return QStringLiteral("unsupportedFormat: ") + ArchiveFormats::rawValue(m_format);
    case Kind::corruptedArchive: return QStringLiteral("corruptedArchive: ") + m_detail;
    case Kind::compressionFailed: return QStringLiteral("compressionFailed: ") + m_detail;
    case Kind::unsafeEntryPath: return QStringLiteral("unsafeEntryPath: ") + m_detail;
    case Kind::entryNotFound: return QStringLiteral("entryNotFound: ") + m_detail;
    case Kind::io: return QStringLiteral("io: ") + m_detail;
    case Kind::unknownFormat: return QStringLiteral("unknownFormat");
    case Kind::encryptionNotSupported: return QStringLiteral("encryptionNotSupported");
    }
    return {};
}

} // namespace Pelk
