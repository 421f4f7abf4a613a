/*
 * Supplies the hash of a listing entry, the user-facing texts of cloud drive errors and the
 * placeholder driver's behaviour. The placeholder answers that it is not authorized, and its list,
 * download and upload end in a notConfigured error that carries the display name.
 */
#include "CloudDriveDriver.h"

namespace Pelk {

size_t qHash(const CloudDriveEntry &entry, size_t seed)
{
    // Covers the same fields as operator==, so equal entries hash alike. A missing size counts as
    // -1 and a missing time as 0; a clash with a real value costs a comparison at most.
    return qHashMulti(seed, entry.path, entry.name, entry.isDirectory, entry.sizeBytes.value_or(-1),
                      entry.modified ? entry.modified->toMSecsSinceEpoch() : 0);
}

CloudDriveError CloudDriveError::notConfigured(const QString &provider)
{
    return {Kind::notConfigured,
            provider + QStringLiteral(" isn't fully wired yet — Pelk ships the protocol surface but no OAuth client. Coming soon.")};
}

CloudDriveError CloudDriveError::unauthorized(const QString &provider)
{
    return {Kind::unauthorized, QStringLiteral("Not signed in to ") + provider + QStringLiteral(". Re-authenticate from Settings → Connections.")};
}

CloudDriveError CloudDriveError::tokenExpired(const QString &provider)
{
    return {Kind::tokenExpired, QStringLiteral("Your ") + provider + QStringLiteral(" token expired. Sign in again.")};
}

CloudDriveError CloudDriveError::unsupported(const QString &operation)
{
    return {Kind::unsupported, QStringLiteral("Cloud drive doesn't support ") + operation + QStringLiteral(" yet.")};
}

CloudDriveError CloudDriveError::underlying(const QString &message)
{
    return {Kind::underlying, message};
}

QCoro::Task<bool> PlaceholderCloudDriver::isAuthorized() const
{
    co_return false;
}

QCoro::Task<QList<CloudDriveEntry>> PlaceholderCloudDriver::list(QString) const
{
    throw CloudDriveError::notConfigured(m_displayName);
    // Never reached, but co_return makes this function a coroutine: the error is then kept in the
    // task and thrown when it is awaited, not at the call. The two methods below rely on the same.
    co_return {};
}

QCoro::Task<qint64> PlaceholderCloudDriver::download(QString, QString) const
{
    throw CloudDriveError::notConfigured(m_displayName);
    co_return 0;
}

QCoro::Task<qint64> PlaceholderCloudDriver::upload(QString, QString) const
{
    throw CloudDriveError::notConfigured(m_displayName);
    co_return 0;
}

} // namespace Pelk
