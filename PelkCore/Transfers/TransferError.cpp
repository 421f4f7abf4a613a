#include "TransferError.h"

namespace Pelk {

static QString quoted(const QString &text)
{
    QString escaped = text;
    escaped.replace(QLatin1Char('\\'), QLatin1String("\\\\"));
    escaped.replace(QLatin1Char('"'), QLatin1String("\\\""));
    return QLatin1Char('"') + escaped + QLatin1Char('"');
}

QString TransferError::description() const
{
    switch (m_kind) {
    case Kind::underlying:
        return QStringLiteral("underlying(message: ") + quoted(m_underlyingMessage) + QLatin1Char(')');
    case Kind::cancelled:
        return QStringLiteral("cancelled");
    case Kind::sourceMissing:
        return QStringLiteral("sourceMissing");
    case Kind::destinationExists:
        return QStringLiteral("destinationExists");
    case Kind::verificationFailed:
        return QStringLiteral("verificationFailed");
    case Kind::unsupportedFileType:
        return QStringLiteral("unsupportedFileType");
    }
    return {};
}

QString TransferError::message() const
{
    return m_kind == Kind::underlying ? m_underlyingMessage : description();
}

} // namespace Pelk
