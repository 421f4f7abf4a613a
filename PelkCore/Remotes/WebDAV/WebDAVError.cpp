/*
 * Turns a WebDAVError's kind and payload into the one sentence the user is shown, cutting long
 * server text before it is quoted.
 */
#include "WebDAVError.h"

#include "Platform/FileNameCodec.h"
#include "Remotes/HttpStatusText.h"
#include "Remotes/RemoteText.h"

namespace Pelk {

namespace {

// At most this much of an answer's body is shown: servers answer errors with whole pages.
constexpr qsizetype kShownBody = 1000;

// The limit counts QString's UTF-16 units: a text of 1000 comes back whole, one of 1001 as its
// first 1000 and the ellipsis.
QString shortened(const QString &text)
{
    return text.size() > kShownBody ? text.left(kShownBody) + QStringLiteral("…") : text;
}

} // namespace

QString WebDAVError::message() const
{
    switch (m_kind) {
    case Kind::http:
        // A missing body is passed on as nullopt, distinct from an empty one.
        return HttpStatusText::sentence(m_status, m_body ? std::optional<QString>(shortened(*m_body)) : std::nullopt);
    case Kind::xmlParseFailed:
        // The sentence adds its own full stop, so the message's is removed first.
        return QStringLiteral("The server’s answer could not be read as a listing: %1.").arg(RemoteText::visible(RemoteText::withoutFinalStop(shortened(m_text))));
    case Kind::localFileMissing:
        return QStringLiteral("The file to upload, “%1”, does not exist.")
            .arg(RemoteText::visible(FileNameCodec::display(FileNameCodec::localPath(m_url))));
    case Kind::invalidBaseURL:
        return QStringLiteral("No WebDAV address can be made of the connection’s URL and this path.");
    case Kind::invalidResponse:
        return QStringLiteral("The server’s answer was not an HTTP answer.");
    case Kind::insecureTransport:
        return QStringLiteral("The password is not sent to “%1” over plain HTTP, where anyone on the network could "
                              "read it. Use an https address, or allow plain HTTP for this connection.")
            .arg(m_text);
    case Kind::notAListing:
        // An empty text is how notAListing() without an argument arrives here.
        if (m_text.isEmpty())
            return QStringLiteral("The server’s answer is not a listing of this folder: it does not name the folder itself.");
        return QStringLiteral("The server’s answer is not a listing of this folder: it is a “%1” document, not a WebDAV "
                              "multistatus.")
            .arg(RemoteText::visible(m_text.left(100)));
    }
    // Without a default case, compilers can warn about an unhandled Kind, which would end here
    // with an empty message.
    return {};
}

} // namespace Pelk
