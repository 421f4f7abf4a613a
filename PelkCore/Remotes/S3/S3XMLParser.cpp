/*
 * Reads bucket lists, object lists and error documents with small handlers that collect values
 * from XML start, characters and end events. The readers of a whole body keep whatever their
 * handler gathered, even from a broken document. ObjectPageReader drives the same object-list
 * handler piece by piece, but throws when the answer is incomplete, too large or of another kind.
 * Its feed() is called for each piece as it arrives and finish() once after the last, since
 * finish() moves the page out.
 */
#include "S3XMLParser.h"

#include "S3Error.h"
#include "S3XMLEvents.h"

#include "Remotes/RemoteText.h"

#include <optional>

namespace Pelk {

namespace {

class ListBucketsDelegate
{
public:
    QStringList names;

    void start(QStringView name)
    {
        if (name == QLatin1String("Bucket")) {
            m_inBucket = true;
        } else if (name == QLatin1String("Name")) {
            m_current.clear();
            m_inName = true;
        }
    }
    void characters(QStringView text)
    {
        if (m_inName)
            m_current += text;
    }
    void end(QStringView name)
    {
        // Only a Name inside a Bucket is a bucket's name. An empty one is still added, as an empty
        // string.
        if (name == QLatin1String("Name") && m_inBucket) {
            names.append(m_current);
            m_inName = false;
        } else if (name == QLatin1String("Bucket")) {
            m_inBucket = false;
        }
    }

private:
    bool m_inBucket = false;
    bool m_inName = false;
    QString m_current;
};

// Keeps the last Code and the last Message of the document, as a later element overwrites an
// earlier one.
class ErrorDelegate
{
public:
    QString code;
    QString message;

    void start(QStringView name)
    {
        if (name == QLatin1String("Code") || name == QLatin1String("Message")) {
            m_capturing = name.toString();
            m_buffer.clear();
        }
    }
    void characters(QStringView text)
    {
        if (!m_capturing.isEmpty())
            m_buffer += text;
    }
    void end(QStringView name)
    {
        if (name == QLatin1String("Code"))
            code = m_buffer;
        else if (name == QLatin1String("Message"))
            message = m_buffer;
        if (m_capturing == name)
            m_capturing.clear();
    }

private:
    QString m_capturing;
    QString m_buffer;
};

} // namespace

QStringList S3XMLParser::parseBuckets(const QByteArray &body)
{
    ListBucketsDelegate delegate;
    S3XMLEvents::feed(body, delegate);
    return delegate.names;
}

QString S3XMLParser::parseError(const QByteArray &body)
{
    ErrorDelegate delegate;
    S3XMLEvents::feed(body, delegate);
    // Either field is enough. A Code of NoSuchKey without a Message gives "NoSuchKey: ", with the
    // separator kept.
    if (!delegate.code.isEmpty() || !delegate.message.isEmpty())
        return delegate.code + QStringLiteral(": ") + delegate.message;
    return RemoteText::errorSummary(body).value_or(QStringLiteral("<unparseable>"));
}

// Reads one page of an object list.
class S3XMLParser::ListObjectsDelegate
{
public:
    S3XMLParser::ObjectPage page;

    QString root; // the name of the document's element

    void start(QStringView name)
    {
        // The first element to start is the document's own, and the name then stays fixed;
        // finish() uses it to tell a listing from other well-formed XML.
        if (root.isEmpty())
            root = name.toString();
        if (name == QLatin1String("Contents")) {
            m_mode = Mode::contents;
            // A fresh object leaves a field the entry lacks at its default instead of the previous
            // entry's value.
            m_object = S3Object();
        } else if (name == QLatin1String("CommonPrefixes")) {
            m_mode = Mode::commonPrefixes;
            m_prefix.clear();
        } else if (isCaptured(name)) {
            m_captureField = name.toString();
            m_charBuffer.clear();
        }
    }
    void characters(QStringView text)
    {
        if (!m_captureField.isEmpty())
            m_charBuffer += text;
    }
    void end(QStringView name)
    {
        // The mode decides what a name means: a Prefix inside CommonPrefixes is a folder, while
        // one at the top of the listing is captured but stored nowhere.
        if (m_mode == Mode::contents)
            endInContents(name);
        else if (m_mode == Mode::commonPrefixes && name == QLatin1String("Prefix"))
            m_prefix = m_charBuffer;
        else if (m_mode == Mode::none)
            endAtTop(name);

        // An entry joins the page only at its own end tag, so one that is cut off halfway is left
        // out.
        if (name == QLatin1String("Contents") && m_mode == Mode::contents) {
            page.objects.append(m_object);
            m_mode = Mode::none;
        } else if (name == QLatin1String("CommonPrefixes") && m_mode == Mode::commonPrefixes) {
            // The values follow the field order of S3Object: key, size, lastModified, etag,
            // isPrefix. Reordering that struct means changing this line too.
            page.objects.append(S3Object{m_prefix, 0, std::nullopt, std::nullopt, true});
            m_mode = Mode::none;
        }
        if (m_captureField == name)
            m_captureField.clear();
    }

private:
    enum class Mode { none, contents, commonPrefixes };

