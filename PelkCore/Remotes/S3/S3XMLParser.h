#pragma once

#include "S3Types.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

namespace Pelk {

// Readers of the XML documents S3 answers with: the bucket list, one page of an object list and
// the error document. They read with QXmlStreamReader (no external entities, no DTD loading),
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

// One line for an error answer: "Code: Message" of an Error document; else the body itself when
// it is UTF-8 text, else "<unparseable>".
QString parseError(const QByteArray &body);

// Shared by the readers: a decimal signed 64-bit integer (optional sign, digits only) of the
// trimmed text, or nothing.
std::optional<qint64> readInteger(const QString &text);

} // namespace S3XMLParser

} // namespace Pelk
