#include "ArchiveError.h"

namespace Pelk {

namespace {

// The part of an archive that a reader's reason points at, in the words a user reads. The
// reasons are the readers' own fixed phrases (ZIP, tar, gzip); one not listed here is shown
// as it stands, so no failure ever loses its cause.
QString damagedPart(const QString &reason)
{
    struct Part
    {
        const char *reason;
        const char16_t *words;
    };
    constexpr Part parts[] = {
        {"archive truncated", u"it ends too early"},
        {"central directory bounds", u"its table of contents is damaged"},
        {"central header truncated", u"its table of contents is damaged"},
        {"central header signature", u"its table of contents is damaged"},
        {"central directory count mismatch", u"its table of contents is damaged"},
        {"end records disagree", u"its table of contents is damaged"},
        {"ZIP64 end record bad", u"its table of contents is damaged"},
        {"name overflow", u"its table of contents is damaged"},
        {"local header bad", u"an item\u2019s header is damaged"},
        {"ZIP64 extra field bad", u"an item\u2019s header is damaged"},
        {"tar size field", u"an item\u2019s header is damaged"},
        {"payload range", u"an item lies outside the archive"},
        {"tar body overflow", u"an item runs past the archive\u2019s end"},
        {"overlapping members", u"its items overlap one another"},
        {"size mismatch", u"an item\u2019s size isn\u2019t the one the archive records"},
        {"member larger than recorded size", u"an item\u2019s size isn\u2019t the one the archive records"},
        {"crc mismatch", u"an item\u2019s contents don\u2019t match their checksum"},
        {"gzip crc mismatch", u"its contents don\u2019t match their checksum"},
        {"gzip length mismatch", u"its contents aren\u2019t as long as it records"},
        {"compression_stream_process error", u"its compressed data can\u2019t be decoded"},
        {"gzip stream too short", u"its compressed data end too early"},
        {"gzip body shorter than trailer", u"its compressed data end too early"},
        {"unsupported gzip method", u"it is compressed by a method Pelk can\u2019t read"},
        {"trailing data after gzip stream", u"it holds data past its end"},
    };
    for (const Part &part : parts) {
        if (reason == QLatin1String(part.reason))
            return QString::fromUtf16(part.words);
    }
    return reason;
}

QString formatName(ArchiveFormat format)
{
    switch (format) {
    case ArchiveFormat::tarBz2: return QStringLiteral("bzip2-compressed");
    case ArchiveFormat::tarXz: return QStringLiteral("xz-compressed");
    case ArchiveFormat::sevenZip: return QStringLiteral("7-Zip");
    case ArchiveFormat::rar: return QStringLiteral("RAR");
    default: return {};
    }
}

QString unreadableFormat(ArchiveFormat format)
{
    // A ZIP is read; one of its items stored by another method than stored or deflate is not.
    if (format == ArchiveFormat::zip)
        return QStringLiteral("The archive holds an item compressed by a method Pelk can\u2019t read.");
    const QString name = formatName(format);
    if (name.isEmpty())
        return QStringLiteral("Pelk can\u2019t read or write this kind of archive, only ZIP, tar and tar.gz archives.");
    return QStringLiteral("Pelk can\u2019t read or write %1 archives, only ZIP, tar and tar.gz archives.").arg(name);
}

QString damaged(const QString &reason)
{
    // No end record, or no gzip header: most likely no archive at all under an archive's name.
    if (reason == QLatin1String("EOCD not found") || reason == QLatin1String("too small for zip"))
        return QStringLiteral("The file isn\u2019t a ZIP archive Pelk can read (its table of contents is missing).");
    if (reason == QLatin1String("missing gzip magic"))
        return QStringLiteral("The file isn\u2019t a gzip-compressed archive Pelk can read (it doesn\u2019t begin as one).");
    if (reason == QLatin1String("compression_stream_init failed"))
        return QStringLiteral("The compressor couldn\u2019t start; the system may be short of memory.");
    if (reason.isEmpty())
        return QStringLiteral("The archive is damaged or incomplete.");
    return QStringLiteral("The archive is damaged (") + damagedPart(reason) + QStringLiteral(").");
}

} // namespace

QString ArchiveError::message() const
{
    switch (m_kind) {
    case Kind::unsupportedFormat: return unreadableFormat(m_format);
    case Kind::corruptedArchive:
    case Kind::compressionFailed: return damaged(m_detail);
    case Kind::unsafeEntryPath:
        return QStringLiteral("The archive holds an item that would be written outside the destination or through a link (")
            + m_detail + QStringLiteral(").");
    case Kind::entryNotFound: return QStringLiteral("The archive holds no item named \u201c%1\u201d.").arg(m_detail);
    case Kind::io:
        if (m_detail.isEmpty())
            return QStringLiteral("The archive couldn\u2019t be written.");
        return QStringLiteral("The archive couldn\u2019t be written: ") + m_detail + QLatin1Char('.');
    case Kind::unknownFormat: return QStringLiteral("The file isn\u2019t an archive Pelk can read (ZIP, tar or tar.gz).");
    case Kind::encryptionNotSupported: return QStringLiteral("The archive is encrypted, and Pelk doesn\u2019t read or write encrypted archives.");
    }
    return QStringLiteral("The archive couldn\u2019t be read or written.");
}

QString ArchiveError::summary() const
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
