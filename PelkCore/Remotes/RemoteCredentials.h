#pragma once

#include <QString>

#include <optional>

namespace Pelk {

// Where and as whom to connect, the same for every kind. Part of the remote interface as
// declared; connections keep their own records.
struct RemoteCredentials
{
    QString host;
    std::optional<int> port;
    std::optional<QString> username;
};

} // namespace Pelk
