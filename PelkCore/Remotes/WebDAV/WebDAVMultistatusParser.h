#pragma once

#include "WebDAVTypes.h"

#include "Remotes/HttpExchange.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <memory>
#include <optional>

namespace Pelk {

// Reads the body of a PROPFIND answer (a Multi-Status document) into one WebDAVEntry per
// `response` that names a resource, in document order, in one streaming pass.
//
// The document must be a Multi-Status: its element "multistatus" in the namespace "DAV:"
// (WebDAVError::notAListing otherwise: an XHTML portal page or a feed is no listing). Inside
// it, lenient by design: elements are known by their local name alone (the part after the
// first ":", any letter case, any namespace); every property is taken from every propstat
// block, whatever its status says; a response without a usable href is dropped. A document
// that is not well-formed XML fails (WebDAVError::xmlParseFailed) and gives nothing of it.
namespace WebDAVMultistatusParser {

QList<WebDAVEntry> parse(const QByteArray &data);

// The same, for an answer read as it arrives: only the entries made so far are held, never the
// document. An answer of more than `maxEntries` responses besides the folder's own is refused
// (RemoteListingLimitError), and one with a text without end (WebDAVError::xmlParseFailed),
// while it arrives. The document's element, which notAListing quotes, has `secrets` masked
// (ServerWords).
class Reader
{
public:
    explicit Reader(QStringList secrets, qsizetype maxEntries = HttpRequest::listingEntryLimit);
    ~Reader();
    Reader(const Reader &) = delete;
    Reader &operator=(const Reader &) = delete;

    void feed(QByteArrayView piece);
    // Throws WebDAVError::xmlParseFailed for a document that is not well-formed. A relative
    // href is placed on `origin` (its scheme, host and port), the placeholder when none.
    QList<WebDAVEntry> finish(const QUrl &origin = QUrl());

private:
    std::unique_ptr<class MultistatusReader> m_state;
    std::unique_ptr<class MultistatusStream> m_stream;
    qsizetype m_maxEntries;
    QStringList m_secrets;
};

// An RFC 1123 date ("Tue, 15 Nov 1994 08:12:31 GMT"), else an internet date-time with or
// without fractional seconds ("2024-05-01T10:20:30.123Z", "2024-05-01T10:20:30+02:00");
// none for anything else, the empty text too.
std::optional<QDateTime> parseDate(const QString &text);

// An absolute href (with a scheme) as it is; a relative one on `origin` (the placeholder
// origin `placeholderBase` when none is given), with a "/" put in front when it has none.
// Percent escapes stay as written. None when the text does not parse.
std::optional<QUrl> makeURL(const QString &href, const QUrl &origin = QUrl());

// Never contacted: only the path of a URL made on it is used.
inline constexpr char placeholderBase[] = "http://webdav.invalid";

} // namespace WebDAVMultistatusParser

} // namespace Pelk
