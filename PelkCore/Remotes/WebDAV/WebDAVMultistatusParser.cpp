#include "WebDAVMultistatusParser.h"

#include "WebDAVError.h"

#include "Remotes/HttpExchange.h"

#include <QRegularExpression>
#include <QXmlStreamReader>

namespace Pelk {

namespace {

// The state of one parse: the entries so far, the response being read, the stack of open
// elements (lower-case local names, outermost first) and the character data since the last
// element boundary.
class MultistatusReader
{
public:
    QList<WebDAVEntry> entries;

    void start(const QString &name)
    {
        m_path.append(name);
        m_text.clear();
        if (name == QLatin1String("response"))
            m_current = Response();
        else if (name == QLatin1String("collection") && m_path.contains(QLatin1String("resourcetype")))
            m_current.isCollection = true;
    }

    void characters(QStringView text) { m_text += text; }

    void end(const QString &name)
    {
        const QString value = m_text.trimmed();
        if (name == QLatin1String("href")) {
            if (m_path.contains(QLatin1String("response")) && !m_current.href)
                m_current.href = value;
        } else if (name == QLatin1String("getcontentlength")) {
            if (const std::optional<qint64> size = decimal(value))
                m_current.size = size;
        } else if (name == QLatin1String("getlastmodified")) {
            m_current.modified = WebDAVMultistatusParser::parseDate(value);
        } else if (name == QLatin1String("getcontenttype")) {
            if (!value.isEmpty())
                m_current.contentType = value;
        } else if (name == QLatin1String("getetag")) {
            if (!value.isEmpty())
                m_current.etag = unquoted(value);
        } else if (name == QLatin1String("response")) {
            finishResponse();
        }
        if (!m_path.isEmpty())
            m_path.removeLast();
        m_text.clear();
    }

private:
    struct Response
    {
        std::optional<QString> href;
        std::optional<qint64> size;
        std::optional<QDateTime> modified;
        std::optional<QString> contentType;
        std::optional<QString> etag;
        bool isCollection = false;
    };

    static std::optional<qint64> decimal(const QString &text)
    {
        static const QRegularExpression form(QStringLiteral("^[+-]?[0-9]+$"));
        if (!form.match(text).hasMatch())
            return std::nullopt;
        bool ok = false;
        const qint64 value = text.toLongLong(&ok);
        return ok ? std::optional(value) : std::nullopt;
    }

    static QString unquoted(QString text)
    {
        while (text.startsWith(QLatin1Char('"')))
            text.remove(0, 1);
        while (text.endsWith(QLatin1Char('"')))
            text.chop(1);
        return text;
    }

    void finishResponse()
    {
        if (!m_current.href)
            return;
        const std::optional<QUrl> url = WebDAVMultistatusParser::makeURL(*m_current.href);
        if (!url)
            return;
        entries.append(WebDAVEntry{*url, m_current.isCollection, m_current.size, m_current.modified,
                                   m_current.contentType, m_current.etag});
    }

    Response m_current;
    QStringList m_path;
    QString m_text;
};

// "D:href", "d:HREF" and "href" are all "href"; "a:b:href" is "b:href".
QString localName(QStringView qualified)
{
    const qsizetype colon = qualified.indexOf(QLatin1Char(':'));
    return (colon < 0 ? qualified : qualified.mid(colon + 1)).toString().toLower();
}

} // namespace

namespace WebDAVMultistatusParser {

QList<WebDAVEntry> parse(const QByteArray &data)
{
    QXmlStreamReader reader(data);
    // Names arrive as written, prefix and all; the prefix is dropped by localName.
    reader.setNamespaceProcessing(false);
    MultistatusReader state;
    while (!reader.atEnd()) {
        switch (reader.readNext()) {
        case QXmlStreamReader::StartElement:
            state.start(localName(reader.qualifiedName()));
            break;
        case QXmlStreamReader::EndElement:
            state.end(localName(reader.qualifiedName()));
            break;
        case QXmlStreamReader::Characters:
            // Character data only; CDATA sections are not read as property values.
            if (!reader.isCDATA())
                state.characters(reader.text());
            break;
        default:
            break;
        }
    }
    if (reader.hasError()) {
        const QString message = reader.errorString();
        throw WebDAVError::xmlParseFailed(message.isEmpty() ? QStringLiteral("unknown XML error") : message);
    }
    return std::move(state.entries);
}

std::optional<QDateTime> parseDate(const QString &text)
{
    if (text.isEmpty())
        return std::nullopt;
    if (const std::optional<QDateTime> date = parseHTTPDate(text))
        return date;
    static const QRegularExpression internet(
        QStringLiteral("^\\d{4}-\\d{2}-\\d{2}T\\d{2}:\\d{2}:\\d{2}(\\.\\d+)?(Z|[+-]\\d{2}:\\d{2})$"));
    if (!internet.match(text).hasMatch())
        return std::nullopt;
    const QDateTime date = QDateTime::fromString(text, Qt::ISODateWithMs);
    if (!date.isValid())
        return std::nullopt;
    return date.toUTC();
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
