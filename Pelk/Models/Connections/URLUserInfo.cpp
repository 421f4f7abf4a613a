#include "URLUserInfo.h"

#include "RemoteSessionError.h"

#include <QUrl>

namespace Pelk {

URLUserInfo URLUserInfo::of(const QString &typed)
{
    const QUrl url(typed, QUrl::StrictMode);
    if (!url.isValid() || url.userInfo().isEmpty())
        return {typed, {}, std::nullopt};
    URLUserInfo split;
    split.address = url.adjusted(QUrl::RemoveUserInfo).toString();
    split.user = url.userName(QUrl::FullyDecoded);
    const QString password = url.password(QUrl::FullyDecoded);
    if (!password.isEmpty())
        split.password = password;
    return split;
}

void URLUserInfo::moveOut(QString &address, QString &user, QString &password)
{
    const URLUserInfo split = of(address);
    if (split.isEmpty()) {
        address = split.address;
        return;
    }
    if (!split.user.isEmpty() && !user.isEmpty() && split.user != user)
        throw RemoteSessionError::credentialsInAddress(
            QStringLiteral("The Base URL names the user “%1”, and the Username field another. Keep one of the two.")
                .arg(split.user));
    if (split.password && !password.isEmpty() && *split.password != password)
        throw RemoteSessionError::credentialsInAddress(
            QStringLiteral("The Base URL holds a password, and the Password field another. Keep one of the two."));
    address = split.address;
    if (user.isEmpty())
        user = split.user;
    if (password.isEmpty() && split.password)
        password = *split.password;
}

void URLUserInfo::refuseInEndpoint(const QString &endpoint)
{
    if (!of(endpoint).isEmpty())
        throw RemoteSessionError::credentialsInAddress(
            QStringLiteral("The Endpoint can’t hold a user name or password: the Access key and Secret key sign in to S3."));
}

void URLUserInfo::moveOut(Connection &connection, std::optional<QString> &secret)
{
    if (connection.s3Endpoint)
        refuseInEndpoint(*connection.s3Endpoint);
    if (!connection.webdavBaseURL)
        return;
    QString user = connection.webdavUsername.value_or(QString());
    QString password = secret.value_or(QString());
    moveOut(*connection.webdavBaseURL, user, password);
    if (!user.isEmpty())
        connection.webdavUsername = user;
    if (!password.isEmpty())
        secret = password;
}

} // namespace Pelk
