/*
 * Builds AWS Signature Version 4 signatures as a chain of strings. The request is first brought
 * into one canonical text; its SHA-256 goes into the string to sign, and an HMAC with a key
 * derived from the secret, day, region and service gives the signature. sign puts the result into
 * an Authorization value, presignedURL into the query of the URL. Both use the same static helpers
 * for headers, host and query, so a change to one of these alters both kinds of signature. A
 * single differing byte makes the server refuse the request.
 */
#include "AWSSigV4.h"

#include <QCryptographicHash>
#include <QHostAddress>
#include <QMessageAuthenticationCode>

#include <algorithm>
#include <cmath>

namespace Pelk {

namespace {

const QString newline = QStringLiteral("\n");

// Tests plain ASCII ranges rather than asking for letters, so a byte of a UTF-8 sequence is always
// escaped.
bool isUnreserved(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.'
        || c == '_' || c == '~';
}

int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Percent-decodes byte by byte. A text holding an escape that is not "%" and two hex digits is
// not decoded at all: the undecoded text serves.
QByteArray percentDecoded(const QByteArray &text)
{
    QByteArray out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out += text[i];
            continue;
        }
        // An escape needs two more characters, so a text ending in "%" or "%4" gets -1 here and is
        // returned as it came. For "%2F" the digits are 2 and 15, and 2 * 16 + 15 = 47 is the
        // slash.
        const int high = i + 2 < text.size() ? hexValue(text[i + 1]) : -1;
        const int low = i + 2 < text.size() ? hexValue(text[i + 2]) : -1;
        // Returns the input and not the part decoded so far: "%41%zz" stays "%41%zz" and does not
        // become "A%zz".
        if (high < 0 || low < 0)
            return text;
        out += char(high * 16 + low);
        i += 2;
    }
    return out;
}

// Covers the tab and Unicode space separators such as the no-break space, but not line breaks.
bool isTrimmable(QChar c)
{
    return c == QLatin1Char('\t') || c.category() == QChar::Separator_Space;
}

} // namespace

AWSSigV4::AWSSigV4(QString accessKey, QString secretKey, QString region, QString service)
    : m_accessKey(std::move(accessKey))
    , m_secretKey(std::move(secretKey))
    , m_region(std::move(region))
    , m_service(std::move(service))
{
}

QString AWSSigV4::amzDate(const QDateTime &now)
{
    // The conversion to UTC must come first because it can change the day as well: 00:30 at UTC+2
    // is 22:30 of the day before.
    return now.toUTC().toString(QStringLiteral("yyyyMMdd'T'HHmmss'Z'"));
}

// This text appears both in the string to sign and in the credential, and the two must agree.
QString AWSSigV4::scope(const QString &dateStamp) const
{
    return dateStamp + QLatin1Char('/') + m_region + QLatin1Char('/') + m_service + QStringLiteral("/aws4_request");
}

QString AWSSigV4::signatureOf(const QString &stringToSign, const QString &dateStamp) const
{
    return hexHmac(deriveSigningKey(dateStamp), stringToSign.toUtf8());
}

