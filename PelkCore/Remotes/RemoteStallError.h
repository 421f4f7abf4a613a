#pragma once

#include "Platform/PelkError.h"

namespace Pelk {

// A transfer ended because it made no progress: the server sent none of the file, or took none
// of it, for the stall interval. A transfer is never ended for the time it takes while it
// moves; one that stops moving is, with this sentence rather than a time-out's. The same for
// every remote kind.
class RemoteStallError : public PelkError
{
public:
    enum class Direction { download, upload };

    static RemoteStallError download() { return RemoteStallError(Direction::download); }
    static RemoteStallError upload() { return RemoteStallError(Direction::upload); }

    Direction direction() const { return m_direction; }
    QString message() const override;

private:
    explicit RemoteStallError(Direction direction) : m_direction(direction) {}

    Direction m_direction;
};

} // namespace Pelk
