/*
 * Turns launcher text into a match, either an address or a search query, and later turns that
 * match into the address to open. match() only classifies; length limits and the engine template
 * come into play in destination(), which sends searches through searchURL(). When destination()
 * gives nothing, refusal() measures the same address text to pick the message.
 */
#include "WebSearchSource.h"

#include "Platform/GraphemeText.h"
#include "Platform/UserDefaults.h"

namespace Pelk::WebSearchSource {

namespace {

// QUrl stores the scheme in lower case, so comparing with lower-case names is enough.
bool isWebAddress(const QUrl &url)
{
    const QString scheme = url.scheme();
    return url.isValid() && (scheme == QLatin1String("http") || scheme == QLatin1String("https")) && !url.host().isEmpty();
}

// The address as the opener is handed it.
QString addressText(const QUrl &url)
{
    return url.toString(QUrl::FullyEncoded);
}

// The search address before it is checked.
QString searchAddress(const QString &query, const QString &engineTemplate)
{
    // Percent-encoding leaves only ASCII, so the Latin-1 conversion loses nothing. With the
    // default engine, "c++ tips" ends as "?q=c%2B%2B%20tips".
    const QString encoded = QString::fromLatin1(QUrl::toPercentEncoding(query));
    QString address = engineTemplate;
    if (address.contains(QLatin1String("{q}")))
        address.replace(QLatin1String("{q}"), encoded);
    else
        address += encoded;
    return address;
}

QString shown(const QString &text)
{
    // The cut falls at the end of a whole grapheme, so an accented letter or emoji is not split.
    // Without an end position the text is shown whole, with no ellipsis.
    const std::optional<qsizetype> end = GraphemeText::endOfFirst(text, shownLength);
    return end ? text.left(*end) + QChar(0x2026) : text;
}

QString trimBlanks(QStringView text)
{
    qsizetype start = 0;
    qsizetype end = text.size();
    while (start < end && (text[start] == QLatin1Char(' ') || text[start] == QLatin1Char('\t')))
        ++start;
    while (end > start && (text[end - 1] == QLatin1Char(' ') || text[end - 1] == QLatin1Char('\t')))
        --end;
    return text.mid(start, end - start).toString();
}

bool looksLikeBareHostname(const QString &text)
{
    if (text.contains(QLatin1Char(' ')) || text.contains(QLatin1Char('\t')))
        return false;
    if (text.startsWith(QLatin1Char('/')) || text.startsWith(QLatin1Char('.')) || !text.contains(QLatin1Char('.')))
        return false;
    static const QString arithmetic = QStringLiteral("0123456789.+-*/^()% ");
    static const QString allowed = QStringLiteral("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789.-/_~?#&=:%+@");
    bool onlyArithmetic = true;
    for (QChar c : text) {
        if (!allowed.contains(c))
            return false;
        if (!arithmetic.contains(c))
            onlyArithmetic = false;
    }
    return !onlyArithmetic;
}

} // namespace

QString Match::displayTitle() const
{
    if (kind == Kind::url)
        return QStringLiteral("Open ") + shown(addressText(url));
    return QStringLiteral("Search the web for ") + shown(query);
}

QString Match::displayIcon() const
{
    return kind == Kind::url ? QStringLiteral("safari") : QStringLiteral("magnifyingglass");
}

std::optional<Match> match(const QString &text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    // Tested before the address forms, so "? example.com" searches for those words instead of
    // opening the site. A lone "?" gives no match.
    if (trimmed.startsWith(QLatin1Char('?'))) {
        const QString query = trimBlanks(QStringView(trimmed).mid(1));
        if (query.isEmpty())
            return std::nullopt;
        return Match::forSearch(query);
    }
    if (trimmed.startsWith(QLatin1String("http://")) || trimmed.startsWith(QLatin1String("https://"))) {
        // Strict mode makes QUrl reject malformed input instead of repairing it, so the address
        // opened is the one typed.
        const QUrl url(trimmed, QUrl::StrictMode);
        if (isWebAddress(url))
            return Match::forURL(url);
    }
    if (looksLikeBareHostname(trimmed)) {
        const QUrl url(QStringLiteral("https://") + trimmed, QUrl::StrictMode);
        if (isWebAddress(url))
            return Match::forURL(url);
    }
    return std::nullopt;
}

std::optional<QUrl> searchURL(const QString &query, const QString &engineTemplate)
{
    const QString address = searchAddress(query, engineTemplate);
    // Checked before parsing to spare QUrl an oversized text, and again below because full
    // encoding can lengthen it, for instance when the template holds non-ASCII letters.
    if (address.size() > maximumAddressLength)
        return std::nullopt;
    const QUrl url(address, QUrl::StrictMode);
    if (!isWebAddress(url) || addressText(url).size() > maximumAddressLength)
        return std::nullopt;
    return url;
}

QString searchEngineTemplate()
{
    // Trimming makes a stored value of blanks count as unset.
    const QString stored = UserDefaults::standard().stringValue(QString::fromUtf16(searchEngineKey)).trimmed();
    return stored.isEmpty() ? QString::fromUtf16(defaultSearchEngine) : stored;
}

std::optional<QUrl> destination(const Match &match, const QString &engineTemplate)
{
    if (match.kind == Match::Kind::url) {
        // match() sets no length limit and a Match can be built directly, so the address is tested
        // again here.
        if (!isWebAddress(match.url) || addressText(match.url).size() > maximumAddressLength)
            return std::nullopt;
        return match.url;
    }
    return searchURL(match.query, engineTemplate);
}

// Call it only after destination() returned none: it looks at length alone and would call even a
// good address "Not a web address".
QString refusal(const Match &match, const QString &engineTemplate)
{
    const qsizetype length = match.kind == Match::Kind::url ? addressText(match.url).size()
                                                             : searchAddress(match.query, engineTemplate).size();
    return length > maximumAddressLength ? QStringLiteral("Too long to open") : QStringLiteral("Not a web address");
}

} // namespace Pelk::WebSearchSource
