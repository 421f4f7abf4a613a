/*
 * Asks two local model servers for their listings and merges the answers into one sorted list. A
 * constant Server record holds what differs between them, so one probe and one parser serve both.
 * detect starts both probes, awaits them in turn and sorts the result; a probe sends one GET and
 * hands a successful body to parse. parse throws when the body isn't JSON, and probe turns that,
 * like other standard exceptions, into an empty list, so one failing server can't spoil the
 * other's models.
 */
#include "LocalAIDetector.h"

#include "AIExchange.h"
#include "AISummariser.h"
#include "Platform/Collation.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>

#include <algorithm>

namespace Pelk::LocalAIDetector {

namespace {

// What differs between the two servers.
struct Server
{
    Runtime runtime;
    QLatin1StringView path;
    QLatin1StringView listMember;
    QLatin1StringView idMember;
};

constexpr Server ollama{Runtime::ollama, QLatin1StringView("/api/tags"), QLatin1StringView("models"),
                        QLatin1StringView("name")};
constexpr Server llamaCpp{Runtime::llamaCpp, QLatin1StringView("/v1/models"), QLatin1StringView("data"),
                          QLatin1StringView("id")};

QList<DetectedModel> parse(const Server &server, const QByteArray &body, const QUrl &base)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(body, &error);
    if (error.error != QJsonParseError::NoError)
        throw AIError::providerError(QStringLiteral("The model server's answer isn't valid JSON (%1).").arg(error.errorString()));
    // A document that isn't an object yields an undefined value here and then an empty array, so
    // these two lines are harmless before the shape is checked below.
    const QJsonValue list = document.object().value(server.listMember);
    const QJsonArray entries = list.toArray();
    // One entry that isn't an object rejects the whole listing, while an object without a usable
    // identifier is only skipped further down: for Ollama, [{"name":"a"},{}] gives one model,
    // [{"name":"a"},3] gives none.
    if (!document.isObject() || !list.isArray()
        || !std::all_of(entries.begin(), entries.end(), [](const QJsonValue &entry) { return entry.isObject(); }))
        return {};
    const QString prefix = displayName(server.runtime) + QStringLiteral(" \u00b7 ");
    QList<DetectedModel> models;
    for (const QJsonValue &entry : entries) {
        const QJsonValue id = entry.toObject().value(server.idMember);
        if (id.isString() && !id.toString().isEmpty())
            models.append({base, id.toString(), prefix + id.toString(), server.runtime});
    }
    return models;
}

// The arguments are taken by value because the coroutine can outlive the call that made it: a
// reference to a caller's temporary would dangle after the first suspension. The QPointer becomes
// null should the session be deleted meanwhile.
QCoro::Task<QList<DetectedModel>> probe(Server server, QUrl base, int timeoutMs, QPointer<QNetworkAccessManager> session,
                                        CancellationToken cancel)
{
    if (cancel.isCancelled())
        co_return QList<DetectedModel>();
    HttpRequest request;
    request.method = "GET";
    request.url = AIExchange::withPath(base, server.path.toString());
    request.inactivityLimitMs = timeoutMs;
    // The idle limit alone would let a server that sends a byte now and then hold the probe:
    // the deadline ends it whatever arrives.
    request.deadlineMs = timeoutMs;
    request.cancelWhen = {cancel};
    try {
        QCoro::Task<HttpResponse> sending = AIExchange::fetch(session, std::move(request), listingLimitBytes);
        const HttpResponse response = co_await std::move(sending);
        // A cancelled probe contributes nothing, also when its answer was already in.
        if (!response.isSuccess() || cancel.isCancelled())
            co_return QList<DetectedModel>();
        // Parsing stays inside the try block so that its error for a malformed body ends as an
        // empty list too.
        co_return parse(server, response.body, base);
    } catch (const std::exception &) {
        // Refused, silent, cut off, too large, cancelled or not JSON: this server offers nothing.
        co_return QList<DetectedModel>();
    }
}

} // namespace

QString rawValue(Runtime runtime)
{
    return runtime == Runtime::ollama ? QStringLiteral("ollama") : QStringLiteral("llamaCpp");
}

// The match is exact and case-sensitive: "Ollama", the display name, gives nothing.
std::optional<Runtime> runtimeFromRawValue(const QString &raw)
{
    if (raw == u"ollama")
        return Runtime::ollama;
    if (raw == u"llamaCpp")
        return Runtime::llamaCpp;
    return std::nullopt;
}

QString displayName(Runtime runtime)
{
    return runtime == Runtime::ollama ? QStringLiteral("Ollama") : QStringLiteral("llama.cpp");
}

size_t qHash(const DetectedModel &model, size_t seed)
{
    // Hashes the same four fields that equality compares, so equal models hash alike; a field
    // added to the struct should be added here only if equality also sees it.
    return qHashMulti(seed, model.endpoint, model.modelID, model.label, rawValue(model.runtime));
}

QList<DetectedModel> parseOllamaTagsResponse(const QByteArray &body, const QUrl &base)
{
    return parse(ollama, body, base);
}

QList<DetectedModel> parseLlamaCppModelsResponse(const QByteArray &body, const QUrl &base)
{
    return parse(llamaCpp, body, base);
}

QCoro::Task<QList<DetectedModel>> probeOllama(QUrl base, int timeoutMs, QNetworkAccessManager *session,
                                              CancellationToken cancel)
{
    return probe(ollama, std::move(base), timeoutMs, QPointer<QNetworkAccessManager>(session), std::move(cancel));
}

QCoro::Task<QList<DetectedModel>> probeLlamaCpp(QUrl base, int timeoutMs, QNetworkAccessManager *session,
                                                CancellationToken cancel)
{
    return probe(llamaCpp, std::move(base), timeoutMs, QPointer<QNetworkAccessManager>(session), std::move(cancel));
}

QCoro::Task<QList<DetectedModel>> detect(QUrl ollamaBase, QUrl llamaCppBase, int timeoutMs, QNetworkAccessManager *session,
                                         CancellationToken cancel)
{
    // Both start here, before either is awaited: the two servers are asked at the same time.
    QCoro::Task<QList<DetectedModel>> ollamaProbe = probeOllama(std::move(ollamaBase), timeoutMs, session, cancel);
    QCoro::Task<QList<DetectedModel>> llamaCppProbe = probeLlamaCpp(std::move(llamaCppBase), timeoutMs, session, cancel);
    QList<DetectedModel> models = co_await std::move(ollamaProbe);
    models += co_await std::move(llamaCppProbe);
    // The runtime is compared by raw value, and "llamaCpp" sorts before "ollama", which puts
    // llama.cpp's models first although Ollama's were appended first. Being stable, the sort
    // leaves identifiers that compare equal in their server's order.
    std::stable_sort(models.begin(), models.end(), [](const DetectedModel &a, const DetectedModel &b) {
        const QString runtimeA = rawValue(a.runtime);
        const QString runtimeB = rawValue(b.runtime);
        if (runtimeA != runtimeB)
            return runtimeA < runtimeB;
        return Collation::compare(a.modelID, b.modelID) < 0;
    });
    co_return models;
}

} // namespace Pelk::LocalAIDetector
