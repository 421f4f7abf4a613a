#pragma once

#include "Models/Connections/Connection.h"

#include <memory>

namespace Pelk {

class RemoteSession;

// One per connection opened in this run: the connection as first opened, and the session most
// recently opened for it, which lapses when no tab holds that session any more. Not persisted.
class RemoteContext
{
public:
    explicit RemoteContext(Connection connection) : m_connection(std::move(connection)) {}

    const Connection &connection() const { return m_connection; }
    void setLastSession(const std::shared_ptr<RemoteSession> &session) { m_lastSession = session; }

private:
    Connection m_connection;
    std::weak_ptr<RemoteSession> m_lastSession;
};

} // namespace Pelk
