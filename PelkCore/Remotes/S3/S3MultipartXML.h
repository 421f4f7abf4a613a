#pragma once

#include <QByteArray>
#include <QMap>
#include <QString>

#include <optional>

namespace Pelk {

// The documents of a multipart upload: the readers of the initiate, complete and list-parts
// answers and the writer of the complete request. Read like the other S3 documents (see
// S3XMLParser); none of them fails.
namespace S3MultipartXML {

// A part the server lists for an upload.
struct ListedPart
{
    QString etag;      // without surrounding quotes and white space
    qint64 size = -1;  // -1 when the listing gave none

    friend bool operator==(const ListedPart &, const ListedPart &) = default;
};

// One page of a ListParts answer, and where the next page starts.
struct PartPage
{
    QMap<int, ListedPart> parts;
    bool isTruncated = false;
    QString nextPartNumberMarker;
};

// The text of the first UploadId element that has text; nothing when none has.
std::optional<QString> parseInitiateMultipartUpload(const QByteArray &body);
// The first ETag with text, its quotes stripped; nothing when none is left.
std::optional<QString> parseCompleteMultipartUpload(const QByteArray &body);
// The summary of an Error document (see S3XMLParser::parseError) when the body holds one.
std::optional<QString> parseErrorCode(const QByteArray &body);
PartPage parseListParts(const QByteArray &body);

// <CompleteMultipartUpload><Part><PartNumber>1</PartNumber><ETag>"…"</ETag></Part>…, parts in
// ascending order, every ETag with exactly one pair of quotes; no declaration, no white space.
QString buildCompleteMultipartUpload(const QMap<int, QString> &parts);

} // namespace S3MultipartXML

} // namespace Pelk
