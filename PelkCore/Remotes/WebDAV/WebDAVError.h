#pragma once

#include "Platform/PelkError.h"
#include "Remotes/ServerWords.h"

#include <QString>
#include <QUrl>

#include <optional>

namespace Pelk {

// The one error of the WebDAV client. It carries its payloads; message() is the sentence the
// user is shown (HttpStatusText for a status, with the server's summary quoted). What the
// server wrote (a body's summary, a document's element) comes as ServerWords, its secrets
// masked before it goes into the sentence.
class WebDAVError : public PelkError
{
public:
    enum class Kind {
        http,             // a status the operation does not accept: status, body (none for downloads)
        xmlParseFailed,   // a PROPFIND answer that is not well-formed XML: the reader's message
        localFileMissing, // the file to upload does not exist: its URL
        invalidBaseURL,   // a request URL cannot be formed
        invalidResponse,  // the answer is not an HTTP answer
        // Refused before anything was sent: a password over plain HTTP to a host that is not
        // this machine, which the connection has not allowed: the host.
        insecureTransport,
        // A PROPFIND answer that is not a listing of the folder asked for: a document other
        // than a Multi-Status (its element as written), or one that does not name the folder
        // itself (no text).
        notAListing,
    };

    static WebDAVError http(int status, const std::optional<ServerWords> &said)
    {
        WebDAVError error(Kind::http);
        error.m_status = status;
        if (said)
            error.m_body = said->text();
        return error;
    }
    static WebDAVError xmlParseFailed(QString message) { return WebDAVError(Kind::xmlParseFailed, std::move(message)); }
    static WebDAVError localFileMissing(QUrl url)
    {
        WebDAVError error(Kind::localFileMissing);
        error.m_url = std::move(url);
        return error;
    }
    static WebDAVError invalidBaseURL() { return WebDAVError(Kind::invalidBaseURL); }
    static WebDAVError invalidResponse() { return WebDAVError(Kind::invalidResponse); }
    static WebDAVError insecureTransport(QString host) { return WebDAVError(Kind::insecureTransport, std::move(host)); }
    static WebDAVError notAListing(const ServerWords &document = {}) { return WebDAVError(Kind::notAListing, document.text()); }

    Kind kind() const { return m_kind; }
    int status() const { return m_status; }                      // http
    const std::optional<QString> &body() const { return m_body; } // http
    const QString &text() const { return m_text; }               // xmlParseFailed, insecureTransport, notAListing
    const QUrl &url() const { return m_url; }                    // localFileMissing

    QString message() const override;

    friend bool operator==(const WebDAVError &a, const WebDAVError &b)
    {
        return a.m_kind == b.m_kind && a.m_status == b.m_status && a.m_body == b.m_body && a.m_text == b.m_text
            && a.m_url == b.m_url;
    }

private:
    explicit WebDAVError(Kind kind, QString text = {}) : m_kind(kind), m_text(std::move(text)) {}

    Kind m_kind;
    int m_status = 0;
    std::optional<QString> m_body;
    QString m_text;
    QUrl m_url;
};

} // namespace Pelk
