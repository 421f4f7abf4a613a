#pragma once

#include "Platform/CancellationToken.h"

#include <QString>

#include <optional>

namespace Pelk {

// The outcome of checking a file against the digest on the clipboard.
struct ChecksumVerification
{
    enum class Kind { match, mismatch, clipboardEmpty };
    Kind kind = Kind::clipboardEmpty;
    QString algorithm; // match: always "SHA-256"
    QString expected;  // mismatch: the clipboard's first word, in lower case
    QString actual;    // mismatch: the file's digest

    friend bool operator==(const ChecksumVerification &, const ChecksumVerification &) = default;
};

namespace Checksum {

// The SHA-256 digest of the regular file at path (through a link) as 64 lower-case hexadecimal
// digits, read in blocks; a FIFO or device is refused without being opened for a read that
// could hang. Throws FileSystemError (Read) or CancelledError. Blocks: run it on the I/O pool.
QString sha256(const QString &path, const CancellationToken &token = {});

// The digest the clipboard offers: its first word after trimming, in lower case (whatever
// follows, such as a file name, is ignored, and the word's length chooses no algorithm).
// Nothing when there is no text or only white space.
std::optional<QString> expectedDigest(const std::optional<QString> &clipboardText);

// Hashes the file only when the clipboard offers a digest. Throws what sha256 throws.
ChecksumVerification verify(const std::optional<QString> &clipboardText, const QString &path,
                            const CancellationToken &token = {});

} // namespace Checksum

} // namespace Pelk
