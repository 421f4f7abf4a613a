/*
 * Compares two files front to back, through one descriptor for each. open() keeps up to the first
 * 4 MiB as a head and leaves the descriptor just behind it. restIsEqual() goes on from there, so
 * it makes sense only once both heads are in memory and found equal. When the files differ, the
 * result is built from the heads alone, without reading again.
 */
#include "FileComparison.h"

#include "Platform/FileOps.h"
#include "Platform/FileSystemError.h"
#include "Previews/HexDumper.h"

#include <cerrno>
#include <fcntl.h>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace Pelk::FileComparison {

namespace {

constexpr qsizetype blockSize = 1 << 20;

struct Side
{
    QString path;
    UniqueFd fd;
    qint64 size = 0;
    QByteArray head;
    bool ended = false; // the head holds the whole file
};

// Up to buffer's size, going on after short reads; fewer only at the end of the file.
qsizetype readFull(Side &side, char *buffer, qsizetype wanted, const CancellationToken &token)
{
    qsizetype filled = 0;
    while (filled < wanted) {
        token.throwIfCancelled();
        // Asks for at most 1 MiB at a time, so the token is looked at between the blocks of a 4
        // MiB head.
        const ssize_t n = ::read(side.fd.get(), buffer + filled, size_t(std::min(wanted - filled, blockSize)));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            throw FileSystemError::fromErrno(side.path, FileSystemError::Operation::Read);
        if (n == 0)
            break;
        filled += n;
    }
    return filled;
}

Side open(const QString &path, const CancellationToken &token)
{
    Side side{path, FileOps::openRegularFile(path)};
    struct stat st;
    if (::fstat(side.fd.get(), &st) != 0)
        throw FileSystemError::fromErrno(path, FileSystemError::Operation::Read);
    side.size = qint64(st.st_size);
    ::posix_fadvise(side.fd.get(), 0, 0, POSIX_FADV_SEQUENTIAL);
    // A small file gets a buffer of its recorded size, not 4 MiB; a negative size counts as 0.
    side.head.resize(qsizetype(std::min<qint64>(textLimit, std::max<qint64>(side.size, 0))));
    const qsizetype got = readFull(side, side.head.data(), side.head.size(), token);
    // A file of exactly 4194304 bytes does not count as ended here, though nothing follows;
    // restIsEqual() then meets its end with a read of 0 bytes.
    side.ended = got < qsizetype(textLimit);
    side.head.truncate(got);
    if (side.ended) {
        // The recorded size only guided the read: a file may have grown since (or say 0 and
        // have more).
        char probe;
        const qsizetype more = readFull(side, &probe, 1, token);
        if (more > 0) {
            side.head.append(probe);
            // The probe has already taken its byte from the descriptor, so that byte belongs at
            // index got and reading goes on at got + 1. A file recorded as 0 bytes that holds 5
            // has got = 0, one probe byte and rest = 4, which makes a head of 5.
            side.head.append(QByteArray(qsizetype(textLimit) - side.head.size(), Qt::Uninitialized));
            const qsizetype rest = readFull(side, side.head.data() + got + 1, qsizetype(textLimit) - got - 1, token);
            side.head.truncate(got + 1 + rest);
            side.ended = side.head.size() < qsizetype(textLimit);
        }
    }
    if (side.ended)
        side.size = side.head.size();
    return side;
}

// Whether what follows the heads is the same in both files, read block by block.
bool restIsEqual(Side &left, Side &right, const CancellationToken &token)
{
    // The heads are equal here, so either both files ended, at the same length, or neither did.
    // After an end nothing is left to compare.
    if (left.ended || right.ended)
        return left.ended == right.ended;
    QByteArray a(blockSize, Qt::Uninitialized);
    QByteArray b(blockSize, Qt::Uninitialized);
    for (;;) {
        const qsizetype gotA = readFull(left, a.data(), blockSize, token);
        const qsizetype gotB = readFull(right, b.data(), blockSize, token);
        // The lengths are compared first, so memcmp looks only at bytes that were filled in both
        // blocks.
        if (gotA != gotB || std::memcmp(a.constData(), b.constData(), size_t(gotA)) != 0)
            return false;
        // readFull() returns less than a block only at the end of a file, so equal short blocks
        // mean both files ended together.
        if (gotA < blockSize)
            return true;
    }
}

QString dumpOf(const QByteArray &head)
{
    return HexDumper::dump(QByteArrayView(head).first(std::min<qsizetype>(head.size(), dumpWindow)), bytesPerLine,
                           HexDumper::Style{true, false});
}

} // namespace

std::optional<QString> textOf(const QByteArray &head)
{
    if (QByteArrayView(head).first(std::min<qsizetype>(head.size(), sniffWindow)).contains('\0'))
        return std::nullopt;
    const QByteArrayView text = QByteArrayView(head).first(std::min<qsizetype>(head.size(), textLimit));
    if (!text.isValidUtf8())
        return std::nullopt;
    return QString::fromUtf8(text);
}

CompareResult diff(const QString &leftPath, const QString &rightPath, const CancellationToken &token)
{
    Side left = open(leftPath, token);
    Side right = open(rightPath, token);
    if (left.head == right.head && restIsEqual(left, right, token))
        return {};
    const auto leftText = textOf(left.head);
    const auto rightText = textOf(right.head);
    // Both heads must be text; if one is not, both sides are dumped as hex.
    if (leftText && rightText)
        return {CompareResult::Kind::text, *leftText, *rightText, 0, 0};
    // The full sizes: what was read past the heads when the files ended there, else the
    // recorded sizes.
    return {CompareResult::Kind::binary, dumpOf(left.head), dumpOf(right.head), left.size, right.size};
}

} // namespace Pelk::FileComparison
