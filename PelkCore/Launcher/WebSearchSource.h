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

    // "Open …", "Search the web for …", the address or query cut to shownLength characters
    // (and "…") before anything lays it out.
    QString displayTitle() const;
    QString displayIcon() const;  // "safari", "magnifyingglass"

    friend bool operator==(const Match &, const Match &) = default;
};

std::optional<Match> match(const QString &text);

// The longest address the desktop's opener can be handed: one program argument
// (MAX_ARG_STRLEN, 128 KiB with its terminating NUL). A longer one could never reach a browser.
inline constexpr qsizetype maximumAddressLength = 128 * 1024 - 1;
// The characters of an address or query a row's title shows.
inline constexpr qsizetype shownLength = 200;

// The query percent-encoded in full (everything but letters, digits and "-._~", so "&", "=",
// "+" and "#" stay part of the query) and put in place of every "{q}" of the template, or
// appended when it has none. None unless the result is an http or https address with a host,
// no longer than maximumAddressLength.
std::optional<QUrl> searchURL(const QString &query, const QString &engineTemplate);

// The template of the user default, else defaultSearchEngine.
QString searchEngineTemplate();

// What choosing the row opens: the address, or the search address under the template; none
// when there is none to open (then refusal() says why).
std::optional<QUrl> destination(const Match &match, const QString &engineTemplate);
// Why destination() gives nothing, as a row says it: "Too long to open" for an address past
// maximumAddressLength, "Not a web address" otherwise.
QString refusal(const Match &match, const QString &engineTemplate);

} // namespace WebSearchSource

} // namespace Pelk
