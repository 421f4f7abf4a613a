/*
 * Holds a list of dated folder URLs in memory and mirrors it to one JSON file. The constructor
 * loads the file; after that, lookups use memory alone, and each change edits m_items first and
 * then passes the whole list to the writer through persist. URLs are brought to folder form both
 * when stored and when looked up, so plain equality is enough to find a folder.
 */
#include "RepoListStore.h"

#include "RepoFolderURL.h"

#include "Platform/Logging.h"

#include <QJsonObject>
#include <QRegularExpression>

#include <algorithm>

namespace Pelk {

namespace {

QString isoText(const QDateTime &date)
{
    return date.toUTC().toString(Qt::ISODate);
}

// An ISO 8601 date with its zone ("Z" or an offset); a date without one names no instant.
std::optional<QDateTime> parseDate(const QJsonValue &value)
{
    // Qt would read a date without a zone as local time, so the text is checked before parsing.
    // Both "+01:00" and "+0100" pass.
    static const QRegularExpression zoned(QStringLiteral("(Z|[+-]\\d\\d:?\\d\\d)$"));
    if (!value.isString() || !zoned.match(value.toString()).hasMatch())
        return std::nullopt;
    const QDateTime date = QDateTime::fromString(value.toString(), Qt::ISODate);
    if (!date.isValid())
        return std::nullopt;
    return date.toUTC();
}

QDateTime wholeSeconds(const QDateTime &date)
{
    // The file keeps no fractions, so 10:20:30.750 is stored as 10:20:30 in memory too, and the
    // entry stays equal to itself after a reload.
    const QDateTime utc = date.toUTC();
    return QDateTime::fromSecsSinceEpoch(utc.toSecsSinceEpoch(), Qt::UTC);
}

} // namespace

RepoListFile::RepoListFile(const QString &path, QLatin1StringView dateKey)
    : m_dateKey(dateKey)
    , m_writer(path, lcSettings)
{
    const std::optional<QJsonDocument> document = m_writer.load();
    if (!document)
        return;
    std::optional<QList<Item>> items = decode(*document, m_dateKey);
    if (!items) {
        qCWarning(lcSettings) << "cannot read the repository list" << path << "- it is kept aside before the next change";
        // The text was valid JSON and only its content is wrong, which the writer can't tell by
        // itself; without this call the next save would not know to set the file aside.
        m_writer.markUnusable();
        return;
    }
    m_items = std::move(*items);
}

std::optional<QList<RepoListFile::Item>> RepoListFile::decode(const QJsonDocument &document, QLatin1StringView dateKey)
{
    if (!document.isArray())
        return std::nullopt;
    QList<Item> items;
    const QJsonArray array = document.array();
    for (const QJsonValue &value : array) {
        // A value that is no object converts to an empty one, so the lookups below are harmless
        // and the single test after them covers each case.
        const QJsonObject object = value.toObject();
        const QJsonValue text = object.value(QLatin1String("url"));
        const QUrl url(text.toString(), QUrl::StrictMode);
        const std::optional<QDateTime> date = parseDate(object.value(dateKey));
        if (!value.isObject() || !text.isString() || !url.isValid() || url.isRelative() || !date)
            return std::nullopt;
        const QUrl folder = RepoFolderURL::of(url);
        const bool seen = std::any_of(items.cbegin(), items.cend(), [&folder](const Item &item) { return item.url == folder; });
        if (!seen)
            items.append({folder, *date});
    }
    return items;
}

QJsonArray RepoListFile::encode(const QList<Item> &items, QLatin1StringView dateKey)
{
    QJsonArray array;
    for (const Item &item : items)
        array.append(QJsonObject{{QLatin1String("url"), RepoFolderURL::text(item.url)}, {dateKey, isoText(item.date)}});
    return array;
}

QList<QUrl> RepoListFile::urls() const
{
    QList<QUrl> urls;
    urls.reserve(m_items.size());
    for (const Item &item : m_items)
        urls.append(item.url);
    return urls;
}

bool RepoListFile::contains(const QUrl &url) const
{
    const QUrl folder = RepoFolderURL::of(url);
    return std::any_of(m_items.cbegin(), m_items.cend(), [&folder](const Item &item) { return item.url == folder; });
}

bool RepoListFile::add(const QUrl &url, const QDateTime &date)
{
    // A folder already listed keeps its place and its earlier date.
    if (contains(url))
        return false;
    m_items.append({RepoFolderURL::of(url), wholeSeconds(date)});
    persist();
    return true;
}

void RepoListFile::remove(const QUrl &url)
{
    const QUrl folder = RepoFolderURL::of(url);
    m_items.removeIf([&folder](const Item &item) { return item.url == folder; });
    persist();
}

void RepoListFile::removeAll()
{
    m_items.clear();
    persist();
}

void RepoListFile::persist()
{
    // The writer gets an encoded copy, so later changes to m_items do not reach a save that is
    // still waiting.
    m_writer.saveLater(encode(m_items, m_dateKey));
}

} // namespace Pelk
