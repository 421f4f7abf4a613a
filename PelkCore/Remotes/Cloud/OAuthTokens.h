#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <optional>

namespace Pelk {

// One provider's token set: what a sign-in or refresh returns, what the cloud drivers send as
// their bearer, and what the token store keeps in the keyring.
struct OAuthTokens
{
    QString accessToken;
    QString refreshToken; // empty when the provider issued none
    QDateTime expiresAt;  // UTC, with milliseconds

    // Treated as expired from 60 seconds before its end.
    bool isStale() const { return isStale(QDateTime::currentDateTimeUtc()); }
    bool isStale(const QDateTime &now) const { return !(now.addSecs(60) < expiresAt); }

    // The compact JSON object {"accessToken", "refreshToken", "expiresAt"}, the last as seconds
    // since 2001-01-01 00:00:00 UTC with fraction.
    QByteArray toJson() const;
    // None unless the text is such an object with all three keys of the right types.
    static std::optional<OAuthTokens> fromJson(const QByteArray &json);

    bool operator==(const OAuthTokens &) const = default;
};

} // namespace Pelk
