#include "WebDAVMultistatusParser.h"

#include "WebDAVError.h"

#include "Remotes/RemoteListingLimitError.h"
#include "Remotes/RemoteText.h"
#include "Remotes/XMLEventStream.h"

#include <QVarLengthArray>

#include <deque>
#include <limits>

namespace Pelk {

namespace WebDAVMultistatusParser {

namespace {

// The elements the parse acts on; any other is Other.
enum class Element : quint8 {
    Other,
    Response,
    Href,
    Collection,
    ResourceType,
    ContentLength,
    LastModified,
    ContentType,
    ETag,
};

// Known by the local name alone: "D:href", "d:HREF" and "href" are all Href; "a:b:href" is
// "b:href", which is none.
Element elementOf(QStringView qualified)
{
    const qsizetype colon = qualified.indexOf(QLatin1Char(':'));
    const QStringView local = colon < 0 ? qualified : qualified.sliced(colon + 1);
    static const std::pair<QLatin1String, Element> known[] = {
        {QLatin1String("response"), Element::Response},
        {QLatin1String("href"), Element::Href},
        {QLatin1String("collection"), Element::Collection},
        {QLatin1String("resourcetype"), Element::ResourceType},
        {QLatin1String("getcontentlength"), Element::ContentLength},
        {QLatin1String("getlastmodified"), Element::LastModified},
        {QLatin1String("getcontenttype"), Element::ContentType},
        {QLatin1String("getetag"), Element::ETag},
    };
    for (const auto &[name, element] : known) {
        if (local.size() == name.size() && local.compare(name, Qt::CaseInsensitive) == 0)
            return element;
    }
    return Element::Other;
}

bool holdsText(Element element)
{
    return element == Element::Href || element == Element::ContentLength || element == Element::LastModified
        || element == Element::ContentType || element == Element::ETag;
}

} // namespace

// The state of one parse: the responses so far, the one being read, the stack of open elements
// (outermost first) and the character data of an element read for its text since the last
// element boundary. A response is held as its texts until the document is whole, which costs a
// fraction of a URL each: an answer that never ends is refused while it costs little.
class MultistatusReader
{
public:
    struct Response
    {
        std::optional<QString> href;
        std::optional<qint64> size;
        std::optional<QDateTime> modified;
        std::optional<QString> contentType;
        std::optional<QString> etag;
        bool isCollection = false;
    };

    // Each with an href. In blocks, never moved whole: a growing list would hold its old and
    // its new copy at once.
    std::deque<Response> responses;

    // The namespaces the document's element declares: the only ones its own name can be in.
    void declared(const QList<std::pair<QString, QString>> &namespaces)
    {
        if (m_root.isNull())
            m_rootNamespaces = namespaces;
    }

    // Whether the document is a Multi-Status: its element "multistatus" in the namespace "DAV:".
    bool isMultistatus() const
    {
        const qsizetype colon = m_root.indexOf(QLatin1Char(':'));
        const QString prefix = colon < 0 ? QString() : m_root.left(colon);
        const QStringView local = colon < 0 ? QStringView(m_root) : QStringView(m_root).sliced(colon + 1);
        QString space;
        for (const auto &[declared, name] : m_rootNamespaces) {
            if (declared == prefix)
                space = name;
        }
        return local == u"multistatus" && space == QLatin1String("DAV:");
    }
    const QString &root() const { return m_root; }

    void start(QStringView qualified)
    {
        if (m_root.isNull())
            m_root = qualified.isEmpty() ? QStringLiteral("?") : qualified.toString();
        const Element element = elementOf(qualified);
        m_path.append(element);
        m_text.resize(0);
        if (element == Element::Response) {
            ++m_responses;
            m_current = Response();
        } else if (element == Element::ResourceType) {
            ++m_resourceTypes;
        } else if (element == Element::Collection && m_resourceTypes > 0) {
            m_current.isCollection = true;
        }
    }

    void characters(QStringView text)
    {
        if (!m_path.isEmpty() && holdsText(m_path.last()))
            m_text += text;
    }

