#pragma once

#include "ArchiveFormat.h"

#include <Platform/PelkError.h>

#include <QString>

#include <optional>

namespace Pelk {

// A failure of the archive code. The cases carry short technical details; message() is the
// fixed sentence a user reads, which says why: not an archive Pelk reads, which part is
// damaged ("The archive is damaged (its table of contents is damaged)."), the item that would
// land outside the destination. A failure met in one member names it by its path inside the
// archive ("The archive’s item “docs/a.txt” is damaged (its contents don’t match their
// checksum)."). summary() is the case and its detail for logs and tools ("corruptedArchive:
// crc mismatch (docs/a.txt)").
class ArchiveError : public PelkError
{
public:
    enum class Kind {
        unsupportedFormat, // the format is known but not handled, or a ZIP method other than 0/8
        corruptedArchive, // damaged or truncated structure; detail() is the reason
        compressionFailed, // deflate stream or gzip framing cannot be processed; detail() is the reason
        unsafeEntryPath, // a member would land outside the destination; detail() is the path
        entryNotFound, // detail() is the path
        io, // a tar member name cannot be stored; detail() is the description
        unknownFormat,
        encryptionNotSupported,
    };

    static ArchiveError unsupportedFormat(ArchiveFormat format) { return ArchiveError(Kind::unsupportedFormat, {}, format); }
    static ArchiveError corruptedArchive(const QString &reason) { return ArchiveError(Kind::corruptedArchive, reason); }
    static ArchiveError compressionFailed(const QString &reason) { return ArchiveError(Kind::compressionFailed, reason); }
    static ArchiveError unsafeEntryPath(const QString &path) { return ArchiveError(Kind::unsafeEntryPath, path); }
    static ArchiveError entryNotFound(const QString &path) { return ArchiveError(Kind::entryNotFound, path); }
    static ArchiveError io(const QString &description) { return ArchiveError(Kind::io, description); }
    static ArchiveError unknownFormat() { return ArchiveError(Kind::unknownFormat); }
    static ArchiveError encryptionNotSupported() { return ArchiveError(Kind::encryptionNotSupported); }

    Kind kind() const { return m_kind; }
    // The reason, path or description the case carries; empty for the cases without one.
    const QString &detail() const { return m_detail; }
    // The format of unsupportedFormat; unknown for every other case.
    ArchiveFormat format() const { return m_format; }
    // The path inside the archive of the member the failure was met in, for showing; empty
    // when it concerns the archive as a whole.
    const QString &member() const { return m_member; }
    // The same failure, met in the member at path; one that names a member already keeps it.
    ArchiveError inMember(const QString &path) const;

    QString message() const override;
    QString summary() const;

    friend bool operator==(const ArchiveError &a, const ArchiveError &b)
    {
        return a.m_kind == b.m_kind && a.m_detail == b.m_detail && a.m_format == b.m_format && a.m_member == b.m_member;
    }

private:
    std::optional<QString> memberMessage() const;
    QString summaryOfCase() const;

    explicit ArchiveError(Kind kind, QString detail = {}, ArchiveFormat format = ArchiveFormat::unknown)
        : m_kind(kind), m_detail(std::move(detail)), m_format(format)
    {
    }

    Kind m_kind;
    QString m_detail;
    ArchiveFormat m_format;
    QString m_member;
};

} // namespace Pelk
