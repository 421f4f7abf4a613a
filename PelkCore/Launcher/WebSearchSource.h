#pragma once

#include <QString>
#include <QUrl>

#include <optional>

namespace Pelk {

// Recognises a web address or an explicit web search ("?" and words) in the launcher's text,
// and builds search addresses from an engine template with the placeholder "{q}". Only http
// and https addresses ever come out. No state; any thread.
namespace WebSearchSource {

// Used when the user has set no template: the query is appended to it.
inline constexpr char16_t defaultSearchEngine[] = u"https://duckduckgo.com/?q=";
// The user default holding the template (written by hand; nothing in the application sets it).
inline constexpr char16_t searchEngineKey[] = u"pelk.launcher.searchEngine";

struct Match
{
    enum class Kind { url, search };
    Kind kind = Kind::search;
    QUrl url;      // kind url
    QString query; // kind search

    static Match forURL(const QUrl &url) { return {Kind::url, url, {}}; }
    static Match forSearch(const QString &query) { return {Kind::search, {}, query}; }

    QString displayTitle() const; // "Open …", "Search the web for …"
    QString displayIcon() const;  // "safari", "magnifyingglass"

    friend bool operator==(const Match &, const Match &) = default;
};

std::optional<Match> match(const QString &text);

// The query percent-encoded in full (everything but letters, digits and "-._~", so "&", "=",
// "+" and "#" stay part of the query) and put in place of every "{q}" of the template, or
// appended when it has none. None unless the result is an http or https address with a host.
std::optional<QUrl> searchURL(const QString &query, const QString &engineTemplate);

// The template of the user default, else defaultSearchEngine.
QString searchEngineTemplate();

// What choosing the row opens: the address, or the search address under the template.
std::optional<QUrl> destination(const Match &match, const QString &engineTemplate);

} // namespace WebSearchSource

} // namespace Pelk
