#include "S3Error.h"

#include "Remotes/RemoteText.h"

namespace Pelk {

QString S3Error::message() const
{
    switch (m_kind) {
    case Kind::http:
        return QStringLiteral("http(status: %1, body: %2)").arg(m_status).arg(RemoteText::quoted(m_text));
    case Kind::malformedResponse:
        return QStringLiteral("malformedResponse(%1)").arg(RemoteText::quoted(m_text));
    case Kind::invalidArgument:
        return QStringLiteral("invalidArgument(%1)").arg(RemoteText::quoted(m_text));
    case Kind::invalidURL:
        break;
    }
    return QStringLiteral("invalidURL");
}

} // namespace Pelk