    static bool isCaptured(QStringView name)
    {
        static const QStringList names{QStringLiteral("Key"), QStringLiteral("Size"), QStringLiteral("ETag"),
                                       QStringLiteral("LastModified"), QStringLiteral("Prefix"),
                                       QStringLiteral("IsTruncated"), QStringLiteral("NextContinuationToken")};
        return names.contains(name.toString());
    }

    void endInContents(QStringView name)
    {
        // The key is taken as it stands, because white space can be part of an object's name. The
        // size is trimmed first, so 42 with a line break around it reads as 42, and text that is
        // no number gives 0.
        if (name == QLatin1String("Key"))
            m_object.key = m_charBuffer;
        else if (name == QLatin1String("Size"))
            m_object.size = RemoteText::decimal(m_charBuffer.trimmed()).value_or(0);
        else if (name == QLatin1String("ETag"))
            m_object.etag = RemoteText::withoutQuotes(m_charBuffer);
        else if (name == QLatin1String("LastModified"))
            m_object.lastModified = RemoteText::internetDate(m_charBuffer);
    }

    // Outside any entry: whether the listing goes on, and where.
    void endAtTop(QStringView name)
    {
        if (name == QLatin1String("IsTruncated"))
            page.isTruncated = m_charBuffer.trimmed() == QLatin1String("true");
        else if (name == QLatin1String("NextContinuationToken"))
            page.nextContinuationToken = m_charBuffer.trimmed();
    }

    Mode m_mode = Mode::none;
    S3Object m_object;
    QString m_prefix;
    QString m_charBuffer;
    QString m_captureField; // empty: nothing captured
};

S3XMLParser::ObjectPage S3XMLParser::parseObjects(const QByteArray &body)
{
    ListObjectsDelegate delegate;
    S3XMLEvents::feed(body, delegate);
    return delegate.page;
}

// The stream is built on *m_delegate, so m_delegate must stay declared before m_stream. That order
// also destroys the stream first, while its handler still exists.
S3XMLParser::ObjectPageReader::ObjectPageReader(qsizetype maxObjects)
    : m_delegate(std::make_unique<ListObjectsDelegate>())
    , m_stream(std::make_unique<XMLEventStream<ListObjectsDelegate>>(*m_delegate))
    , m_maxObjects(maxObjects)
{
}

// Defined here because unique_ptr needs the complete ListObjectsDelegate to delete it, and the
// header only declares that class.
S3XMLParser::ObjectPageReader::~ObjectPageReader() = default;

void S3XMLParser::ObjectPageReader::feed(QByteArrayView piece)
{
    if (!m_stream->feed(piece))
        throw S3Error::malformedResponse(QStringLiteral("ListObjectsV2 holds a text without end"));
    // Checking after each piece bounds what an endless listing can pile up. With the default
    // limit, 10000 entries pass and 10001 throw; folders count as well as objects.
    if (m_delegate->page.objects.size() > m_maxObjects)
        throw S3Error::malformedResponse(QStringLiteral("ListObjectsV2 page holds more than %1 entries").arg(m_maxObjects));
}

S3XMLParser::ObjectPage S3XMLParser::ObjectPageReader::finish()
{
    // A page cut short, an empty body, an HTML page or anything else that is not the listing
    // would read as a folder that holds less than it does.
    if (!m_stream->finish())
        throw S3Error::malformedResponse(QStringLiteral("ListObjectsV2 answer is not well-formed XML: ")
                                         + m_stream->errorString());
    // Being well-formed is not enough: an XHTML page can parse without error and would then pass
    // for an empty folder.
    if (m_delegate->root != QLatin1String("ListBucketResult"))
        throw S3Error::malformedResponse(QStringLiteral("ListObjectsV2 answer is not a ListBucketResult document"));
    // Without the move the page would be copied, since it is a member and not a local. The reader
    // holds no usable page afterwards.
    return std::move(m_delegate->page);
}

} // namespace Pelk
