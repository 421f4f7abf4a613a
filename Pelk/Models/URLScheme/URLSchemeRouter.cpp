/*
 * Turns the text of a URL into a Request and runs the handler whose table entry names its host.
 * handle() calls parse() first and then walks the routes; the handler checks its own arguments and
 * the window before it acts. A false result means that no handler did its work. Nothing is kept
 * between calls.
 */
#include "URLSchemeRouter.h"

#include "Models/AppState/AppState.h"
#include "Models/AppState/PaneState.h"
#include "Models/AppState/TabState.h"
#include "Models/Navigation/PathExpansion.h"

#include <QUrlQuery>

namespace Pelk::URLSchemeRouter {

namespace {

using Handler = bool (*)(const Request &request, const URLSchemeWindow &window);

bool openFolder(const Request &request, const URLSchemeWindow &window)
{
    const std::optional<QString> path = request.argument(QStringLiteral("path"));
    // The model is held by a QPointer, which reads as null once the model is destroyed, so a URL
    // that arrives after that is ignored. An item written "path=" is refused like a missing one.
    if (!path || path->isEmpty() || !window.app)
        return false;
    window.app->activePane()->activeTab()->navigate(location(*path));
    window.app->persistPanePaths();
    return true;
}

struct Route
{
    const char *host;
    Handler handler;
};

// Every host the scheme answers.
constexpr Route routes[] = {
    {"open", openFolder},
};

constexpr QLatin1StringView scheme("pelk");

} // namespace

std::optional<QString> Request::argument(const QString &name) const
{
    for (const auto &[key, value] : queryItems) {
        // The first item of the name decides, even without a value: "?path&path=/tmp" gives
        // nothing for "path".
        if (key == name)
            return value.isNull() ? std::nullopt : std::optional<QString>(value);
    }
    return std::nullopt;
}

std::optional<Request> parse(const QString &text)
{
    const QUrl url(text, QUrl::StrictMode);
    const qsizetype colon = text.indexOf(QLatin1Char(':'));
    if (!url.isValid() || colon < 0 || text.left(colon) != scheme || !text.mid(colon).startsWith(QStringLiteral("://")))
        return std::nullopt;
    // The host as written: from after "//" to the first "/", "?" or "#".
    const qsizetype hostStart = colon + 3;
    qsizetype hostEnd = hostStart;
    while (hostEnd < text.size() && !QStringLiteral("/?#").contains(text.at(hostEnd)))
        ++hostEnd;
    Request request;
    request.host = QUrl::fromPercentEncoding(text.mid(hostStart, hostEnd - hostStart).toUtf8());
    if (request.host.isEmpty())
        return std::nullopt;
    for (const QString &component : url.path(QUrl::FullyDecoded).split(QLatin1Char('/'), Qt::SkipEmptyParts))
        request.pathComponents.append(component);
    if (url.hasQuery()) {
        // Split while still encoded and decoded piece by piece, so an escaped separator stays in
        // its value: "path=/a%26b" gives "/a&b".
        for (const QString &item : url.query(QUrl::FullyEncoded).split(QLatin1Char('&'), Qt::SkipEmptyParts)) {
            const qsizetype equals = item.indexOf(QLatin1Char('='));
            const auto decode = [](const QString &part) {
                return QUrl::fromPercentEncoding(part.toUtf8());
            };
            // An item without "=" gets a null value, which argument() reports as absent. Only the
            // first "=" splits, so "path=/a=b" keeps "/a=b".
            if (equals < 0)
                request.queryItems.append({decode(item), QString()});
            else
                request.queryItems.append({decode(item.left(equals)), decode(item.mid(equals + 1))});
        }
    }
    return request;
}

bool handle(const QString &text, const URLSchemeWindow &window)
{
    const std::optional<Request> request = parse(text);
    if (!request)
        return false;
    for (const Route &route : routes) {
        if (request->host == QLatin1String(route.host))
            return route.handler(*request, window);
    }
    return false;
}

QUrl location(const QString &path)
{
    return QUrl::fromLocalFile(PathExpansion::expandTilde(path));
}

} // namespace Pelk::URLSchemeRouter
