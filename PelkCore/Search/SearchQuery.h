#pragma once

#include "FileKind.h"

#include "Platform/PelkError.h"

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QMetaType>
#include <QString>
#include <QUrl>

#include <optional>
#include <variant>

namespace Pelk {

// A moment as seconds since 2001-01-01 00:00:00 UTC, kept exactly as it was stored so that a
// saved search reads back and writes again unchanged.
using SearchDate = double;
SearchDate searchDate(const QDateTime &when);
QDateTime toDateTime(SearchDate date);

// Where a search looks: one folder and all below it, several folders, or everywhere (the
// whole computer for an index; the home folder for a walk).
class SearchScope
{
public:
    struct CurrentFolder
    {
        QUrl url;
        friend bool operator==(const CurrentFolder &, const CurrentFolder &) = default;
    };
    struct Folders
    {
        QList<QUrl> urls;
        friend bool operator==(const Folders &, const Folders &) = default;
    };
    struct Everywhere
    {
        friend bool operator==(const Everywhere &, const Everywhere &) = default;
    };
    using Value = std::variant<CurrentFolder, Folders, Everywhere>;

    SearchScope() : m_value(Everywhere{}) {}
    static SearchScope currentFolder(const QUrl &url) { return SearchScope(CurrentFolder{url}); }
    static SearchScope folders(const QList<QUrl> &urls) { return SearchScope(Folders{urls}); }
    static SearchScope everywhere() { return SearchScope(Everywhere{}); }

    const Value &value() const { return m_value; }
    friend bool operator==(const SearchScope &, const SearchScope &) = default;

private:
    explicit SearchScope(Value value) : m_value(std::move(value)) {}
    Value m_value;
};

// One further condition of a query; every filter of a query must hold.
class SearchFilter
{
public:
    struct Kind
    {
        FileKind kind = FileKind::other;
        friend bool operator==(const Kind &, const Kind &) = default;
    };
    struct SizeBytes // both bounds inclusive
    {
        std::optional<qint64> min;
        std::optional<qint64> max;
        friend bool operator==(const SizeBytes &, const SizeBytes &) = default;
    };
    struct ModifiedDate // both bounds inclusive
    {
        std::optional<SearchDate> after;
        std::optional<SearchDate> before;
        friend bool operator==(const ModifiedDate &, const ModifiedDate &) = default;
    };
    struct Tag
    {
        QString name;
        friend bool operator==(const Tag &, const Tag &) = default;
    };
    struct ContentMatch
    {
        QString needle;
        friend bool operator==(const ContentMatch &, const ContentMatch &) = default;
    };
    struct NameMatch
    {
        QString pattern;
        bool isRegex = false;
        friend bool operator==(const NameMatch &, const NameMatch &) = default;
    };
    struct KindRaw // a type identifier when it holds a ".", else an extension
    {
        QString utiOrExt;
        friend bool operator==(const KindRaw &, const KindRaw &) = default;
    };
    using Value = std::variant<Kind, SizeBytes, ModifiedDate, Tag, ContentMatch, NameMatch, KindRaw>;

    SearchFilter() = default; // a kind filter for `other`, until assigned

    static SearchFilter kind(FileKind kind) { return SearchFilter(Kind{kind}); }
    static SearchFilter sizeBytes(std::optional<qint64> min, std::optional<qint64> max)
    {
        return SearchFilter(SizeBytes{min, max});
    }
    static SearchFilter modifiedDate(std::optional<SearchDate> after, std::optional<SearchDate> before)
    {
        return SearchFilter(ModifiedDate{after, before});
    }
    static SearchFilter tag(const QString &name) { return SearchFilter(Tag{name}); }
    static SearchFilter contentMatch(const QString &needle) { return SearchFilter(ContentMatch{needle}); }
    static SearchFilter nameMatch(const QString &pattern, bool isRegex) { return SearchFilter(NameMatch{pattern, isRegex}); }
    static SearchFilter kindRaw(const QString &utiOrExt) { return SearchFilter(KindRaw{utiOrExt}); }

    const Value &value() const { return m_value; }
    template<typename T>
    const T *as() const
    {
        return std::get_if<T>(&m_value);
    }
    friend bool operator==(const SearchFilter &, const SearchFilter &) = default;

private:
    explicit SearchFilter(Value value) : m_value(std::move(value)) {}
    Value m_value;
};

// The order of a finished result list. Raw values are the case names.
enum class SearchSort { relevance, name, modifiedDate, size };

namespace SearchSorts {
QString rawValue(SearchSort sort);
std::optional<SearchSort> fromRawValue(QStringView raw); // exact, case-sensitive
} // namespace SearchSorts

// One search: free text (absent or empty: no text condition), where, further conditions and
// the order of a finished list. Its JSON form is the one every saved search is kept in.
struct SearchQuery
{
    std::optional<QString> text;
    SearchScope scope;
    QList<SearchFilter> filters;
    SearchSort sort = SearchSort::relevance;

    bool hasText() const { return text && !text->isEmpty(); }

    // The JSON object: "text" (left out when absent), "scope", "filters", "sort"; URLs as
    // absolute URL strings, dates as seconds since 2001.
    QJsonObject toJson() const;
    // Strict: a missing required key, a null where a value is required, a value of the wrong
    // type, an unknown case name or an unusable URL throws SearchQueryError; keys a level does
    // not know are ignored.
    static SearchQuery fromJson(const QJsonValue &value);

    friend bool operator==(const SearchQuery &, const SearchQuery &) = default;
};

// A search's saved form could not be read.
class SearchQueryError : public PelkError
{
public:
    // detail: where and why, for logs and tests; the message stays the fixed sentence.
    explicit SearchQueryError(QString detail)
        : PelkError(QStringLiteral("The saved search could not be read.")), m_detail(std::move(detail))
    {
    }
    const QString &detail() const { return m_detail; }

private:
    QString m_detail;
};

// One hit. Two results are equal, and hash alike, when their URLs are, whatever their scores.
struct SearchResult
{
    QUrl url;
    double score = 0;
    std::optional<SearchFilter> matchedFilter; // the query's first filter, for a walk's hit

    friend bool operator==(const SearchResult &a, const SearchResult &b) { return a.url == b.url; }
};

inline size_t qHash(const SearchResult &result, size_t seed = 0)
{
    return qHash(result.url, seed);
}

} // namespace Pelk

Q_DECLARE_METATYPE(Pelk::SearchQuery)
Q_DECLARE_METATYPE(Pelk::SearchFilter)
