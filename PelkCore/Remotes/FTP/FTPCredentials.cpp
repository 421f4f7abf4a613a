/*
 * Gives the host in its URL form, or nothing when RemoteAccount reports a problem.
 */
#include "FTPCredentials.h"

#include "Remotes/RemoteAccount.h"

namespace Pelk {

std::optional<QString> FTPCredentials::urlHost() const
{
    if (RemoteAccount::hostProblem(host))
        return std::nullopt;
    return RemoteAccount::bracketedHost(host);
}

} // namespace Pelk
