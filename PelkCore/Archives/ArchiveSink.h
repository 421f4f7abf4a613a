#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

namespace Pelk {

// Where a writer puts the bytes of a new archive, in order.
class ArchiveSink
{
public:
    virtual ~ArchiveSink() = default;
    virtual void append(QByteArrayView bytes) = 0;

    // Appends length bytes read from the open file fd at its current position, when the sink
    // can take them without the caller's buffer (inside the kernel, or straight into its own
    // buffers); returns the bytes appended (fewer when the file ended early) or -1 when it
    // cannot, and the caller copies them itself. path names the file in errors.
    virtual qint64 appendFromFile(int fd, qint64 length, const QString &path)
    {
        Q_UNUSED(fd);
        Q_UNUSED(length);
        Q_UNUSED(path);
        return -1;
    }

    // Room for `length` bytes after what the sink holds, for the caller to fill (a member read
    // straight into the sink's own buffer, not copied there from the caller's) and then claim,
    // all or its first part; a room left unclaimed is given back at the next call. nullptr
    // when the sink has no such room: the caller appends.
    virtual char *room(qsizetype length)
    {
        Q_UNUSED(length);
        return nullptr;
    }
    virtual void claim(qsizetype length) { Q_UNUSED(length); }
};

class MemorySink : public ArchiveSink
{
public:
    void append(QByteArrayView bytes) override { m_data.append(bytes); }
    const QByteArray &data() const { return m_data; }

private:
    QByteArray m_data;
};

} // namespace Pelk
