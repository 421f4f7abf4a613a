#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QCryptographicHash>

#include <optional>
#include <sys/stat.h>

namespace Pelk {

// Reading a file's bytes to compare them, and finding where its data lies (lseek with SEEK_DATA
// and SEEK_HOLE). The comparisons leave the caller's offset where it was; nextData moves it.
namespace FileContents {

// Whether the files open at a and b hold the same bytes; where both have holes nothing is read.
// A read that fails counts as a difference: whoever asks then takes the item for changed, which
// keeps it.
bool same(int a, int b);

// What a reader keeps of bytes that passed through it and went elsewhere (into an archive),
// to tell later whether a file still holds them.
class Digest
{
public:
    Digest();
    void add(QByteArrayView bytes);
    QByteArray result() const;
    // The digest of the whole file open at fd; none when a read fails.
    static std::optional<QByteArray> ofFile(int fd);

private:
    QCryptographicHash m_hash;
};

// Whether a file may hold holes: fewer blocks than its size fills. Dense files, nearly all of
// them, are then copied without a look for holes.
bool mayHaveHoles(const struct stat &st);

// The stretch [begin, end) of data that starts first at or past offset, end at most size; none
// when only a hole follows. A file system that cannot tell holes gives the rest as data.
struct Extent
{
    qint64 begin = 0;
    qint64 end = 0;
};
std::optional<Extent> nextData(int fd, qint64 offset, qint64 size);

} // namespace FileContents

} // namespace Pelk
