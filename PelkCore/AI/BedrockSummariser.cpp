/*
 * Answers a prompt with one signed Converse call to Bedrock. complete checks the region, builds
 * the URL and JSON body, signs both, awaits the response, and then either raises the HTTP failure
 * or hands the body to parseConverseResponse. The configuration is set in the constructor and just
 * read afterwards, so calls share no changing state. Failures are thrown as exceptions and reach
 * whoever awaits the task.
 */
#include "BedrockSummariser.h"

#include "AIExchange.h"
#include "AIPrompts.h"
#include "BedrockEndpoint.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace Pelk {

namespace {

AIError statusError(const HttpResponse &response, const QStringList &secrets)
{
    QString detail;
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(response.body, &parseError);
    const QJsonValue message = document.object().value(QLatin1String("message"));
    // A JSON body with a "message" text gives its sentence: status 403 with {"message":"Access
    // denied"} reads "HTTP 403: Access denied". Other bodies, such as a proxy's HTML page, fall
    // back to an excerpt. Both ways receive the secrets to remove.
    if (parseError.error == QJsonParseError::NoError && document.isObject() && message.isString())
        detail = AIPrompts::redacted(message.toString(), secrets); // the service's sentence, whole
    else
        detail = AIPrompts::bodyExcerpt(response.body, secrets);
    return AIError::providerError(QStringLiteral("HTTP ") + QString::number(response.status) + QStringLiteral(": ")
                                  + detail);
}

} // namespace

BedrockSummariser::BedrockSummariser(BedrockCredentials credentials, QString region, QString model,
                                     QNetworkAccessManager *session, QUrl endpoint)
    : m_credentials(std::move(credentials))
    , m_region(std::move(region))
    , m_model(std::move(model))
    , m_session(session)
    , m_endpoint(std::move(endpoint))
{
}

QString BedrockSummariser::providerLabel() const
{
    return QStringLiteral("AWS Bedrock (") + m_model + QLatin1Char(')');
}

// The result is already encoded and must be joined to an encoded URL. For example, "my model"
// becomes "/model/my%20model/converse".
QString BedrockSummariser::conversePath(const QString &model)
{
    // Sub-delimiters, ":" and "@" stay as they are; "/" is encoded so the id stays one segment
    // (an inference-profile ARN holds one).
    return QStringLiteral("/model/") + QString::fromLatin1(QUrl::toPercentEncoding(model, "!$&'()*+,:=@"))
        + QStringLiteral("/converse");
}

QCoro::Task<QString> BedrockSummariser::complete(QString prompt) const
{
    // The members are read again after the wait, when a status error needs the credentials, so the
    // frame holds the object until then. If no shared_ptr owns it, lock() gives null without
    // throwing, and the caller must keep the object alive.
    const std::shared_ptr<const AISummariser> keepAlive = weak_from_this().lock();
    BedrockEndpoint::checkRegion(m_region);
    const QUrl root = BedrockEndpoint::runtimeRoot(m_region, m_endpoint);
    // Joining encoded text keeps a "%2F" in the model id as it is; QUrl::setPath in its default
    // mode would take the "%" literally and encode it again, giving "%252F".
    const QUrl url = QUrl::fromEncoded(root.toEncoded(QUrl::StripTrailingSlash) + conversePath(m_model).toLatin1(),
                                       QUrl::StrictMode);
    if (!url.isValid())
        throw AIError::providerError(QStringLiteral("The Bedrock model id “%1” can't be sent.").arg(m_model));
    const QJsonObject body{
        {QStringLiteral("messages"),
         QJsonArray{QJsonObject{{QStringLiteral("role"), QStringLiteral("user")},
                                {QStringLiteral("content"), QJsonArray{QJsonObject{{QStringLiteral("text"), prompt}}}}}}},
        {QStringLiteral("inferenceConfig"),
         QJsonObject{{QStringLiteral("maxTokens"), 400}, {QStringLiteral("temperature"), 0.2}}}};
    HttpRequest request = BedrockEndpoint::signedRequest(
        "POST", url, QJsonDocument(body).toJson(QJsonDocument::Compact),
        {{QStringLiteral("content-type"), QStringLiteral("application/json")},
         {QStringLiteral("accept"), QStringLiteral("application/json")}},
        m_credentials, m_region, QDateTime::currentDateTimeUtc());
    QCoro::Task<HttpResponse> sending = AIExchange::fetch(m_session, std::move(request), AIPrompts::answerLimitBytes);
    const HttpResponse response = co_await std::move(sending);
    // The status is tested first because an error body does not have the Converse answer's shape.
    if (response.status < 200 || response.status > 299)
        throw statusError(response, BedrockEndpoint::secretsOf(m_credentials));
    co_return parseConverseResponse(response.body);
}

QString BedrockSummariser::parseConverseResponse(const QByteArray &body)
{
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(body, &parseError);
    if (parseError.error != QJsonParseError::NoError)
        throw AIError::providerError(
            QStringLiteral("The AI provider's answer isn't valid JSON (%1).").arg(parseError.errorString()));
    if (!document.isObject())
        throw AIError::providerError(QStringLiteral("Bedrock response wasn't a JSON object."));
    const QJsonObject top = document.object();
    // A text at the top-level "message" is the service's error, even under a 2xx status. The
    // answer's own message is an object under "output", so the two don't collide.
    if (top.value(QLatin1String("message")).isString())
        throw AIError::providerError(QStringLiteral("Bedrock: ") + top.value(QLatin1String("message")).toString());
    const QJsonValue output = top.value(QLatin1String("output"));
    const QJsonValue message = output.toObject().value(QLatin1String("message"));
    const QJsonValue content = message.toObject().value(QLatin1String("content"));
    const auto shapeError = [] { return AIError::providerError(QStringLiteral("Unexpected Bedrock response shape.")); };
    // The lookups above can run unchecked because a missing level reads as an empty object; this
    // one test then catches a gap at each of the three levels.
    if (!output.isObject() || !message.isObject() || !content.isArray())
        throw shapeError();
    QString text;
    for (const QJsonValue &block : content.toArray()) {
        if (!block.isObject())
            throw shapeError();
        // Blocks without a text are skipped, not refused: "Fix ", an image block and "bug" give
        // "Fix bug".
        const QJsonValue piece = block.toObject().value(QLatin1String("text"));
        if (piece.isString())
            text += piece.toString();
    }
    if (text.isEmpty())
        throw AIError::providerError(QStringLiteral("Bedrock returned no text in the response."));
    return text.trimmed();
}


} // namespace Pelk
