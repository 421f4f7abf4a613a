/*
 * Fetches the foundation models of a region and turns the answer into a sorted list. list checks
 * the region, signs a GET to the control host, awaits the response and passes a 2xx body to
 * parseListResponse; other statuses become a ListError. Parsing is strict about the envelope and
 * lenient about its entries: a wrong outer shape fails the whole listing, while an incomplete or
 * unsuitable model is just left out.
 */
#include "BedrockModelLister.h"

#include "AIExchange.h"
#include "AIPrompts.h"
#include "BedrockEndpoint.h"
#include "Platform/Collation.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>

#include <algorithm>

namespace Pelk::BedrockModelLister {

namespace {

bool listsText(const QJsonValue &modalities)
{
    // A value that is not an array turns into an empty one here, so a missing modality list counts
    // as no text.
    const QJsonArray items = modalities.toArray();
    return std::any_of(items.begin(), items.end(), [](const QJsonValue &item) { return item.toString() == u"TEXT"; });
}

bool isActive(const QJsonValue &lifecycle)
{
    const QJsonValue status = lifecycle.toObject().value(QLatin1String("status"));
    // Missing lifecycle data counts as active: without an object or a status text the model stays,
    // while {"status":"LEGACY"} drops it.
    return !lifecycle.isObject() || !status.isString() || status.toString() == u"ACTIVE";
}

bool isBefore(const Model &a, const Model &b)
{
    // Model names decide the order just among entries whose provider is spelled the same.
    if (a.providerName == b.providerName)
        return Collation::compare(a.modelName, b.modelName) < 0;
    return Collation::compare(a.providerName, b.providerName) < 0;
}

} // namespace

ListError ListError::http(int status, const QString &text)
{
    return ListError(Kind::http, status, QStringLiteral("HTTP ") + QString::number(status) + QStringLiteral(": ") + text);
}

ListError ListError::decode(const QString &text)
{
    return ListError(Kind::decode, 0, QStringLiteral("Couldn't decode Bedrock response: ") + text);
}

ListError ListError::notSigned()
{
    return ListError(Kind::notSigned, 0, QStringLiteral("Couldn't sign the Bedrock request."));
}

QList<Model> parseListResponse(const QByteArray &body)
{
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(body, &parseError);
    if (parseError.error != QJsonParseError::NoError)
        throw AIError::providerError(
            QStringLiteral("The AI provider's answer isn't valid JSON (%1).").arg(parseError.errorString()));
    const QJsonValue summaries = document.object().value(QLatin1String("modelSummaries"));
    const QJsonArray items = summaries.toArray();
    // toArray yields an empty array for a value of another type, and all_of accepts that, so
    // isArray has to be tested as well. An empty modelSummaries array is valid and gives an empty
    // list.
    if (!document.isObject() || !summaries.isArray()
        || !std::all_of(items.begin(), items.end(), [](const QJsonValue &item) { return item.isObject(); }))
        throw ListError::decode(QStringLiteral("missing modelSummaries array"));
    QList<Model> models;
    for (const QJsonValue &item : items) {
        const QJsonObject summary = item.toObject();
        const QJsonValue id = summary.value(QLatin1String("modelId"));
        const QJsonValue name = summary.value(QLatin1String("modelName"));
        const QJsonValue provider = summary.value(QLatin1String("providerName"));
        if (!id.isString() || !name.isString() || !provider.isString())
            continue;
        if (!listsText(summary.value(QLatin1String("outputModalities"))) || !isActive(summary.value(QLatin1String("modelLifecycle"))))
            continue;
        // Input modalities do not filter, they set supportsConverse: a model that takes images
        // alone but writes text is listed with false.
        models.append({id.toString(), name.toString(), provider.toString(),
                       listsText(summary.value(QLatin1String("inputModalities")))});
    }
    std::stable_sort(models.begin(), models.end(), isBefore);
    return models;
}

QCoro::Task<QList<Model>> list(BedrockCredentials credentials, QString region, QNetworkAccessManager *session,
                               QUrl endpoint, CancellationToken cancel)
{
    // This comes before a URL is built from the region. As this is a coroutine, the error surfaces
    // when the task is awaited.
    BedrockEndpoint::checkRegion(region);
    QUrl url = BedrockEndpoint::controlRoot(region, endpoint);
    // The signature covers the URL, so the path has to be in place before signing.
    url.setPath(QStringLiteral("/foundation-models"));
    HttpRequest request = BedrockEndpoint::signedRequest("GET", url, {},
                                                         {{QStringLiteral("accept"), QStringLiteral("application/json")}},
                                                         credentials, region, QDateTime::currentDateTimeUtc());
    request.cancelWhen.append(cancel);
    QCoro::Task<HttpResponse> sending = AIExchange::fetch(QPointer<QNetworkAccessManager>(session), std::move(request),
                                                          AIPrompts::listingLimitBytes);
    const HttpResponse response = co_await std::move(sending);
    // The failure quotes part of the body, so the credentials' secrets go along to the excerpt.
    if (response.status < 200 || response.status > 299)
        throw ListError::http(response.status, AIPrompts::bodyExcerpt(response.body, BedrockEndpoint::secretsOf(credentials)));
    co_return parseListResponse(response.body);
}

} // namespace Pelk::BedrockModelLister
