#pragma once

#include "ArchiveSink.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

namespace Pelk {

// A new archive being written: the bytes go to a hidden temporary sibling of the destination,
// which commit() moves into place without replacing anything. Dropped without commit(), the
// temporary file is removed, so a failed creation leaves nothing behind.
class ArchiveOutputFile : public ArchiveSink
{
public:
    explicit ArchiveOutputFile(const QString &destination);
    ~ArchiveOutputFile() override;
    ArchiveOutputFile(const ArchiveOutputFile &) = delete;
    ArchiveOutputFile &operator=(const ArchiveOutputFile &) = delete;

    void append(QByteArrayView bytes) override;
    // A copy inside the kernel (copy_file_range), file to file.
    qint64 appendFromFile(int fd, qint64 length) override;
    // Bytes appended so far.
    qint64 size() const { return m_written + m_buffer.size(); }
    // Flushes, closes and renames into place; throws EEXIST when the destination is taken.
    void commit();

    // The whole contents of a file into buffer (reused: its capacity is kept), read until the
    // end; the size stat gives is only a first guess. Returns the bytes read.
    static QByteArrayView readWholeFile(const QString &path, QByteArray &buffer);

private:
    void flush();
    void writeRaw(QByteArrayView bytes);

    QString m_destination;
    QString m_temporary;
    int m_fd = -1;
    QByteArray m_buffer;
    qint64 m_written = 0;
    bool m_committed = false;
};

} // namespace Pelk