    void end(QStringView)
    {
        // The reader has checked that the end tag matches its start.
        const Element element = m_path.isEmpty() ? Element::Other : m_path.last();
        const QStringView value = QStringView(m_text).trimmed();
        switch (element) {
        case Element::Href:
            if (m_responses > 0 && !m_current.href)
                m_current.href = value.toString();
            break;
        case Element::ContentLength:
            if (const std::optional<qint64> size = RemoteText::decimal(value))
                m_current.size = size;
            break;
        case Element::LastModified:
            m_current.modified = parseDate(value.toString());
            break;
        case Element::ContentType:
            if (!value.isEmpty())
                m_current.contentType = value.toString();
            break;
        case Element::ETag:
            if (!value.isEmpty())
                m_current.etag = RemoteText::withoutQuotes(value);
            break;
        case Element::Response:
            --m_responses;
            if (m_current.href)
                responses.push_back(std::move(m_current));
            m_current = Response();
            break;
        case Element::ResourceType:
            --m_resourceTypes;
            break;
        default:
            break;
        }
        if (!m_path.isEmpty())
            m_path.removeLast();
        m_text.resize(0);
    }

private:
    QString m_root; // the document's element, as written
    QList<std::pair<QString, QString>> m_rootNamespaces;
    Response m_current;
    QVarLengthArray<Element, 32> m_path;
    qsizetype m_responses = 0;     // open response elements
    qsizetype m_resourceTypes = 0; // open resourcetype elements
    QString m_text;
};

class MultistatusStream : public XMLEventStream<MultistatusReader>
{
public:
    using XMLEventStream::XMLEventStream;
};

Reader::Reader(QStringList secrets, qsizetype maxEntries)
    : m_state(std::make_unique<MultistatusReader>())
    , m_stream(std::make_unique<MultistatusStream>(*m_state))
    , m_maxEntries(maxEntries)
    , m_secrets(std::move(secrets))
{
}

Reader::~Reader() = default;

void Reader::feed(QByteArrayView piece)
{
    if (!m_stream->feed(piece))
        throw WebDAVError::xmlParseFailed(QStringLiteral("the answer holds a text without end"));
    // The folder itself is one of the responses (counted off this side: a bound of "none"
    // is the largest size there is).
    if (qsizetype(m_state->responses.size()) - 1 > m_maxEntries)
        throw RemoteListingLimitError();
}

QList<WebDAVEntry> Reader::finish(const QUrl &origin)
{
    if (!m_stream->finish())
        throw WebDAVError::xmlParseFailed(m_stream->errorString());
    // A portal's page, a feed, any document but a Multi-Status lists nothing: it is no empty folder.
    if (!m_state->isMultistatus())
        throw WebDAVError::notAListing(ServerWords(m_state->root(), m_secrets));
    QList<WebDAVEntry> entries;
    entries.reserve(m_state->responses.size());
    while (!m_state->responses.empty()) {
        MultistatusReader::Response &response = m_state->responses.front();
        if (const std::optional<QUrl> url = makeURL(*response.href, origin))
            entries.append(WebDAVEntry{*url, response.isCollection, response.size, std::move(response.modified),
                                       std::move(response.contentType), std::move(response.etag)});
        m_state->responses.pop_front();
    }
    return entries;
}

QList<WebDAVEntry> parse(const QByteArray &data)
{
    Reader reader({}, std::numeric_limits<qsizetype>::max());
    reader.feed(data);
    return reader.finish();
}

std::optional<QDateTime> parseDate(const QString &text)
{
    if (text.isEmpty())
        return std::nullopt;
    if (const std::optional<QDateTime> date = RemoteText::httpDate(text))
        return date;
    return RemoteText::internetDate(text);
}

std::optional<QUrl> makeURL(const QString &href, const QUrl &origin)
{
    // An href that begins with "/" is a path: it names no scheme.
    if (!href.startsWith(QLatin1Char('/'))) {
        const QUrl url(href, QUrl::StrictMode);
        if (url.isValid() && !url.scheme().isEmpty())
            return url;
    }
    const QString path = href.startsWith(QLatin1Char('/')) ? href : QLatin1Char('/') + href;
    const QString base = origin.isValid() && !origin.host().isEmpty()
        ? origin.toString(QUrl::RemoveUserInfo | QUrl::RemovePath | QUrl::RemoveQuery | QUrl::RemoveFragment | QUrl::FullyEncoded)
        : QLatin1String(placeholderBase);
    const QUrl placed(base + path, QUrl::StrictMode);
    if (!placed.isValid())
        return std::nullopt;
    return placed;
}

} // namespace WebDAVMultistatusParser

} // namespace Pelk
