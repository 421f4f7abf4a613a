#include "S3Error.h"

namespace Pelk {

namespace {
QString quoted(const QString &text)
{
    QString escaped = text;
    escaped.replace(QLatin1Char('\\'), QLatin1String("\\\\")).replace(QLatin1Char('"'), QLatin1String("\\\""));
    return QLatin1Char('"') + escaped + QLatin1Char('"');
}
} // namespace

QString S3Error::message() const
{
    switch (m_kind) {
    case Kind::http:
        return QStringLiteral("http(status: %1, body: %2)").arg(m_status).arg(quoted(m_text));
    case Kind::malformedResponse:
        return QStringLiteral("malformedResponse(%1)").arg(quoted(m_text));
    case Kind::invalidArgument:
        return QStringLiteral("invalidArgument(%1)").arg(quoted(m_text));
    case Kind::invalidURL:
        break;
    }
    return QStringLiteral("invalidURL");
}

} // namespace Pelk
