#pragma once

#include "Remotes/HttpExchange.h"

#include <QPointer>

class QNetworkAccessManager;

namespace Pelk {

// The AI layer's use of the one HTTP client (sendHttp and its streamed form): answers read to
// a limit, through the session a provider was given (a session of its own per request when it
// was given none). Requests that carry keys or signatures are never redirected: a 3xx is
// answered to the caller as its status.
namespace AIExchange {

// The base URL with the path appended to its own (one trailing "/" of the base dropped).
QUrl withPath(const QUrl &base, const QString &path);

// The whole answer, at most `limit` bytes: a 2xx body past it fails with the limit sentence;
// another status keeps what arrived up to it (for its failure text).
QCoro::Task<HttpResponse> fetch(QPointer<QNetworkAccessManager> session, HttpRequest request, qint64 limit);

// The streamed exchange over the same session rule.
QCoro::Task<HttpResponse> stream(QPointer<QNetworkAccessManager> session, HttpRequest request, HttpHeadHandler onHead,
                                 HttpBodyHandler onBody);

} // namespace AIExchange

} // namespace Pelk
