/*
 * Checks a file against a digest given as text. The text is reduced to its first word before the
 * file is touched, so text without a word costs no disk access and gives the default result.
 * Otherwise the file is streamed through the hash, and the two lower-case strings are compared
 * whole.
 */
#include "Checksum.h"

#include "Duplicates/Sha256.h"
#include "Platform/FileOps.h"
#include "Platform/FileSystemError.h"

#include <QRegularExpression>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace Pelk::Checksum {

QString sha256(const QString &path, const CancellationToken &token)
{
    token.throwIfCancelled();
    const UniqueFd fd = FileOps::openRegularFile(path);
    ::posix_fadvise(fd.get(), 0, 0, POSIX_FADV_SEQUENTIAL);
    Sha256 hash;
    QByteArray block(1 << 20, Qt::Uninitialized);
    for (;;) {
        token.throwIfCancelled();
        const ssize_t n = ::read(fd.get(), block.data(), size_t(block.size()));
        // A signal that interrupts the read is no failure: the same block is asked for again,
        // after another look at the token.
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            throw FileSystemError::fromErrno(path, FileSystemError::Operation::Read);
        if (n == 0)
            break;
        // Hashes just the n bytes of this read; after a short read the rest of the block is
        // uninitialised or left from an earlier one.
        hash.add(QByteArrayView(block.constData(), n));
    }
    return hash.finishHex();
}

std::optional<QString> expectedDigest(const std::optional<QString> &clipboardText)
{
    if (!clipboardText)
        return std::nullopt;
    const QString trimmed = clipboardText->trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    static const QRegularExpression space(QStringLiteral("\\s+"));
    // The trimmed text is not empty, so a first word exists: "ABC12  disk.iso" gives "abc12".
    return trimmed.split(space, Qt::SkipEmptyParts).constFirst().toLower();
}

ChecksumVerification verify(const std::optional<QString> &clipboardText, const QString &path,
                            const CancellationToken &token)
{
    const auto expected = expectedDigest(clipboardText);
    if (!expected)
        return {};
    const QString actual = sha256(path, token);
    if (actual == *expected)
        return {ChecksumVerification::Kind::match, QStringLiteral("SHA-256"), {}, {}};
    return {ChecksumVerification::Kind::mismatch, {}, *expected, actual};
}

} // namespace Pelk::Checksum
