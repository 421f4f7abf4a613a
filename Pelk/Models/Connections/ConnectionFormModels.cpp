/*
 * Judges whether the text typed into each connection form is complete, and turns a typed port into
 * a number. Each form's isValid() combines the shared text checks; the S3 and WebDAV forms also
 * ask RemoteDrivers whether their address parses. Typed text is only read here, except that
 * applying an S3 preset overwrites fields of its form.
 */
#include "ConnectionFormModels.h"

#include "Models/Remotes/RemoteDrivers.h"

#include <QUrl>

namespace Pelk {

bool ConnectionForms::isFilled(const QString &text)
{
    return !text.trimmed().isEmpty();
}

std::optional<qint64> ConnectionForms::readPort(const QString &text)
{
    // A sign counts as one character to skip, so a lone "+" (1 >= 1) and empty text (0 >= 0) both
    // end at the next check.
    qsizetype digits = text.startsWith(QLatin1Char('+')) || text.startsWith(QLatin1Char('-')) ? 1 : 0;
    if (digits >= text.size())
        return std::nullopt;
    // Checked by hand because toLongLong() ignores surrounding white space: " 22" is none here.
    for (qsizetype i = digits; i < text.size(); ++i) {
        if (text.at(i) < QLatin1Char('0') || text.at(i) > QLatin1Char('9'))
            return std::nullopt;
    }
    bool ok = false;
    const qint64 value = text.toLongLong(&ok, 10);
    return ok ? std::optional<qint64>(value) : std::nullopt;
}

bool ConnectionForms::isPortInRange(qint64 port)
{
    return port >= 1 && port <= 65535;
}

bool ConnectionForms::isValidPort(const QString &text)
{
    const std::optional<qint64> port = readPort(text);
    return port && isPortInRange(*port);
}

qint64 ConnectionForms::portOr(const QString &text, qint64 fallback)
{
    // "70000" gives the fallback, "+22" gives 22.
    return isValidPort(text) ? *readPort(text) : fallback;
}

using ConnectionForms::isFilled;

bool SFTPFormModel::isValid() const
{
    return isFilled(name) && isFilled(host) && isFilled(user) && ConnectionForms::isValidPort(port);
}

bool FTPFormModel::isValid() const
{
    return isFilled(name) && isFilled(host) && isFilled(user) && ConnectionForms::isValidPort(port);
}

S3FormModel::S3FormModel()
{
    applyPresetDefaults();
}

bool S3FormModel::isValid() const
{
    return isFilled(name) && RemoteDrivers::parsesAsURL(endpoint) && isFilled(region) && isFilled(accessKey)
        && isFilled(secretKey);
}

void S3FormModel::applyPresetDefaults()
{
    region = preset.defaultRegion();
    pathStyle = preset.defaultUsePathStyle();
    // A custom endpoint stays as typed; only region and path style were replaced.
    if (preset == S3Preset::custom)
        return;
    zone = preset.defaultRegion();
    if (const std::optional<QUrl> url = preset.endpoint(zone))
        endpoint = url->toString(QUrl::FullyEncoded);
}

bool WebDAVFormModel::isValid() const
{
    if (!isFilled(name) || !RemoteDrivers::parsesAsURL(baseURL))
        return false;
    return QUrl(baseURL, QUrl::StrictMode).scheme().toLower().startsWith(QLatin1String("http"));
}

bool SMBFormModel::isValid() const
{
    return isFilled(name) && isFilled(host) && isFilled(share) && isFilled(user);
}

} // namespace Pelk