AWSSigV4::SignedRequest AWSSigV4::sign(const QString &method, const QUrl &url, const Headers &headers,
                                       const QString &payloadHash, const QDateTime &now) const
{
    SignedRequest result;
    result.amzDate = amzDate(now);
    // Cut from amzDate instead of read from the clock again, so that the day in the scope and the
    // full time stamp cannot disagree.
    result.dateStamp = result.amzDate.left(8);
    const QString credentialScope = scope(result.dateStamp);

    // The signer's three entries replace a caller's entry of exactly the same name only; a name
    // that differs in letter case stays, and becomes a second line of the same name.
    Headers all = headers;
    const std::pair<QString, QString> own[] = {{QStringLiteral("host"), canonicalHost(url)},
                                               {QStringLiteral("x-amz-date"), result.amzDate},
                                               {QStringLiteral("x-amz-content-sha256"), payloadHash}};
    for (const auto &[name, value] : own) {
        auto it = std::find_if(all.begin(), all.end(), [&name](const auto &pair) { return pair.first == name; });
        if (it != all.end()) {
            it->second = value;
            // Starting at it + 1 spares the entry just overwritten and drops later ones of exactly
            // the same name, so the signer's value is signed once. The order of the list does not
            // matter here, as canonicalizeHeaders sorts it.
            all.erase(std::remove_if(it + 1, all.end(), [&name](const auto &pair) { return pair.first == name; }),
                      all.end());
        } else {
            all.append({name, value});
        }
    }
    const auto [block, signedNames] = canonicalizeHeaders(all);
    result.signedHeaders = signedNames;
    const QString path = m_service == QLatin1String("s3") ? canonicalPath(url) : canonicalPathEncodedTwice(url);
    // The order of the six parts is fixed by the signature format. The header block already ends
    // in a line feed, so the join leaves an empty line between it and the signed names; that line
    // belongs to the format.
    result.canonicalRequest = QStringList{method.toUpper(), path, canonicalQueryString(url), block,
                                          signedNames, payloadHash}
                                  .join(newline);
    result.stringToSign = QStringList{algorithm, result.amzDate, credentialScope,
                                      sha256Hex(result.canonicalRequest.toUtf8())}
                              .join(newline);
    result.signature = signatureOf(result.stringToSign, result.dateStamp);
    result.authorizationHeader = algorithm + QStringLiteral(" Credential=") + m_accessKey + QLatin1Char('/')
        + credentialScope + QStringLiteral(", SignedHeaders=") + signedNames + QStringLiteral(", Signature=")
        + result.signature;
    return result;
}

AWSSigV4::SignedRequest AWSSigV4::sign(const QString &method, const QUrl &url, const Headers &headers,
                                       const QByteArray &payload, const QDateTime &now) const
{
    // An empty body is hashed like any other, so the payload hash is never an empty string here.
    return sign(method, url, headers, sha256Hex(payload), now);
}

std::optional<QUrl> AWSSigV4::presignedURL(const QString &method, const QUrl &url, double expiresIn,
                                           const QDateTime &now, const Headers &extraHeaders) const
{
    // A lifetime without a whole-second value is refused rather than clamped: a link that lives
    // longer than asked for is worse than none.
    if (!url.isValid() || !std::isfinite(expiresIn) || std::abs(expiresIn) >= 9.2e18)
        return std::nullopt;
    const QString date = amzDate(now);
    const QString dateStamp = date.left(8);
    const QString credentialScope = scope(dateStamp);

    Headers toSign = extraHeaders;
    toSign.erase(std::remove_if(toSign.begin(), toSign.end(),
                                [](const auto &pair) { return pair.first == QLatin1String("host"); }),
                 toSign.end());
    toSign.append({QStringLiteral("host"), canonicalHost(url)});
    const auto [block, signedNames] = canonicalizeHeaders(toSign);

    // The URL's own query parameters stay and are signed along with the added ones. They are kept
    // as decoded bytes because joinSorted does all the encoding: the slashes of the credential
    // become %2F, the semicolons between header names %3B.
    RawPairs items = splitQuery(url);
    items.append({QByteArrayLiteral("X-Amz-Algorithm"), algorithm.toUtf8()});
    items.append({QByteArrayLiteral("X-Amz-Credential"), (m_accessKey + QLatin1Char('/') + credentialScope).toUtf8()});
    items.append({QByteArrayLiteral("X-Amz-Date"), date.toUtf8()});
    // The conversion drops any fraction, so 59.9 becomes 59 and the link does not outlive the
    // request.
    items.append({QByteArrayLiteral("X-Amz-Expires"), QByteArray::number(qint64(expiresIn))});
    items.append({QByteArrayLiteral("X-Amz-SignedHeaders"), signedNames.toUtf8()});
    // The same string is signed and then placed in the URL, so the two cannot differ in order or
    // encoding.
    const QString query = joinSorted(items);

    const QString canonicalRequest = QStringList{method.toUpper(), canonicalPath(url), query, block, signedNames,
                                                 unsignedPayload}
                                         .join(newline);
    const QString stringToSign = QStringList{algorithm, date, credentialScope, sha256Hex(canonicalRequest.toUtf8())}
                                     .join(newline);
    QUrl result = url;
    // The signature is added last since it cannot cover itself, and its hex digits need no
    // encoding. Strict mode makes QUrl take the query as already encoded instead of repairing it,
    // which could change signed bytes.
    result.setQuery(query + QStringLiteral("&X-Amz-Signature=") + signatureOf(stringToSign, dateStamp),
                    QUrl::StrictMode);
    if (!result.isValid())
        return std::nullopt;
    return result;
}

