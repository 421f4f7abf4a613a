#include "WebDAVError.h"

#include "Remotes/RemoteText.h"

namespace Pelk {

namespace {

// At most this much of an answer's body is shown: servers answer errors with whole pages.
constexpr qsizetype kShownBody = 1000;

} // namespace

QString WebDAVError::message() const
{
    switch (m_kind) {
    case Kind::http:
        return QStringLiteral("http(status: %1, body: %2)").arg(m_status).arg(m_body ? RemoteText::quoted(*m_body, kShownBody) : QStringLiteral("nil"));
    case Kind::xmlParseFailed:
        return QStringLiteral("xmlParseFailed(%1)").arg(RemoteText::quoted(m_text, kShownBody));
    case Kind::localFileMissing:
        return QStringLiteral("localFileMissing(%1)").arg(m_url.toString());
    case Kind::invalidBaseURL:
        return QStringLiteral("invalidBaseURL");
    case Kind::invalidResponse:
        return QStringLiteral("invalidResponse");
    case Kind::insecureTransport:
        return QStringLiteral("The password is not sent to “%1” over plain HTTP, where anyone on the network could "
                              "read it. Use an https address, or allow plain HTTP for this connection.")
            .arg(m_text);
    case Kind::notAListing:
        if (m_text.isEmpty())
            return QStringLiteral("The server’s answer is not a listing of this folder: it does not name the folder itself.");
        return QStringLiteral("The server’s answer is not a listing of this folder: it is a “%1” document, not a WebDAV "
                              "multistatus.")
            .arg(RemoteText::visible(m_text.left(100)));
    }
    return {};
}

} // namespace Pelk
