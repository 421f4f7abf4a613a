#pragma once

#include "ArchiveSink.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <memory>

namespace Pelk {

class PartialJournal;

// A new archive being written: the bytes go to a hidden temporary sibling of the destination,
// which commit() moves into place without replacing anything. Dropped without commit(), the
// temporary file is removed, so a failed creation leaves nothing behind; the temporary name is
// noted in the journal (none given: the files' journal, PartialJournal::ofFiles()) before the
// file is made, so a killed run's is removed at the next start.
class ArchiveOutputFile : public ArchiveSink
{
public:
    ArchiveOutputFile(const QString &destination, const std::shared_ptr<PartialJournal> &journal);
    ~ArchiveOutputFile() override;
    ArchiveOutputFile(const ArchiveOutputFile &) = delete;
    ArchiveOutputFile &operator=(const ArchiveOutputFile &) = delete;

    void append(QByteArrayView bytes) override;
    // A copy inside the kernel (copy_file_range), file to file.
    qint64 appendFromFile(int fd, qint64 length, const QString &path) override;
    // Room in the write buffer, up to its size.
    char *room(qsizetype length) override;
    void claim(qsizetype length) override;
    // Replaces bytes already appended (a header whose sizes are known only after its data).
    void overwrite(qint64 offset, QByteArrayView bytes);
    // Bytes appended so far.
    qint64 size() const { return m_written + (m_roomAt >= 0 ? m_roomAt : m_buffer.size()); }
    // Flushes, closes and renames into place; throws EEXIST when the destination is taken.
    void commit();

private:
    void flush();
    void writeRaw(QByteArrayView bytes);
    void giveBackRoom();

    QString m_destination;
    QString m_temporary;
    struct Journal;
    std::unique_ptr<Journal> m_journal;
    int m_fd = -1;
    QByteArray m_buffer;
    qint64 m_written = 0;
    qsizetype m_roomAt = -1; // where the room handed out begins in the buffer; -1: none
    bool m_committed = false;
};

} // namespace Pelk
