/*
 * Reads the answers of a multipart upload out of XML and writes the request that completes it.
 * Most readers put a small handler on the stack, let S3XMLEvents::feed drive it with start,
 * characters and end events, and then take what it collected. A handler is told element names but
 * not their path, so it keeps its own flags for where it is.
 */
#include "S3MultipartXML.h"

#include "S3XMLEvents.h"
#include "S3XMLParser.h"

#include "Remotes/RemoteText.h"


namespace Pelk {

namespace {

// Trims any mix of the given characters from both ends. For a space, a quote, ab, a quote and a
// space, begin stops at 2 and end at 4, leaving ab; text made only of such characters gives an
// empty string.
QString strip(const QString &text, QStringView characters)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && characters.contains(text[begin]))
        ++begin;
    while (end > begin && characters.contains(text[end - 1]))
        --end;
    return text.mid(begin, end - begin);
}

// Collects the text of the first element of one name that has any.
class ScalarFieldDelegate
{
public:
    explicit ScalarFieldDelegate(QString field) : m_field(std::move(field)) {}

    QString value;

    void start(QStringView name)
    {
        // Once text is collected, later elements of the same name are ignored; an empty first
        // element leaves the next one its chance.
        if (name == m_field && value.isEmpty())
            m_capturing = true;
    }
    void characters(QStringView text)
    {
        if (m_capturing)
            value += text;
    }
    void end(QStringView name)
    {
        if (name == m_field)
            m_capturing = false;
    }

private:
    QString m_field;
    bool m_capturing = false;
};

// Fills one page of parts. The fields of a part wait in members until its end tag, since only then
// is it known whether the entry has what it needs.
class ListPartsDelegate
{
public:
    S3MultipartXML::PartPage page;

    void start(QStringView name)
    {
        if (name == QLatin1String("Part")) {
            m_inPart = true;
            // Resetting all three keeps a part that lacks a field from taking over the previous
            // part's value.
            m_partNumber.reset();
            m_etag.reset();
            m_size = -1;
        } else if (m_inPart && (name == QLatin1String("PartNumber") || name == QLatin1String("ETag")
                                || name == QLatin1String("Size"))) {
            capture(name);
        } else if (!m_inPart && (name == QLatin1String("IsTruncated") || name == QLatin1String("NextPartNumberMarker"))) {
            capture(name);
        }
    }
    void characters(QStringView text)
    {
        if (!m_capturing.isEmpty())
            m_buffer += text;
    }
    void end(QStringView name)
    {
        if (name == QLatin1String("PartNumber")) {
            const std::optional<qint64> number = RemoteText::decimal(m_buffer.trimmed());
            // A number outside int is dropped before the cast, as 4294967297 would otherwise turn
            // into part 1. Without a number the part is left out.
            m_partNumber = number && *number >= INT_MIN && *number <= INT_MAX ? std::optional<int>(int(*number))
                                                                                : std::nullopt;
        } else if (name == QLatin1String("ETag")) {
            m_etag = strip(m_buffer, u"\" \n\t\r");
        } else if (name == QLatin1String("Size") && m_inPart) {
            m_size = RemoteText::decimal(m_buffer.trimmed()).value_or(-1);
        } else if (name == QLatin1String("Part")) {
            // The size may be missing, but the number and the ETag may not. A repeated part number
            // replaces the earlier entry.
            if (m_partNumber && m_etag && !m_etag->isEmpty())
                page.parts.insert(*m_partNumber, {*m_etag, m_size});
            m_inPart = false;
        } else if (name == QLatin1String("IsTruncated") && !m_inPart) {
            page.isTruncated = m_buffer.trimmed() == QLatin1String("true");
        } else if (name == QLatin1String("NextPartNumberMarker") && !m_inPart) {
            page.nextPartNumberMarker = m_buffer.trimmed();
        }
        if (m_capturing == name)
            m_capturing.clear();
    }

private:
    void capture(QStringView name)
    {
        m_capturing = name.toString();
        m_buffer.clear();
    }

    bool m_inPart = false;
    QString m_capturing;
    QString m_buffer;
    std::optional<int> m_partNumber;
    std::optional<QString> m_etag;
    qint64 m_size = -1;
};

} // namespace

std::optional<QString> S3MultipartXML::parseInitiateMultipartUpload(const QByteArray &body)
{
    ScalarFieldDelegate delegate(QStringLiteral("UploadId"));
    S3XMLEvents::feed(body, delegate);
    if (delegate.value.isEmpty())
        return std::nullopt;
    return delegate.value;
}

std::optional<QString> S3MultipartXML::parseCompleteMultipartUpload(const QByteArray &body)
{
    ScalarFieldDelegate delegate(QStringLiteral("ETag"));
    S3XMLEvents::feed(body, delegate);
    const QString etag = RemoteText::withoutQuotes(delegate.value);
    if (etag.isEmpty())
        return std::nullopt;
    return etag;
}

std::optional<QString> S3MultipartXML::parseErrorCode(const QByteArray &body)
{
    const std::optional<QString> text = RemoteText::strictUtf8(body);
    // parseError returns some text for whatever body it gets, so the test for an Error element has
    // to come first.
    if (!text || !text->contains(QLatin1String("<Error>")))
        return std::nullopt;
    return S3XMLParser::parseError(body);
}

S3MultipartXML::PartPage S3MultipartXML::parseListParts(const QByteArray &body)
{
    ListPartsDelegate delegate;
    S3XMLEvents::feed(body, delegate);
    return delegate.page;
}

QString S3MultipartXML::buildCompleteMultipartUpload(const QMap<int, QString> &parts)
{
    QString text = QStringLiteral("<CompleteMultipartUpload>");
    // QMap walks its keys in ascending order, so parts inserted as 3, 1, 2 are written as 1, 2, 3.
    for (auto it = parts.cbegin(); it != parts.cend(); ++it) {
        text += QStringLiteral("<Part><PartNumber>") + QString::number(it.key()) + QStringLiteral("</PartNumber><ETag>\"")
            + RemoteText::withoutQuotes(it.value()) + QStringLiteral("\"</ETag></Part>");
    }
    return text + QStringLiteral("</CompleteMultipartUpload>");
}

} // namespace Pelk
