#pragma once

#include <QDateTime>
#include <QList>
#include <QString>
#include <QUrl>

#include <optional>

namespace Pelk {

// What a WebDAV client is built with. The password comes from the keychain; nothing here
// prints it.
struct WebDAVCredentials
{
    QUrl baseURL;     // the folder under which every path is resolved
    QString username; // for Basic authentication; may be empty
    QString password; // may be empty

    friend bool operator==(const WebDAVCredentials &, const WebDAVCredentials &) = default;
};

// One resource of a PROPFIND answer.
struct WebDAVEntry
{
    QUrl href;         // as the server named it; a relative one on the origin that answered (or a placeholder)
    bool isCollection = false;
    std::optional<qint64> size;
    std::optional<QDateTime> modified;
    std::optional<QString> contentType;
    std::optional<QString> etag;

    friend bool operator==(const WebDAVEntry &, const WebDAVEntry &) = default;
};

// A PROPFIND answer and where it came from: the folder asked for, or the one a redirect of
// the same origin led to.
struct WebDAVFolderListing
{
    QUrl url;
    QList<WebDAVEntry> entries;
};

} // namespace Pelk
