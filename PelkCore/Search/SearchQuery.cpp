/*
 * Turns a search into its saved JSON form and back, refusing malformed input on the way in.
 * Writing goes from toJson through scopeToJson and filterToJson, which store each variant's case
 * under "tag"; reading goes from fromJson through scopeFromJson and filterFromJson, which choose
 * the case by that tag. Small strict readers check the type of a value before converting it, and
 * their failures all leave through reject as a SearchQueryError. The two directions share keys and
 * tags by spelling alone, so a change to one side must be made to the other too.
 */
#include "SearchQuery.h"

#include "Platform/JsonFile.h"

#include <QJsonArray>

namespace Pelk {

namespace {

// --- Strict readers -------------------------------------------------------------------------

[[noreturn]] void reject(const QString &detail)
{
    // Being noreturn, this lets scopeFromJson and filterFromJson end on a call to it without
    // returning a value.
    throw SearchQueryError(detail);
}

// Present and not null: the value; otherwise nothing.
std::optional<QJsonValue> present(const QJsonObject &object, const QString &key)
{
    // The end test has to come first, since the end iterator must not be dereferenced.
    const auto it = object.constFind(key);
    if (it == object.constEnd() || it->isNull())
        return std::nullopt;
    return *it;
}

// A stored null counts as missing, because present drops it: for the key "sort", {"sort": null}
// fails with the same message as an empty object.
QJsonValue required(const QJsonObject &object, const QString &key)
{
    std::optional<QJsonValue> value = present(object, key);
    if (!value)
        reject(QStringLiteral("\"%1\" is missing").arg(key));
    return *value;
}

QString requiredString(const QJsonObject &object, const QString &key)
{
    const QJsonValue value = required(object, key);
    // The type is tested first because toString gives an empty string for other types, which would
    // let a number pass as empty text.
    if (!value.isString())
        reject(QStringLiteral("\"%1\" is not a string").arg(key));
    return value.toString();
}

// Absent or null gives nothing, but a value of the wrong type still throws: only leaving the key
// out is optional.
std::optional<QString> optionalString(const QJsonObject &object, const QString &key)
{
    const std::optional<QJsonValue> value = present(object, key);
    if (!value)
        return std::nullopt;
    if (!value->isString())
        reject(QStringLiteral("\"%1\" is not a string").arg(key));
    return value->toString();
}

// what goes into the message as it stands, so a caller naming a key adds the quotes itself.
QJsonObject requiredObject(const QJsonValue &value, const QString &what)
{
    if (!value.isObject())
        reject(QStringLiteral("%1 is not an object").arg(what));
    return value.toObject();
}

// A whole number that fits in 64 bits: an integer, or a number without a fraction.
std::optional<qint64> optionalInt64(const QJsonObject &object, const QString &key)
{
    const std::optional<QJsonValue> value = present(object, key);
    if (!value)
        return std::nullopt;
    if (!value->isDouble())
        reject(QStringLiteral("\"%1\" is not a number").arg(key));
    // toInteger gives its default for a fraction or a value beyond 64 bits; two different
    // defaults tell that apart from a stored value equal to one of them.
    const qint64 a = value->toInteger(0);
    // For 1.5 the two calls give 0 and 1, so it is rejected; a stored 0 gives 0 twice and a stored
    // 1 gives 1 twice, so both are accepted.
    const qint64 b = value->toInteger(1);
    if (a != b)
        reject(QStringLiteral("\"%1\" is not a 64-bit integer").arg(key));
    return a;
}

// Unlike a size, a date may have a fraction, and it is negative before 2001. The number is passed
// on without rounding.
std::optional<SearchDate> optionalDate(const QJsonObject &object, const QString &key)
{
    const std::optional<QJsonValue> value = present(object, key);
    if (!value)
        return std::nullopt;
    if (!value->isDouble())
        reject(QStringLiteral("\"%1\" is not a number").arg(key));
    return value->toDouble();
}

QUrl urlFrom(const QJsonValue &value, const QString &key)
{
    if (!value.isString())
        reject(QStringLiteral("\"%1\" is not a string").arg(key));
    const QString text = value.toString();
    // StrictMode reports malformed text as invalid, where the default tolerant mode would try to
    // repair it, such as a stray percent sign.
    const QUrl url(text, QUrl::StrictMode);
    if (text.isEmpty() || !url.isValid())
        reject(QStringLiteral("\"%1\" is not a URL").arg(key));
    return url;
}

// Percent-encodes spaces and non-ASCII characters, so "My Docs" in a path is stored as "My%20Docs"
// and passes the strict parse in urlFrom.
QString urlText(const QUrl &url)
{
    return QString::fromUtf8(url.toEncoded(QUrl::FullyEncoded));
}

// --- Scope ------------------------------------------------------------------------------------

QJsonObject scopeToJson(const SearchScope &scope)
{
    QJsonObject object;
    // The last branch stands for Everywhere without testing for it, so a further alternative in
    // SearchScope needs its own branch here or it would be saved as "everywhere".
    if (const auto *folder = std::get_if<SearchScope::CurrentFolder>(&scope.value())) {
        object.insert(QStringLiteral("tag"), QStringLiteral("currentFolder"));
        object.insert(QStringLiteral("url"), urlText(folder->url));
    } else if (const auto *folders = std::get_if<SearchScope::Folders>(&scope.value())) {
        QJsonArray urls;
        for (const QUrl &url : folders->urls)
            urls.push_back(urlText(url));
        object.insert(QStringLiteral("tag"), QStringLiteral("folders"));
        object.insert(QStringLiteral("urls"), urls);
    } else {
        object.insert(QStringLiteral("tag"), QStringLiteral("everywhere"));
    }
    return object;
}

SearchScope scopeFromJson(const QJsonValue &value)
{
    const QJsonObject object = requiredObject(value, QStringLiteral("\"scope\""));
    const QString tag = requiredString(object, QStringLiteral("tag"));
    // Only the keys belonging to the tag are read: a "urls" list beside "everywhere" is ignored.
    if (tag == QLatin1String("currentFolder"))
        return SearchScope::currentFolder(urlFrom(required(object, QStringLiteral("url")), QStringLiteral("url")));
    if (tag == QLatin1String("folders")) {
        const QJsonValue list = required(object, QStringLiteral("urls"));
        if (!list.isArray())
            reject(QStringLiteral("\"urls\" is not an array"));
        QList<QUrl> urls;
        // One bad entry rejects the whole query, so a folder is not silently dropped from the
        // search. An empty list is accepted.
        for (const QJsonValue &item : list.toArray())
            urls.push_back(urlFrom(item, QStringLiteral("urls")));
        return SearchScope::folders(urls);
    }
    if (tag == QLatin1String("everywhere"))
        return SearchScope::everywhere();
    reject(QStringLiteral("unknown scope \"%1\"").arg(tag));
}

// --- Filters ----------------------------------------------------------------------------------

void insertOptional(QJsonObject &object, const QString &key, const std::optional<qint64> &value)
{
    // An absent bound writes no key, which keeps it distinct from a bound of 0: min 0 without a
    // max becomes {"tag": "sizeBytes", "sizeMin": 0}.
    if (value)
        object.insert(key, *value);
}

// A separate overload for dates, so that sizes stay integers: as doubles they would lose exactness
// beyond 2^53.
void insertOptional(QJsonObject &object, const QString &key, const std::optional<double> &value)
{
    if (value)
        object.insert(key, *value);
}

QJsonObject filterToJson(const SearchFilter &filter)
{
    QJsonObject object;
    const auto tagged = [&object](const char *tag) { object.insert(QStringLiteral("tag"), QString::fromLatin1(tag)); };
    // The branches cover each alternative of SearchFilter::Value. A new one without a branch would
    // leave the object empty, and filterFromJson would reject it for its missing "tag".
    if (const auto *kind = filter.as<SearchFilter::Kind>()) {
        tagged("kind");
        object.insert(QStringLiteral("kind"), FileKinds::rawValue(kind->kind));
    } else if (const auto *size = filter.as<SearchFilter::SizeBytes>()) {
        tagged("sizeBytes");
        insertOptional(object, QStringLiteral("sizeMin"), size->min);
        insertOptional(object, QStringLiteral("sizeMax"), size->max);
    } else if (const auto *date = filter.as<SearchFilter::ModifiedDate>()) {
        tagged("modifiedDate");
        insertOptional(object, QStringLiteral("dateAfter"), date->after);
        insertOptional(object, QStringLiteral("dateBefore"), date->before);
    } else if (const auto *tag = filter.as<SearchFilter::Tag>()) {
        tagged("tag");
        // "tag" already holds the case name, so the value needs another key: a tag named work
        // becomes {"tag": "tag", "tagValue": "work"}.
        object.insert(QStringLiteral("tagValue"), tag->name);
    } else if (const auto *content = filter.as<SearchFilter::ContentMatch>()) {
        tagged("contentMatch");
        object.insert(QStringLiteral("contentNeedle"), content->needle);
    } else if (const auto *name = filter.as<SearchFilter::NameMatch>()) {
        tagged("nameMatch");
        object.insert(QStringLiteral("namePattern"), name->pattern);
        object.insert(QStringLiteral("nameIsRegex"), name->isRegex);
    } else if (const auto *raw = filter.as<SearchFilter::KindRaw>()) {
        tagged("kindRaw");
        object.insert(QStringLiteral("kindRaw"), raw->utiOrExt);
    }
    return object;
}

SearchFilter filterFromJson(const QJsonValue &value)
{
    const QJsonObject object = requiredObject(value, QStringLiteral("a filter"));
    const QString tag = requiredString(object, QStringLiteral("tag"));
    if (tag == QLatin1String("kind")) {
        const QString raw = requiredString(object, QStringLiteral("kind"));
        const std::optional<FileKind> kind = FileKinds::fromRawValue(raw);
        // An unknown kind throws instead of falling back to FileKind::other, which would change
        // what the saved search finds.
        if (!kind)
            reject(QStringLiteral("unknown kind \"%1\"").arg(raw));
        return SearchFilter::kind(*kind);
    }
    // Either bound may be left out, and so may both.
    if (tag == QLatin1String("sizeBytes"))
        return SearchFilter::sizeBytes(optionalInt64(object, QStringLiteral("sizeMin")),
                                       optionalInt64(object, QStringLiteral("sizeMax")));
    if (tag == QLatin1String("modifiedDate"))
        return SearchFilter::modifiedDate(optionalDate(object, QStringLiteral("dateAfter")),
                                          optionalDate(object, QStringLiteral("dateBefore")));
    if (tag == QLatin1String("tag"))
        return SearchFilter::tag(requiredString(object, QStringLiteral("tagValue")));
    if (tag == QLatin1String("contentMatch"))
        return SearchFilter::contentMatch(requiredString(object, QStringLiteral("contentNeedle")));
    if (tag == QLatin1String("nameMatch")) {
        const QString pattern = requiredString(object, QStringLiteral("namePattern"));
        const QJsonValue isRegex = required(object, QStringLiteral("nameIsRegex"));
        // toBool gives false for anything but a boolean, so without this test a stored 1 would
        // quietly turn a regex into a plain pattern.
        if (!isRegex.isBool())
            reject(QStringLiteral("\"nameIsRegex\" is not a boolean"));
        return SearchFilter::nameMatch(pattern, isRegex.toBool());
    }
    if (tag == QLatin1String("kindRaw"))
        return SearchFilter::kindRaw(requiredString(object, QStringLiteral("kindRaw")));
    reject(QStringLiteral("unknown filter \"%1\"").arg(tag));
}

} // namespace

// Midnight UTC on 2 January 2001 is 86400.
SearchDate searchDate(const QDateTime &when)
{
    return JsonFile::toReferenceSeconds(when);
}

QDateTime toDateTime(SearchDate date)
{
    return JsonFile::fromReferenceSeconds(date);
}

QString SearchSorts::rawValue(SearchSort sort)
{
    // Without a default label a compiler can warn about an unhandled new sort. size leaves the
    // switch for the final return, so every path gives a value.
    switch (sort) {
    case SearchSort::relevance:
        return QStringLiteral("relevance");
    case SearchSort::name:
        return QStringLiteral("name");
    case SearchSort::modifiedDate:
        return QStringLiteral("modifiedDate");
    case SearchSort::size:
        break;
    }
    return QStringLiteral("size");
}

std::optional<SearchSort> SearchSorts::fromRawValue(QStringView raw)
{
    // Comparing with rawValue keeps the spellings in one place. A new sort must join this list
    // too, or toJson would write a name that fromJson rejects.
    for (SearchSort sort : {SearchSort::relevance, SearchSort::name, SearchSort::modifiedDate, SearchSort::size}) {
        if (raw == rawValue(sort))
            return sort;
    }
    return std::nullopt;
}

QJsonObject SearchQuery::toJson() const
{
    QJsonObject object;
    // Tests presence, not emptiness: an empty text is written as "" and reads back as present, so
    // the query still compares equal.
    if (text)
        object.insert(QStringLiteral("text"), *text);
    object.insert(QStringLiteral("scope"), scopeToJson(scope));
    QJsonArray list;
    for (const SearchFilter &filter : filters)
        list.push_back(filterToJson(filter));
    // Written even when there are no filters, because fromJson requires the key.
    object.insert(QStringLiteral("filters"), list);
    object.insert(QStringLiteral("sort"), SearchSorts::rawValue(sort));
    return object;
}

SearchQuery SearchQuery::fromJson(const QJsonValue &value)
{
    const QJsonObject object = requiredObject(value, QStringLiteral("the query"));
    // Filled locally, so a throw partway leaves the caller no half-read query.
    SearchQuery query;
    query.text = optionalString(object, QStringLiteral("text"));
    query.scope = scopeFromJson(required(object, QStringLiteral("scope")));
    const QJsonValue list = required(object, QStringLiteral("filters"));
    if (!list.isArray())
        reject(QStringLiteral("\"filters\" is not an array"));
    // Filter order is kept; it matters because a walk's hit carries the query's first filter.
    for (const QJsonValue &item : list.toArray())
        query.filters.push_back(filterFromJson(item));
    const QString sort = requiredString(object, QStringLiteral("sort"));
    const std::optional<SearchSort> parsed = SearchSorts::fromRawValue(sort);
    if (!parsed)
        reject(QStringLiteral("unknown sort \"%1\"").arg(sort));
    query.sort = *parsed;
    return query;
}

} // namespace Pelk
