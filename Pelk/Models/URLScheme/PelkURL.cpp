/*
 * Builds pelk URLs as encoded text and has QUrl check the result. open, search and test differ
 * only in the host, path and query items they hand to build, which encodes names and values
 * through encodeValue. Paths go through absolutePath first, and a refused path means no URL at
 * all.
 */
#include "PelkURL.h"

#include "Models/Navigation/PathExpansion.h"
#include "Platform/FileNameCodec.h"
#include "Platform/PathNames.h"

#include <climits>

namespace Pelk::PelkURL {

namespace {

std::optional<QUrl> build(const QString &host, const QString &path, const QList<std::pair<QString, QString>> &query)
{
    QByteArray text = "pelk://" + host.toUtf8() + QUrl::toPercentEncoding(path, "/");
    for (qsizetype i = 0; i < query.size(); ++i) {
        text += i == 0 ? '?' : '&';
        text += encodeValue(query.at(i).first) + '=' + encodeValue(query.at(i).second);
    }
    // Strict: the text is already encoded and nothing in it may be read another way.
    const QUrl url = QUrl::fromEncoded(text, QUrl::StrictMode);
    if (!url.isValid())
        return std::nullopt;
    return url;
}

} // namespace

std::optional<QString> absolutePath(const QString &path)
{
    // A text this long stays too long whatever its tilde becomes: refused before it is copied.
    if (path.size() >= 2 * PATH_MAX)
        return std::nullopt;
    // The tilde must go first: "~/Music" does not start with a slash, but its expansion does.
    const QString expanded = PathExpansion::expandTilde(path);
    if (!expanded.startsWith(QLatin1Char('/')) || !PathNames::fitsSystemLimits(expanded))
        return std::nullopt;
    return expanded;
}

QString boundedQuery(const QString &query)
{
    if (query.size() <= maximumQueryLength)
        return query;
    qsizetype cut = maximumQueryLength;
    // If the character pair occupies units 4095 and 4096, the cut moves from 4096 back to 4095 and
    // drops the pair whole.
    if (query.at(cut).isLowSurrogate()) // never between the two halves of one character
        --cut;
    return query.left(cut);
}

QByteArray encodeValue(const QString &value)
{
    // "a&b=5%" becomes "a%26b%3D5%25", so no character of a value can end it or start another
    // item.
    return FileNameCodec::encode(value).toPercentEncoding("/");
}

std::optional<QUrl> open(const QString &path)
{
    const std::optional<QString> expanded = absolutePath(path);
    if (!expanded)
        return std::nullopt;
    return build(QStringLiteral("open"), QString(), {{QStringLiteral("path"), *expanded}});
}

std::optional<QUrl> test(const QString &action, const QList<std::pair<QString, QString>> &query)
{
    return build(QStringLiteral("test"), QLatin1Char('/') + action, query);
}

std::optional<QUrl> search(const QString &query, const std::optional<QString> &scope)
{
    QList<std::pair<QString, QString>> items{{QStringLiteral("q"), boundedQuery(query)}};
    if (scope && !scope->isEmpty()) {
        const std::optional<QString> folder = absolutePath(*scope);
        // A refused scope gives no URL rather than one without "in", which the receiver would run
        // over the active tab's folder.
        if (!folder)
            return std::nullopt;
        items.append({QStringLiteral("in"), *folder});
    }
    return build(QStringLiteral("search"), QString(), items);
}

} // namespace Pelk::PelkURL
