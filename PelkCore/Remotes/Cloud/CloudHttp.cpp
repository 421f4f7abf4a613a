/*
 * Holds the HTTP steps shared by the token session and the drive driver: judging whether a URL may
 * carry a token, one exchange under a size cap, and the encoding and reading of bodies. No state
 * is kept between calls. Failures travel as exceptions, except an oversized body, which fetch
 * reports as a flag.
 */
#include "CloudHttp.h"

#include "Platform/DeleteLater.h"

#include "Remotes/LoopbackHost.h"
#include "Remotes/RemoteText.h"

#include <QNetworkAccessManager>
#include <QStringDecoder>

#include <memory>

namespace Pelk::CloudHttp {

bool carriesTokensSafely(const QUrl &url)
{
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("https"))
        return !url.host().isEmpty();
    return scheme == QLatin1String("http") && isLoopbackHost(url.host());
}

QCoro::Task<CappedResponse> fetch(QNetworkAccessManager *session, HttpRequest request, qint64 cap)
{
    LaterOwned<QNetworkAccessManager> own; // the request ends inside one of its events
    if (!session) {
        own.reset(new QNetworkAccessManager);
        session = own.get();
    }
    // Overrides whatever the caller set in the request, as the next line does for the limit.
    request.followSameOriginRedirects = false;
    request.bodyLimit = cap;
    CappedResponse result;
    try {
        QCoro::Task<HttpResponse> sending = sendHttp(session, std::move(request));
        result.response = co_await std::move(sending);
    } catch (const HttpTransportError &error) {
        if (error.reason() != HttpTransportError::Reason::bodyTooLarge)
            throw;
        result.tooLarge = true;
    }
    co_return result;
}

QString bodyStart(const QByteArray &body, const QStringList &secrets)
{
    // Stateless makes a sequence cut off at the end of the body an error instead of input awaiting
    // more bytes.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringConverter::Flag::Stateless);
    const QString text = RemoteText::redacted(decoder.decode(body), secrets);
    if (decoder.hasError())
        return {};
    // Characters as a reader counts them: a pair of surrogates is one.
    qsizetype end = 0;
    // For 300 emoji, each a surrogate pair, this stops at end = 400, never inside a pair.
    for (int counted = 0; counted < 200 && end < text.size(); ++counted)
        end += (text.at(end).isHighSurrogate() && end + 1 < text.size()) ? 2 : 1;
    return text.left(end);
}

QByteArray formEncode(const QList<std::pair<QString, QString>> &items)
{
    QByteArray out;
    for (const auto &[name, value] : items) {
        // Even an empty name and value leave "=", so this is true just for the first pair.
        if (!out.isEmpty())
            out += '&';
        out += QUrl::toPercentEncoding(name) + '=' + QUrl::toPercentEncoding(value);
    }
    return out;
}

QJsonDocument parse(const QByteArray &body)
{
    QJsonParseError error;
    QJsonDocument document = QJsonDocument::fromJson(body, &error);
    if (error.error != QJsonParseError::NoError)
        throw JsonReadError();
    return document;
}

} // namespace Pelk::CloudHttp
