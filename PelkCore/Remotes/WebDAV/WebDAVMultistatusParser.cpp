#include "WebDAVMultistatusParser.h"

#include "WebDAVError.h"

#include "Remotes/RemoteText.h"
#include "Remotes/XMLEventStream.h"

#include <deque>
#include <limits>

namespace Pelk {

namespace WebDAVMultistatusParser {

namespace {

// "D:href", "d:HREF" and "href" are all "href"; "a:b:href" is "b:href".
QString localName(QStringView qualified)
{
    const qsizetype colon = qualified.indexOf(QLatin1Char(':'));
    return (colon < 0 ? qualified : qualified.sliced(colon + 1)).toString().toLower();
}

} // namespace

// The state of one parse: the responses so far, the one being read, the stack of open elements
// (lower-case local names, outermost first) and the character data since the last element
// boundary. A response is held as its texts until the document is whole, which costs a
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

    void start(QStringView qualified)
    {
        const QString name = localName(qualified);
        m_path.append(name);
        m_text.clear();
        if (name == QLatin1String("response"))
            m_current = Response();
        else if (name == QLatin1String("collection") && m_path.contains(QLatin1String("resourcetype")))
            m_current.isCollection = true;
    }

    void characters(QStringView text) { m_text += text; }

    void end(QStringView qualified)
    {
        const QString name = localName(qualified);
        const QString value = m_text.trimmed();
        if (name == QLatin1String("href")) {
            if (m_path.contains(QLatin1String("response")) && !m_current.href)
                m_current.href = value;
        } else if (name == QLatin1String("getcontentlength")) {
            if (const std::optional<qint64> size = RemoteText::decimal(value))
                m_current.size = size;
        } else if (name == QLatin1String("getlastmodified")) {
            m_current.modified = parseDate(value);
        } else if (name == QLatin1String("getcontenttype")) {
            if (!value.isEmpty())
                m_current.contentType = value;
        } else if (name == QLatin1String("getetag")) {
            if (!value.isEmpty())
                m_current.etag = RemoteText::withoutQuotes(value);
        } else if (name == QLatin1String("response")) {
            if (m_current.href)
                responses.push_back(std::move(m_current));
            m_current = Response();
        }
        if (!m_path.isEmpty())
            m_path.removeLast();
        m_text.clear();
    }

private:
    Response m_current;
    QStringList m_path;
    QString m_text;
};

class MultistatusStream : public XMLEventStream<MultistatusReader>
{
public:
    using XMLEventStream::XMLEventStream;
};

Reader::Reader(qsizetype maxEntries)
    : m_state(std::make_unique<MultistatusReader>())
    , m_stream(std::make_unique<MultistatusStream>(*m_state))
    , m_maxEntries(maxEntries)
{
}

Reader::~Reader() = default;

void Reader::feed(QByteArrayView piece)
{
    if (!m_stream->feed(piece))
        throw WebDAVError::xmlParseFailed(QStringLiteral("the answer holds a text without end"));
    if (qsizetype(m_state->responses.size()) > m_maxEntries)
        throw WebDAVError::xmlParseFailed(QStringLiteral("the answer lists more than %1 resources").arg(m_maxEntries));
}

QList<WebDAVEntry> Reader::finish()
{
    if (!m_stream->finish())
        throw WebDAVError::xmlParseFailed(m_stream->errorString());
    QList<WebDAVEntry> entries;
    entries.reserve(m_state->responses.size());
    while (!m_state->responses.empty()) {
        MultistatusReader::Response &response = m_state->responses.front();
        if (const std::optional<QUrl> url = makeURL(*response.href))
            entries.append(WebDAVEntry{*url, response.isCollection, response.size, std::move(response.modified),
                                       std::move(response.contentType), std::move(response.etag)});
        m_state->responses.pop_front();
    }
    return entries;
}

QList<WebDAVEntry> parse(const QByteArray &data)
{
    Reader reader(std::numeric_limits<qsizetype>::max());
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

std::optional<QUrl> makeURL(const QString &href)
{
    const QUrl url(href, QUrl::StrictMode);
    if (url.isValid() && !url.scheme().isEmpty())
        return url;
    const QString path = href.startsWith(QLatin1Char('/')) ? href : QLatin1Char('/') + href;
    const QUrl placed(QLatin1String(placeholderBase) + path, QUrl::StrictMode);
    if (!placed.isValid())
        return std::nullopt;
    return placed;
}

} // namespace WebDAVMultistatusParser

} // namespace Pelk
