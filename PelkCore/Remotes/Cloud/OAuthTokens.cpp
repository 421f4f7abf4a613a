/*
 * Turns a token set into compact JSON and back, the expiry travelling as seconds from one
 * reference date that both directions share. Reading is strict: a failed check gives no value, not
 * a partly filled set.
 */
#include "OAuthTokens.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTimeZone>

#include <cmath>

namespace Pelk {

namespace {

const QDateTime &referenceDate()
{
    static const QDateTime date(QDate(2001, 1, 1), QTime(0, 0), Qt::UTC);
    return date;
}

} // namespace

QByteArray OAuthTokens::toJson() const
{
    const double seconds = double(referenceDate().msecsTo(expiresAt)) / 1000.0;
    const QJsonObject object{{QStringLiteral("accessToken"), accessToken},
                             {QStringLiteral("refreshToken"), refreshToken},
                             {QStringLiteral("expiresAt"), seconds}};
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

std::optional<OAuthTokens> OAuthTokens::fromJson(const QByteArray &json)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    const QJsonObject object = document.object();
    const QJsonValue access = object.value(QStringLiteral("accessToken"));
    const QJsonValue refresh = object.value(QStringLiteral("refreshToken"));
    const QJsonValue expiry = object.value(QStringLiteral("expiresAt"));
    if (!access.isString() || !refresh.isString() || !expiry.isDouble() || !std::isfinite(expiry.toDouble()))
        return std::nullopt;
    // Rounded because the product can fall just short: 1.005 * 1000 gives 1004.9999999999999,
    // which the cast to qint64 below would cut to 1004.
    const double milliseconds = std::round(expiry.toDouble() * 1000.0);
    // Must come before the cast, since converting a double outside qint64's range is undefined
    // behaviour.
    if (std::fabs(milliseconds) > 1e15)
        return std::nullopt;
    return OAuthTokens{access.toString(), refresh.toString(), referenceDate().addMSecs(qint64(milliseconds))};
}

} // namespace Pelk
