/*
 * Sends requests through a given network session or a temporary one, either streaming the answer
 * to handlers or collecting it up to a byte limit. fetch is built on stream: its handlers gather
 * head and body in a shared record, which becomes the response once the exchange is over.
 */
#include "AIExchange.h"

#include "Platform/DeleteLater.h"

#include "AIPrompts.h"

#include <QNetworkAccessManager>

#include <memory>

namespace Pelk::AIExchange {

namespace {

// Shared by fetch and its two handlers, each holding a reference, so it lives as long as the last
// of them.
struct Collected
{
    HttpResponse head;
    QByteArray body;
    bool overLimit = false;
};

} // namespace

QUrl withPath(const QUrl &base, const QString &path)
{
    QUrl url = base;
    // A base path of "/v1/" with "/models" gives "/v1/models". The path must bring its own leading
    // slash.
    QString own = base.path();
    if (own.endsWith(QLatin1Char('/')))
        own.chop(1);
    url.setPath(own + path);
    return url;
}

QCoro::Task<HttpResponse> stream(QPointer<QNetworkAccessManager> session, HttpRequest request, HttpHeadHandler onHead,
                                 HttpBodyHandler onBody)
{
    // Lives in the coroutine's frame, so a temporary session lasts until the awaited exchange has
    // finished.
    LaterOwned<QNetworkAccessManager> own;
    if (!session) {
        own.reset(new QNetworkAccessManager);
        session = own.get();
    }
    QCoro::Task<HttpResponse> sending = sendHttpStreamed(session.data(), std::move(request), std::move(onHead),
                                                         std::move(onBody));
    HttpResponse head = co_await std::move(sending);
    co_return head;
}

QCoro::Task<HttpResponse> fetch(QPointer<QNetworkAccessManager> session, HttpRequest request, qint64 limit)
{
    auto collected = std::make_shared<Collected>();
    const HttpHeadHandler onHead = [collected](const HttpResponse &head) {
        collected->head = head;
        return true;
    };
    const HttpBodyHandler onBody = [collected, limit](const QByteArray &piece) {
        // With a limit of 10 and 8 bytes held, room is 2: a piece of 5 adds 2 bytes and sets
        // overLimit, while a piece of exactly 2 still fits.
        const qint64 room = limit - collected->body.size();
        collected->body += piece.left(room);
        collected->overLimit = piece.size() > room;
        return !collected->overLimit;
    };
    QCoro::Task<HttpResponse> sending = stream(std::move(session), std::move(request), onHead, onBody);
    co_await std::move(sending);
    const bool success = collected->head.status >= 200 && collected->head.status <= 299;
    if (collected->overLimit && success)
        throw AIPrompts::limitError(limit);
    HttpResponse response = collected->head;
    response.body = std::move(collected->body);
    co_return response;
}

} // namespace Pelk::AIExchange
