#pragma once

#include "Platform/PelkError.h"
#include "Remotes/HttpExchange.h"

#include <QJsonDocument>
#include <QList>
#include <QStringList>

#include <optional>
#include <utility>

class QNetworkAccessManager;

namespace Pelk {

// The JSON reader's own failure: a body that is not JSON at all.
class JsonReadError : public PelkError
{
public:
    JsonReadError() : PelkError(QStringLiteral("The data couldn't be read because it isn't in the correct format.")) {}
};

// Shared steps of the OAuth session and the cloud drivers: the exchange with a size cap, the
// HTTPS rule for anything that carries a token, and the error-body excerpt.
namespace CloudHttp {

inline constexpr qint64 tokenResponseCap = 64 * 1024;
inline constexpr qint64 filesListCap = 8 * 1024 * 1024;

// True for https, and for http to a loopback host (127.0.0.0/8, ::1, localhost), where a
// test's own server plays the provider.
bool carriesTokensSafely(const QUrl &url);

// The whole-answer limit of a token request.
inline constexpr int tokenRequestDeadlineMs = 60000;

// Sends the request (through `session`, or a manager of this call when none) and returns the
// answer with its whole body; `tooLarge` is set (and no answer kept) when a 2xx body passes
// `cap` (HttpRequest::bodyLimit; other statuses are held up to HttpRequest::errorBodyLimit).
// Redirects are never followed, so a bearer header never reaches another origin.
struct CappedResponse
{
    HttpResponse response;
    bool tooLarge = false;
};
QCoro::Task<CappedResponse> fetch(QNetworkAccessManager *session, HttpRequest request, qint64 cap);

// The first 200 characters of the body as UTF-8, with every secret redacted before it is cut
// (RemoteText::redacted: a server that repeats a token shows it to nobody); empty when it is
// not valid UTF-8.
QString bodyStart(const QByteArray &body, const QStringList &secrets = {});

// Name=value pairs joined by "&", every byte but A-Z a-z 0-9 - . _ ~ percent-encoded
// (a space as %20, "+" as %2B), so any value arrives as it was.
QByteArray formEncode(const QList<std::pair<QString, QString>> &items);

// Parses a JSON body; throws JsonReadError when it is not JSON.
QJsonDocument parse(const QByteArray &body);

} // namespace CloudHttp

} // namespace Pelk
