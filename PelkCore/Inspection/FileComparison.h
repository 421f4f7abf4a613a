#pragma once

#include "Platform/CancellationToken.h"

#include <QString>

namespace Pelk {

// The outcome of comparing two files.
struct CompareResult
{
    enum class Kind { text, binary, identical };
    Kind kind = Kind::identical;
    // text: the UTF-8 text of at most the first textLimit bytes of each file; binary: hex dumps
    // of the first dumpWindow bytes of each, 16 bytes a line.
    QString left;
    QString right;
    // binary: the full sizes in bytes.
    qint64 leftBytes = 0;
    qint64 rightBytes = 0;

    friend bool operator==(const CompareResult &, const CompareResult &) = default;
};

// Compares two regular files. Equality streams both in blocks (as cmp does), so files of any
// size cost the same memory: the two heads kept for the text or binary result and one block a
// side. Only regular files are opened, never blocking (a FIFO is an error at once). Blocks:
// run it on the I/O pool.
namespace FileComparison {

inline constexpr qint64 sniffWindow = 8192;     // a zero byte here means binary
inline constexpr qint64 textLimit = 4194304;    // bytes decoded as UTF-8 for a text result
inline constexpr qint64 dumpWindow = 2048;      // bytes dumped for a binary result
inline constexpr int bytesPerLine = 16;

// Throws FileSystemError (Read) for the first file that cannot be read (the right one is not
// opened when the left one fails), CancelledError when the token fires.
CompareResult diff(const QString &leftPath, const QString &rightPath, const CancellationToken &token = {});

// The text of a file's head: nothing when its first sniffWindow bytes hold a zero byte or its
// first textLimit bytes are not valid UTF-8 (a cut inside a character included).
std::optional<QString> textOf(const QByteArray &head);

} // namespace FileComparison

} // namespace Pelk
