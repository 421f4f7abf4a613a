#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QUrl>

#include <optional>
#include <utility>

namespace Pelk {

// AWS Signature Version 4 (HMAC-SHA256): the Authorization header of a request sent at once, or a
// presigned URL that carries the signature in its query. A signer is an immutable value made
// once per client; it sends nothing, keeps nothing between calls and never fails (presigning
// gives nothing for a URL it cannot take apart or put together again).
//
// The canonical path of service "s3" is S3's: each segment is percent-decoded and encoded once,
// and the path is never normalised (dot segments and repeated slashes are signed as they
// stand). Callers send the path exactly as the signer encodes it, so what is signed is what
// the server sees. Every other service (Bedrock) signs the path as sent encoded once more, so
// an encoded byte ("%2F" in a model id) signs as "%252F", as those services check it.
//
// The secret key only enters the key derivation: it is never part of any result, and the type
// has no way to print it.
class AWSSigV4
{
public:
    // Header name and value pairs, in the caller's order; every pair given is signed.
    using Headers = QList<std::pair<QString, QString>>;

    struct SignedRequest
    {
        QString canonicalRequest;
        QString stringToSign;
        QString signature;           // 64 lowercase hex digits
        QString authorizationHeader; // the whole value of the Authorization header
        QString signedHeaders;       // lowercase names joined with ";"
        QString amzDate;             // sent as x-amz-date
        QString dateStamp;           // the first eight characters of amzDate

        friend bool operator==(const SignedRequest &, const SignedRequest &) = default;
    };

    static inline const QString algorithm = QStringLiteral("AWS4-HMAC-SHA256");
    static inline const QString unsignedPayload = QStringLiteral("UNSIGNED-PAYLOAD");

    AWSSigV4(QString accessKey, QString secretKey, QString region, QString service);

    const QString &accessKey() const { return m_accessKey; }
    const QString &region() const { return m_region; }
    const QString &service() const { return m_service; }

    // Signs with the given payload hash. The caller sends its headers plus x-amz-date (amzDate),
    // x-amz-content-sha256 (the payload hash) and Authorization; the HTTP layer sends the host.
    SignedRequest sign(const QString &method, const QUrl &url, const Headers &headers, const QString &payloadHash,
                       const QDateTime &now) const;
    // Signs with the SHA-256 of the body as payload hash.
    SignedRequest sign(const QString &method, const QUrl &url, const Headers &headers, const QByteArray &payload,
                       const QDateTime &now) const;
    // The URL with the signature in its query (payload UNSIGNED-PAYLOAD, host plus the extra
    // headers signed). Nothing for a URL that cannot be decomposed or recomposed, and for a
    // lifetime that is not a finite number of seconds within the 64-bit range.
    std::optional<QUrl> presignedURL(const QString &method, const QUrl &url, double expiresIn, const QDateTime &now,
                                     const Headers &extraHeaders = {}) const;

    // The steps the three share, each a pure function.
    static std::pair<QString, QString> canonicalizeHeaders(const Headers &headers); // (block, signed names)
    static QString canonicalHost(const QUrl &url);
    static QString canonicalPath(const QUrl &url);
    static QString canonicalPathEncodedTwice(const QUrl &url); // services other than S3
    static QString canonicalQueryString(const QUrl &url);
    static QString uriEncodeBytes(QByteArrayView bytes, bool encodeSlash);
    static QString uriEncode(const QString &text, bool encodeSlash);
    static QString trimWhitespace(const QString &value);
    QByteArray deriveSigningKey(const QString &dateStamp) const;
    static QString sha256Hex(QByteArrayView bytes);
    static QString hexHmac(QByteArrayView key, QByteArrayView data);

    // yyyyMMdd'T'HHmmss'Z' of the instant in UTC.
    static QString amzDate(const QDateTime &now);

private:
    using Pairs = QList<std::pair<QString, QString>>;
    using RawPairs = QList<std::pair<QByteArray, QByteArray>>; // decoded bytes
    static RawPairs splitQuery(const QUrl &url);
    static QString joinSorted(const RawPairs &pairs);
    QString scope(const QString &dateStamp) const;
    QString signatureOf(const QString &stringToSign, const QString &dateStamp) const;

    QString m_accessKey;
    QString m_secretKey;
    QString m_region;
    QString m_service;
};

} // namespace Pelk
