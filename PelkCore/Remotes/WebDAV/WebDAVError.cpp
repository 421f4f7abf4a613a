#include "WebDAVError.h"

namespace Pelk {

namespace {

// At most this much of an answer's body is shown: servers answer errors with whole pages.
constexpr qsizetype kShownBody = 1000;

QString quoted(const QString &text)
{
    QString escaped = text.size() > kShownBody ? text.left(kShownBody) + QStringLiteral("…") : text;
    escaped.replace(QLatin1Char('\\'), QLatin1String("\\\\")).replace(QLatin1Char('"'), QLatin1String("\\\""));
    return QLatin1Char('"') + escaped + QLatin1Char('"');
}

} // namespace

QString WebDAVError::message() const
{
    switch (m_kind) {
    case Kind::http:
        return QStringLiteral("http(status: %1, body: %2)").arg(m_status).arg(m_body ? quoted(*m_body) : QStringLiteral("nil"));
    case Kind::xmlParseFailed:
        return QStringLiteral("xmlParseFailed(%1)").arg(quoted(m_text));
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
    }
    return {};
}

} // namespace Pelk
