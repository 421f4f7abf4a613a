/*
 * Picks the sentence for a failed S3 operation by its kind: a status is left to HttpStatusText, a
 * reason is set into a fixed frame.
 */
#include "S3Error.h"

#include "Remotes/HttpStatusText.h"
#include "Remotes/RemoteText.h"

namespace Pelk {

QString S3Error::message() const
{
    switch (m_kind) {
    case Kind::http:
        return HttpStatusText::sentence(m_status, m_text);
    case Kind::malformedResponse:
        // The reason loses its own final stop because the frame adds one.
        return QStringLiteral("The S3 server’s answer could not be used: %1.").arg(RemoteText::visible(RemoteText::withoutFinalStop(m_text)));
    case Kind::invalidArgument:
        return QStringLiteral("The request was not sent to the S3 server: %1.").arg(RemoteText::visible(RemoteText::withoutFinalStop(m_text)));
    case Kind::invalidURL:
        break;
    }
    return QStringLiteral("No S3 address can be made of the connection’s endpoint, bucket and key.");
}

} // namespace Pelk
