#pragma once

#include "Platform/PelkError.h"
#include "Remotes/ServerWords.h"

#include <QString>

namespace Pelk {

// The one error of the S3 client. It carries its payloads only; message() is the sentence the
// user is shown (HttpStatusText for a status, with the server's own words quoted). No case
// ever carries a secret: bodies are the summary of the server's error document, masked as
// ServerWords; the other texts are Pelk's own.
class S3Error : public PelkError
{
public:
    enum class Kind {
        http,              // status outside 200..299 (or an error document inside a 200): status, summary
        malformedResponse, // an answer that cannot be used: the reason
        invalidArgument,   // refused before any request: the reason
        invalidURL,        // the endpoint or a request URL cannot be formed
    };

    static S3Error http(int status, const ServerWords &said) { return S3Error(Kind::http, status, said.text()); }
    static S3Error malformedResponse(QString text) { return S3Error(Kind::malformedResponse, 0, std::move(text)); }
    static S3Error invalidArgument(QString text) { return S3Error(Kind::invalidArgument, 0, std::move(text)); }
    static S3Error invalidURL() { return S3Error(Kind::invalidURL, 0, {}); }

    Kind kind() const { return m_kind; }
    int status() const { return m_status; } // http only
    const QString &text() const { return m_text; } // the body of http, the text of the others

    QString message() const override;

    friend bool operator==(const S3Error &a, const S3Error &b)
    {
        return a.m_kind == b.m_kind && a.m_status == b.m_status && a.m_text == b.m_text;
    }

private:
    S3Error(Kind kind, int status, QString text) : m_kind(kind), m_status(status), m_text(std::move(text)) {}

    Kind m_kind;
    int m_status;
    QString m_text;
};

} // namespace Pelk