std::pair<QString, QString> AWSSigV4::canonicalizeHeaders(const Headers &headers)
{
    Pairs lines;
    lines.reserve(headers.size());
    for (const auto &[name, value] : headers)
        lines.append({name.toLower(), trimWhitespace(value)});
    // Sorting follows the lowering of names, or "Host" would come before "accept". It is stable so
    // that lines of the same name keep the caller's order. For example, Host "h" and Accept " a  b
    // " give the lines "accept:a b" and "host:h", with the names "accept;host".
    std::stable_sort(lines.begin(), lines.end(),
                     [](const auto &a, const auto &b) { return QString::compare(a.first, b.first) < 0; });
    QString block;
    QStringList names;
    for (const auto &[name, value] : std::as_const(lines)) {
        block += name + QLatin1Char(':') + value + newline;
        names.append(name);
    }
    return {block, names.join(QLatin1Char(';'))};
}

// The result must equal the Host header that is sent. The default port is left out by scheme: 443
// vanishes for https but is written for http.
QString AWSSigV4::canonicalHost(const QUrl &url)
{
    QString host = url.host(QUrl::FullyEncoded);
    if (host.isEmpty())
        return {};
    // An IPv6 literal is written as the HTTP layer writes it in the Host header.
    if (host.contains(QLatin1Char(':')))
        host = QLatin1Char('[') + host + QLatin1Char(']');
    const int port = url.port();
    if (port < 0)
        return host;
    if ((port == 443 && url.scheme() == QLatin1String("https")) || (port == 80 && url.scheme() == QLatin1String("http")))
        return host;
    return host + QLatin1Char(':') + QString::number(port);
}

QString AWSSigV4::canonicalPath(const QUrl &url)
{
    // Decoded byte by byte, so that a key's bytes sign exactly as the server decodes them.
    const QByteArray path = percentDecoded(url.path(QUrl::FullyEncoded).toLatin1());
    if (path.isEmpty())
        return QStringLiteral("/");
    QStringList pieces;
    for (const QByteArray &piece : path.split('/'))
        pieces.append(uriEncodeBytes(piece, false));
    const QString joined = pieces.join(QLatin1Char('/'));
    return joined.isEmpty() ? QStringLiteral("/") : joined;
}

// The path is not decoded first, so the percent sign of each escape is itself encoded: "/a%20b"
// signs as "/a%2520b".
QString AWSSigV4::canonicalPathEncodedTwice(const QUrl &url)
{
    const QByteArray path = url.path(QUrl::FullyEncoded).toLatin1();
    return path.isEmpty() ? QStringLiteral("/") : uriEncodeBytes(path, false);
}

AWSSigV4::RawPairs AWSSigV4::splitQuery(const QUrl &url)
{
    RawPairs items;
    const QByteArray query = url.query(QUrl::FullyEncoded).toLatin1();
    if (!url.isValid() || query.isEmpty())
        return items;
    for (const QByteArray &item : query.split('&')) {
        // Only the first "=" divides: "a=b=c" has the value "b=c". An item without one gets an
        // empty value, so "acl" is later written as "acl=".
        const qsizetype equals = item.indexOf('=');
        const QByteArray name = equals < 0 ? item : item.left(equals);
        const QByteArray value = equals < 0 ? QByteArray() : item.mid(equals + 1);
        items.append({percentDecoded(name), percentDecoded(value)});
    }
    return items;
}

