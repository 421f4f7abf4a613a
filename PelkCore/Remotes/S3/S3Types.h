#pragma once

#include <QDateTime>
#include <QString>
#include <QUrl>

#include <optional>

namespace Pelk {

// What an S3 client is built with. The secret key comes from the keychain and is never stored
// with a connection; nothing here prints it.
struct S3Credentials
{
    QUrl endpoint;                 // scheme, host, optional port, optional base path
    QString accessKey;
    QString secretKey;
    QString region;                // of the signing scope
    std::optional<QString> bucket; // used when the caller names none
    bool usePathStyle = true;      // true: the bucket is the first path segment; false: the host's first label

    friend bool operator==(const S3Credentials &, const S3Credentials &) = default;
};

// One entry of an object listing: an object, or a common prefix (a folder of a delimited
// listing) whose key is the whole prefix, ending in the delimiter.
struct S3Object
{
    QString key;
    qint64 size = 0;                        // 0 for a common prefix or an unusable size
    std::optional<QDateTime> lastModified;  // none for a common prefix or an unreadable time
    std::optional<QString> etag;            // without its double quotes; none for a common prefix
    bool isPrefix = false;

    friend bool operator==(const S3Object &, const S3Object &) = default;
};

} // namespace Pelk
