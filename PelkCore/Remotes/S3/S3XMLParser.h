#pragma once

#include "S3Types.h"

#include "Remotes/XMLEventStream.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <memory>

namespace Pelk {

// Readers of the XML documents S3 answers with: the bucket list, one page of an object list and
// the error document. They read with XMLEventStream (no document type, so no entities but XML's own),
// compare element names exactly as written (a prefixed s3:Key matches nothing), take character
// data in pieces with entities decoded and CDATA ignored, and never fail: a document that
// breaks off, or is not XML, gives whatever was read before the parser stopped.
namespace S3XMLParser {

// ListAllMyBucketsResult: the bucket names in document order.
QStringList parseBuckets(const QByteArray &body);

// One page of a ListObjectsV2 answer: objects and common prefixes in document order, and
// whether the server cut the listing short together with the token of the next page.
struct ObjectPage
{
    QList<S3Object> objects;
    bool isTruncated = false;
    QString nextContinuationToken;
};
ObjectPage parseObjects(const QByteArray &body);

// One line for an error answer: "Code: Message" of an Error document; else what the body says in
// short (RemoteText::errorSummary: an HTML page's title and first paragraph, not the page),
// else "<unparseable>".
QString parseError(const QByteArray &body);

// One page of a ListObjectsV2 answer read as it arrives (an S3 page holds at most 1,000
// entries; one that holds more than `maxObjects`, or a text without end, is refused with
// S3Error::malformedResponse). Unlike the readers above it is strict: finish() refuses
// (S3Error::malformedResponse) a document that is not well-formed (one cut short, an empty
// body, a NUL in a name) or whose element is not ListBucketResult (an HTML page).
class ListObjectsDelegate;
class ObjectPageReader
{
public:
    explicit ObjectPageReader(qsizetype maxObjects = 10000);
    ~ObjectPageReader();
    ObjectPageReader(const ObjectPageReader &) = delete;
    ObjectPageReader &operator=(const ObjectPageReader &) = delete;

    void feed(QByteArrayView piece);
    ObjectPage finish();

private:
    std::unique_ptr<ListObjectsDelegate> m_delegate;
    std::unique_ptr<XMLEventStream<ListObjectsDelegate>> m_stream;
    qsizetype m_maxObjects;
};

} // namespace S3XMLParser

} // namespace Pelk
