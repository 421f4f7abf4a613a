/*
 * Turns archive formats into their stored text and back: rawValue() holds the one mapping, and
 * fromRawValue() runs it over allCases() until a text matches, so the two directions agree.
 */
#include "ArchiveFormat.h"

namespace Pelk::ArchiveFormats {

const QList<ArchiveFormat> &allCases()
{
    // Kept by hand: fromRawValue() cannot find an enum case that is missing from this list.
    static const QList<ArchiveFormat> cases = {ArchiveFormat::zip,    ArchiveFormat::tar,      ArchiveFormat::tarGz,
                                               ArchiveFormat::tarBz2, ArchiveFormat::tarXz,    ArchiveFormat::sevenZip,
                                               ArchiveFormat::rar,    ArchiveFormat::unknown};
    return cases;
}

QString rawValue(ArchiveFormat format)
{
    switch (format) {
    case ArchiveFormat::zip: return QStringLiteral("zip");
    case ArchiveFormat::tar: return QStringLiteral("tar");
    case ArchiveFormat::tarGz: return QStringLiteral("tarGz");
    case ArchiveFormat::tarBz2: return QStringLiteral("tarBz2");
    case ArchiveFormat::tarXz: return QStringLiteral("tarXz");
    case ArchiveFormat::sevenZip: return QStringLiteral("sevenZip");
    case ArchiveFormat::rar: return QStringLiteral("rar");
    case ArchiveFormat::unknown: break;
    }
    // Reached for unknown, so "unknown" reads back as that case, while "ZIP" gives none.
    return QStringLiteral("unknown");
}

std::optional<ArchiveFormat> fromRawValue(const QString &text)
{
    for (ArchiveFormat format : allCases()) {
        if (rawValue(format) == text)
            return format;
    }
    return std::nullopt;
}

} // namespace Pelk::ArchiveFormats
