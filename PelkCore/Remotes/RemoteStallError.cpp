/*
 * Words the sentence for a stalled transfer, chosen by the direction that download() or upload()
 * stored.
 */
#include "RemoteStallError.h"

namespace Pelk {

QString RemoteStallError::message() const
{
    if (m_direction == Direction::download)
        return QStringLiteral("The server stopped sending the file, so the download was stopped.");
    return QStringLiteral("The server stopped taking the file, so the upload was stopped.");
}

} // namespace Pelk
