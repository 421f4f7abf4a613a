/*
 * Reads a release from the feed's JSON and puts version texts in order. parse() and
 * compareVersions() both rely on numbers(), so a version that parse() lets through is one that can
 * be compared. Input that cannot be used gives an empty optional.
 */
#include "UpdateFeed.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QStringList>

namespace Pelk::UpdateFeed {

namespace {

std::optional<QList<quint64>> numbers(const QString &version)
{
    const QStringList parts = version.trimmed().split(QLatin1Char('.'));
    QList<quint64> values;
    for (const QString &part : parts) {
        bool ok = false;
        const quint64 value = part.toULongLong(&ok);
        // An empty part refuses "1..2" and an empty version, the digit test refuses a sign as in
        // "1.+2", and a number too large for 64 bits clears ok.
        if (!ok || part.isEmpty() || !part.front().isDigit())
            return std::nullopt;
        values << value;
    }
    return values;
}

} // namespace

std::optional<UpdateRelease> parse(const QByteArray &json)
{
    if (json.size() > maximumSize)
        return std::nullopt;
    const QJsonDocument document = QJsonDocument::fromJson(json);
    if (!document.isObject())
        return std::nullopt;
    const QJsonObject object = document.object();
    const QString version = object.value(QStringLiteral("version")).toString();
    if (!numbers(version))
        return std::nullopt;
    UpdateRelease release;
    release.version = version.trimmed();
    const QUrl page(object.value(QStringLiteral("url")).toString(), QUrl::StrictMode);
    // An unusable address costs only the page link; the release itself still counts.
    if (page.isValid() && page.scheme() == QStringLiteral("https") && !page.host().isEmpty())
        release.pageURL = page;
    release.notes = object.value(QStringLiteral("notes")).toString();
    return release;
}

std::optional<int> compareVersions(const QString &a, const QString &b)
{
    const auto left = numbers(a);
    const auto right = numbers(b);
    if (!left || !right)
        return std::nullopt;
    for (qsizetype i = 0; i < std::max(left->size(), right->size()); ++i) {
        // The shorter list is padded with zeros: "1.2" equals "1.2.0" but comes before "1.2.1".
        const quint64 x = left->value(i, 0);
        const quint64 y = right->value(i, 0);
        if (x != y)
            return x < y ? -1 : 1;
    }
    return 0;
}

} // namespace Pelk::UpdateFeed
