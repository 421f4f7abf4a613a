#pragma once

#include "Platform/PelkError.h"

namespace Pelk {

// A download stopped because the server sent more than it may: more than the size it
// announced for the file (with RemoteDownloadLimit's margin), or, having announced none, more
// than the destination's file system has room for. The same for every remote kind; what was
// written of it is removed.
class RemoteDownloadError : public PelkError
{
public:
    enum class Kind { pastAnnouncedSize, pastFreeSpace };

    static RemoteDownloadError pastAnnouncedSize(qint64 announced) { return {Kind::pastAnnouncedSize, announced}; }
    static RemoteDownloadError pastFreeSpace(qint64 room) { return {Kind::pastFreeSpace, room}; }

    Kind kind() const { return m_kind; }
    // The size announced, or the room there was.
    qint64 bytes() const { return m_bytes; }

    QString message() const override;

private:
    RemoteDownloadError(Kind kind, qint64 bytes) : m_kind(kind), m_bytes(bytes) {}

    Kind m_kind;
    qint64 m_bytes;
};

} // namespace Pelk
