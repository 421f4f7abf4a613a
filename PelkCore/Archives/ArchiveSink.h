#pragma once

#include <QByteArray>
#include <QByteArrayView>

namespace Pelk {

// Where a writer puts the bytes of a new archive, in order.
class ArchiveSink
{
public:
    virtual ~ArchiveSink() = default;
    virtual void append(QByteArrayView bytes) = 0;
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
