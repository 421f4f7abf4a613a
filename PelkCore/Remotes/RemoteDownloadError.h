#pragma once

#include "Platform/PelkError.h"

namespace Pelk {

// A download that did not bring the file the server announced: it sent more than it may (more
// than the size it announced for the file, with RemoteDownloadLimit's margin, or, having
// announced none, more than the destination's file system has room for), or it ended the file
// short of the size it announced (a body without a length of its own closed early), or it sent
// the file in a coding that was not asked for (compressed: not the file's bytes). The same for
// every remote kind; nothing of it takes the target's name.
class RemoteDownloadError : public PelkError
{
public:
    enum class Kind { pastAnnouncedSize, pastFreeSpace, shortOfAnnouncedSize, codedBody };

    static RemoteDownloadError pastAnnouncedSize(qint64 announced) { return {Kind::pastAnnouncedSize, announced}; }
    static RemoteDownloadError pastFreeSpace(qint64 room) { return {Kind::pastFreeSpace, room}; }
    static RemoteDownloadError codedBody() { return {Kind::codedBody, 0}; }
    static RemoteDownloadError shortOfAnnouncedSize(qint64 announced, qint64 received)
    {
        RemoteDownloadError error(Kind::shortOfAnnouncedSize, announced);
        error.m_received = received;
        return error;
    }

    Kind kind() const { return m_kind; }
    // The size announced, or the room there was.
    qint64 bytes() const { return m_bytes; }
    // What arrived of a file that ended short.
    qint64 received() const { return m_received; }

    QString message() const override;

private:
    RemoteDownloadError(Kind kind, qint64 bytes) : m_kind(kind), m_bytes(bytes) {}

    Kind m_kind;
    qint64 m_bytes;
    qint64 m_received = 0;
};

} // namespace Pelk
