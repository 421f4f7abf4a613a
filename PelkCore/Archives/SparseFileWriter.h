#pragma once

#include <QByteArrayView>
#include <QString>

#include <functional>

namespace Pelk {

class OutputSpace;

// Writes one extracted file so that what holds no data takes no space, as GNU tar and
// "cp --sparse" leave it: a hole the archive records (a sparse member's) is passed over with a
// seek, and so is every whole block of the file system's size that holds only zeros, in any
// member; a file that ends in a hole gets its length from ftruncate. Only the bytes written
// are spent from the output space, so a member of zeros fills no disk.
class SparseFileWriter
{
public:
    // fd: a new, empty file open for writing; shownPath names it in errors (made only for
    // one: making the path shown for every member was a fiftieth of an extraction's time).
    using ShownPath = std::function<QString()>;
    SparseFileWriter(int fd, qint64 blockSize, OutputSpace *space, const ShownPath &shownPath);

    // A run of zeros the archive does not store.
    void skip(qint64 bytes);
    void write(QByteArrayView bytes);
    // Gives the file its whole length when it ends in a hole.
    void finish();

private:
    void writeAt(QByteArrayView bytes, qint64 at);

    int m_fd;
    qint64 m_blockSize;
    OutputSpace *m_space;
    const ShownPath &m_shownPath;
    qint64 m_position = 0; // where the next byte of the file goes
    qint64 m_fileOffset = 0; // the descriptor's own offset
    qint64 m_end = 0; // past the last byte written
};

} // namespace Pelk
