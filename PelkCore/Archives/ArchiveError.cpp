/*
 * Turns an archive failure into text: message() builds the sentence a user reads, summary() a
 * terse form with the kind's name and the raw detail. For a failure tied to a member, message()
 * first tries a sentence about that item and falls back to one about the whole archive when none
 * fits. Damage reasons are looked up by their exact text in one table that holds wording for both
 * cases. inMember() attaches the member's name to a copy, so it has to be called before the text
 * is made for the name to appear.
 */
#include "ArchiveError.h"

#include <optional>

namespace Pelk {

namespace {

// The part of an archive that a reader's reason points at, in the words a user reads: of the
// archive, and of the one item the failure was met in. The reasons are the readers' own fixed
// phrases (ZIP, tar, gzip); one not listed here is shown as it stands, so no failure ever
// loses its cause. A reason about the whole archive has no words of an item.
struct Part
{
    // Compared character for character with the error's detail, so rewording a reader's phrase
    // without changing it here makes the raw phrase show up in the message.
    const char *reason;
    const char16_t *archiveWords;
    // Null marks a reason that concerns the archive as a whole; damagedItem then gives no
    // sentence, even if a member is named.
    const char16_t *itemWords;
};

// The words are set in parentheses after "is damaged", so they are clauses without a capital or a
// full stop. In the first column "its" means the archive, in the second the item, which is why
// some rows name the archive outright in the second.
constexpr Part parts[] = {
    {"archive truncated", u"it ends too early", u"the archive ends inside it"},
    {"central directory bounds", u"its table of contents is damaged", nullptr},
    {"central header truncated", u"its table of contents is damaged", nullptr},
    {"central header signature", u"its table of contents is damaged", nullptr},
    {"central directory count mismatch", u"its table of contents is damaged", nullptr},
    {"end records disagree", u"its table of contents is damaged", nullptr},
    {"ZIP64 end record bad", u"its table of contents is damaged", nullptr},
    {"name overflow", u"its table of contents is damaged", nullptr},
    {"local header bad", u"an item\u2019s header is damaged", u"its header is damaged"},
    {"ZIP64 extra field bad", u"an item\u2019s header is damaged", u"its header is damaged"},
    {"tar size field", u"an item\u2019s header is damaged", u"its header is damaged"},
    {"tar sparse map", u"an item\u2019s map of holes is damaged", u"its map of holes is damaged"},
    {"payload range", u"an item lies outside the archive", u"it lies outside the archive"},
    {"tar body overflow", u"an item runs past the archive\u2019s end", u"it runs past the archive\u2019s end"},
    {"overlapping members", u"its items overlap one another", u"it overlaps another item"},
    {"size mismatch", u"an item\u2019s size isn\u2019t the one the archive records",
     u"its size isn\u2019t the one the archive records"},
    {"member larger than recorded size", u"an item\u2019s size isn\u2019t the one the archive records",
     u"its size isn\u2019t the one the archive records"},
    {"crc mismatch", u"an item\u2019s contents don\u2019t match their checksum", u"its contents don\u2019t match their checksum"},
    {"gzip crc mismatch", u"its contents don\u2019t match their checksum",
     u"the archive\u2019s contents don\u2019t match their checksum"},
    {"gzip length mismatch", u"its contents aren\u2019t as long as it records",
     u"the archive\u2019s contents aren\u2019t as long as it records"},
    {"compression_stream_process error", u"its compressed data can\u2019t be decoded",
     u"its compressed data can\u2019t be decoded"},
    {"gzip stream too short", u"its compressed data end too early", u"the archive\u2019s compressed data end inside it"},
    {"gzip body shorter than trailer", u"its compressed data end too early",
     u"the archive\u2019s compressed data end inside it"},
    {"unsupported gzip method", u"it is compressed by a method Pelk can\u2019t read", nullptr},
    {"trailing data after gzip stream", u"it holds data past its end", nullptr},
};

// The pointer leads into the constant table, so it stays valid for the whole run; null means the
// reason isn't listed.
const Part *partFor(const QString &reason)
{
    for (const Part &part : parts) {
        if (reason == QLatin1String(part.reason))
            return &part;
    }
    return nullptr;
}

QString damagedPart(const QString &reason)
{
    // "crc mismatch" becomes "an item’s contents don’t match their checksum", while an unlisted
    // reason comes back unchanged.
    const Part *part = partFor(reason);
    return part ? QString::fromUtf16(part->archiveWords) : reason;
}

QString quoted(const QString &member)
{
    return QChar(0x201C) + member + QChar(0x201D);
}

QString formatName(ArchiveFormat format)
{
    switch (format) {
    case ArchiveFormat::tarBz2: return QStringLiteral("bzip2-compressed");
    case ArchiveFormat::tarXz: return QStringLiteral("xz-compressed");
    case ArchiveFormat::sevenZip: return QStringLiteral("7-Zip");
    case ArchiveFormat::rar: return QStringLiteral("RAR");
    // The empty name tells unreadableFormat to use its general sentence, which names no format.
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

// The damage met in one member, said of that member; none when the reason concerns the
// archive as a whole.
std::optional<QString> damagedItem(const QString &reason, const QString &member)
{
    const Part *part = partFor(reason);
    // Three outcomes follow: a listed reason with item words uses them, a listed one without them
    // gives nothing, and an unlisted one is quoted as it stands. "overlapping members" in a.txt
    // reads: The archive’s item “a.txt” is damaged (it overlaps another item).
    if (part && !part->itemWords)
        return std::nullopt;
    const QString words = part ? QString::fromUtf16(part->itemWords) : reason;
    // Joined with + rather than arg(), so a member name or reason that contains "%1" is shown
    // literally and not taken for a placeholder.
    return QStringLiteral("The archive\u2019s item ") + quoted(member) + QStringLiteral(" is damaged (") + words
        + QStringLiteral(").");
}

// The reasons tested first get whole sentences of their own because they don't fit the pattern "is
// damaged (…)". They are missing from the table, so the tests must come before the general
// sentence, which would otherwise show the raw phrase. An empty reason is caught too, as it would
// leave empty parentheses.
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

// The first name given stays: inMember("a").inMember("b") still names "a". Code closest to the
// failure can thus name the member, and outer callers may add theirs without overwriting it. The
// original error is left unchanged.
ArchiveError ArchiveError::inMember(const QString &path) const
{
    ArchiveError named = *this;
    if (named.m_member.isEmpty())
        named.m_member = path;
    return named;
}

QString ArchiveError::message() const
{
    if (!m_member.isEmpty()) {
        // Without a sentence for the item, control goes on to the switch and the member's name is
        // left out: "central directory bounds" met in a.txt reads only "The archive is damaged
        // (its table of contents is damaged)."
        if (std::optional<QString> sentence = memberMessage())
            return *sentence;
    }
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

// Relies on m_member being set, which message() checks before calling. An empty result asks for
// the sentence about the whole archive instead.
std::optional<QString> ArchiveError::memberMessage() const
{
    const QString item = QStringLiteral("The archive\u2019s item ") + quoted(m_member);
    switch (m_kind) {
    case Kind::corruptedArchive:
    case Kind::compressionFailed:
        // The compressor's own failure to start is no damage of the item.
        if (m_detail.isEmpty() || m_detail == QLatin1String("compression_stream_init failed"))
            return std::nullopt;
        return damagedItem(m_detail, m_member);
    case Kind::unsupportedFormat:
        // Only for a ZIP does this kind concern one item's compression method; for other formats
        // the archive as a whole can't be read, and naming an item would mislead.
        if (m_format != ArchiveFormat::zip)
            return std::nullopt;
        return item + QStringLiteral(" is compressed by a method Pelk can\u2019t read.");
    case Kind::encryptionNotSupported:
        return item + QStringLiteral(" is encrypted, and Pelk doesn\u2019t read or write encrypted archives.");
    default: return std::nullopt; // the others name their path themselves, or none applies
    }
}

// Uses the raw detail, not the table's words, so the reader's own phrase is kept: "crc mismatch"
// in a.txt, as corruptedArchive, gives "corruptedArchive: crc mismatch (a.txt)".
QString ArchiveError::summary() const
{
    if (!m_member.isEmpty())
        return summaryOfCase() + QStringLiteral(" (") + m_member + QLatin1Char(')');
    return summaryOfCase();
}

QString ArchiveError::summaryOfCase() const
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
    // A kind without a case above gives an empty string, so summary() would then show at most the
    // member in parentheses.
    return {};
}

} // namespace Pelk