// Every name and value is encoded by the signer's own rule (slashes too, so "+" is %2B and never
// a space), then the pairs are sorted by name and then value, and joined.
QString AWSSigV4::joinSorted(const RawPairs &pairs)
{
    Pairs encoded;
    encoded.reserve(pairs.size());
    for (const auto &[name, value] : pairs)
        encoded.append({uriEncodeBytes(name, true), uriEncodeBytes(value, true)});
    // Sorting must follow encoding, as it changes the order: "{" comes after "a" as a raw byte,
    // but as "%7B" it comes before. Equal pairs all stay.
    std::sort(encoded.begin(), encoded.end());
    QStringList joined;
    joined.reserve(encoded.size());
    for (const auto &[name, value] : std::as_const(encoded))
        joined.append(name + QLatin1Char('=') + value);
    return joined.join(QLatin1Char('&'));
}

QString AWSSigV4::canonicalQueryString(const QUrl &url)
{
    return joinSorted(splitQuery(url));
}

QString AWSSigV4::uriEncodeBytes(QByteArrayView bytes, bool encodeSlash)
{
    static const char hex[] = "0123456789ABCDEF";
    QString out;
    out.reserve(bytes.size() * 3);
    for (const char c : bytes) {
        if (isUnreserved(c) || (c == '/' && !encodeSlash)) {
            out += QLatin1Char(c);
        } else {
            // char may be signed, and a negative value would index outside the hex table. Byte
            // 0xC3 gives 0xC and 0x3, written "%C3"; the digits are upper case because the
            // signature covers the text itself.
            const auto byte = static_cast<unsigned char>(c);
            out += QLatin1Char('%');
            out += QLatin1Char(hex[byte >> 4]);
            out += QLatin1Char(hex[byte & 0xF]);
        }
    }
    return out;
}

QString AWSSigV4::uriEncode(const QString &text, bool encodeSlash)
{
    // Text is encoded by its UTF-8 bytes, so "é" becomes "%C3%A9".
    return uriEncodeBytes(text.toUtf8(), encodeSlash);
}

// Trims both ends, then shrinks each run of plain spaces outside double quotes to one: a   "b  c"
// d becomes a "b  c" d. Inner tabs stay, and after an unclosed quote the remaining spaces are
// kept.
QString AWSSigV4::trimWhitespace(const QString &value)
{
    qsizetype begin = 0;
    qsizetype end = value.size();
    while (begin < end && isTrimmable(value[begin]))
        ++begin;
    while (end > begin && isTrimmable(value[end - 1]))
        --end;
    QString out;
    out.reserve(end - begin);
    bool inQuotes = false;
    bool lastWasSpace = false; // the last copied character was a space outside quotes
    for (qsizetype i = begin; i < end; ++i) {
        const QChar c = value[i];
        if (c == QLatin1Char('"')) {
            inQuotes = !inQuotes;
            // A quote ends the run, so the first space after a closing quote is copied even when
            // the quoted text ended in spaces.
            lastWasSpace = false;
        } else if (c == QLatin1Char(' ') && !inQuotes) {
            if (lastWasSpace)
                continue;
            lastWasSpace = true;
        } else {
            lastWasSpace = false;
        }
        out += c;
    }
    return out;
}

// Each step's raw 32-byte digest is the key of the next; hex text in between would give another
// key. The order of day, region, service and closing word is fixed. The day must be the one in the
// credential scope.
QByteArray AWSSigV4::deriveSigningKey(const QString &dateStamp) const
{
    const auto hmac = [](const QByteArray &key, const QString &data) {
        return QMessageAuthenticationCode::hash(data.toUtf8(), key, QCryptographicHash::Sha256);
    };
    const QByteArray dateKey = hmac(QByteArrayLiteral("AWS4") + m_secretKey.toUtf8(), dateStamp);
    const QByteArray regionKey = hmac(dateKey, m_region);
    const QByteArray serviceKey = hmac(regionKey, m_service);
    return hmac(serviceKey, QStringLiteral("aws4_request"));
}

QString AWSSigV4::sha256Hex(QByteArrayView bytes)
{
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

QString AWSSigV4::hexHmac(QByteArrayView key, QByteArrayView data)
{
    // The Qt function takes the message before the key, the reverse of this method's order.
    // Swapping them would still compile and give a wrong signature.
    return QString::fromLatin1(
        QMessageAuthenticationCode::hash(data.toByteArray(), key.toByteArray(), QCryptographicHash::Sha256).toHex());
}

} // namespace Pelk
