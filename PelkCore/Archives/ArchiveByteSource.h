#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

namespace Pelk {

// Random access to an archive's bytes: a file read with pread into the caller's reused
// buffer (never the whole file into fresh memory), or bytes already in memory.
class ArchiveByteSource
{
public:
    virtual ~ArchiveByteSource() = default;

    virtual qint64 size() const = 0;

    // Exactly length bytes at offset (the range must lie within size()), as a view that stays
    // valid until buffer is next used. Safe to call from several threads with their own buffers.
    virtual QByteArrayView read(qint64 offset, qsizetype length, QByteArray &buffer) const = 0;
};

class MemoryByteSource : public ArchiveByteSource
{
public:
    explicit MemoryByteSource(QByteArrayView data) : m_data(data) {}
    qint64 size() const override { return m_data.size(); }
    QByteArrayView read(qint64 offset, qsizetype length, QByteArray &buffer) const override;

private:
    QByteArrayView m_data;
};

class FileByteSource : public ArchiveByteSource
{
public:
    // Opens the file; FileSystemError when it cannot be opened.
    explicit FileByteSource(const QString &path);
    ~FileByteSource() override;
    FileByteSource(const FileByteSource &) = delete;
    FileByteSource &operator=(const FileByteSource &) = delete;

    qint64 size() const override { return m_size; }
    // A file that shrinks while it is read fails with corruptedArchive "archive truncated".
    QByteArrayView read(qint64 offset, qsizetype length, QByteArray &buffer) const override;

private:
    QString m_path;
    int m_fd = -1;
    qint64 m_size = 0;
};

} // namespace Pelk
