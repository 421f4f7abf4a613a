#include "CloudHttp.h"

#include "Remotes/LoopbackHost.h"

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
    std::unique_ptr<QNetworkAccessManager> own;
    if (!session) {
        own = std::make_unique<QNetworkAccessManager>();
        session = own.get();
    }
    auto result = std::make_shared<CappedResponse>();
    request.followSameOriginRedirects = false;
    HttpHeadHandler onHead = [](const HttpResponse &) { return true; };
    HttpBodyHandler onBody = [result, cap](const QByteArray &piece) {
        if (result->response.body.size() + piece.size() > cap) {
            result->tooLarge = true;
            return false;
        }
        result->response.body += piece;
        return true;
    };
    QCoro::Task<HttpResponse> sending = sendHttpStreamed(session, std::move(request), std::move(onHead), std::move(onBody));
    HttpResponse head = co_await std::move(sending);
    result->response.status = head.status;
    result->response.headers = std::move(head.headers);
    co_return std::move(*result);
}

QString bodyStart(const QByteArray &body)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringConverter::Flag::Stateless);
    const QString text = decoder.decode(body);
    if (decoder.hasError())
        return {};
    // Characters as a reader counts them: a pair of surrogates is one.
    qsizetype end = 0;
    for (int counted = 0; counted < 200 && end < text.size(); ++counted)
        end += (text.at(end).isHighSurrogate() && end + 1 < text.size()) ? 2 : 1;
    return text.left(end);
}

QByteArray formEncode(const QList<std::pair<QString, QString>> &items)
{
    QByteArray out;
    for (const auto &[name, value] : items) {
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
