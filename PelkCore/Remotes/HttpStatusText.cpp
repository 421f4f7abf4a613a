/*
 * Builds the user's sentence for an HTTP status in two steps: a fixed phrase is picked from the
 * number alone, then the number and the server's own words, if any, are added. Nothing is kept
 * between calls, and every number gets a phrase, so a caller may pass any status.
 */
#include "HttpStatusText.h"

#include "RemoteText.h"

namespace Pelk::HttpStatusText {

namespace {

QString meaning(int status)
{
    switch (status) {
    case 400:
        return QStringLiteral("The server could not understand the request");
    case 401:
        return QStringLiteral("The server did not accept the user name or password");
    case 403:
        return QStringLiteral("The server refused access");
    case 404:
        return QStringLiteral("The server has nothing at that address");
    case 405:
        return QStringLiteral("The server does not allow this operation there");
    case 409:
        return QStringLiteral("The server refused the request as conflicting with what it holds");
    case 412:
        return QStringLiteral("The server refused the request because its condition was not met");
    case 413:
        return QStringLiteral("The server refused the request as too large");
    case 423:
        return QStringLiteral("The item is locked on the server");
    case 429:
        return QStringLiteral("The server is receiving too many requests; try again later");
    case 507:
        return QStringLiteral("The server has no room left");
    default:
        break;
    }
    // The ranges catch what the switch did not name: 503 lands here, while 507 has already
    // returned its own phrase.
    if (status >= 500 && status <= 599)
        return QStringLiteral("The server could not handle the request");
    if (status >= 400 && status <= 499)
        return QStringLiteral("The server refused the request");
    // Left for numbers outside 400 to 599, such as 0 or 302.
    return QStringLiteral("The server gave an answer that was not expected");
}

} // namespace

QString sentence(int status, const std::optional<QString> &said)
{
    QString text = meaning(status) + QStringLiteral(" (HTTP %1).").arg(status);
    // Trimmed before the test, so an answer of blanks alone adds no empty quotation.
    if (said && !said->trimmed().isEmpty())
        text += QStringLiteral(" It said: “%1”").arg(RemoteText::visible(said->trimmed()));
    return text;
}

} // namespace Pelk::HttpStatusText
