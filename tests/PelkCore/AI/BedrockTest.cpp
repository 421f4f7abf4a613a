/*
 * Drives the Bedrock summariser and the model lister against two kinds of local peer. BedrockPeer
 * verifies the signature and reports what it received, so the wire tests read path, headers and
 * body back from it; AIHttpPeer plays back a fixed status and body for the failures. Both clients
 * are given the peer's URL as their endpoint. The parsers are also called directly on hand-written
 * bytes. failureOf and readStream turn a thrown error or an ended stream into a sentence that is
 * compared whole.
 */
#include "TestRegistry.h"
#include "AIHttpPeer.h"
#include "AIStreamReading.h"
#include "BedrockPeer.h"

#include "AI/BedrockModelLister.h"
#include "AI/BedrockSummariser.h"
#include "Platform/BlockingWait.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

using namespace Pelk;
using namespace PelkTest;

namespace {

// Keys without a session token: no x-amz-security-token header may go out with them. The "/" and
// "+" in the secret would give another signature if it were percent-encoded before signing.
const BedrockCredentials keys{QStringLiteral("AKIDPELKTEST"), QStringLiteral("wJjzo/Q1JDQVN+yLcCuxGJudrwkd"), std::nullopt};
// Temporary keys, whose token has to be sent and signed along with the request.
const BedrockCredentials tokenKeys{QStringLiteral("ASIAPELKTEST"), QStringLiteral("tmp/secret+key"),
                                   QStringLiteral("FQoGZXIvYXdzEPELK//token")};




// Builds a summariser that talks to the given endpoint. The region defaults to a valid one, so
// only the test about bad regions has to name it.
std::shared_ptr<BedrockSummariser> summariser(const BedrockCredentials &credentials, const QString &model, const QUrl &endpoint,
                                              const QString &region = QStringLiteral("us-west-2"))
{
    return std::make_shared<BedrockSummariser>(credentials, region, model, nullptr, endpoint);
}

} // namespace

class BedrockTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // botocore accepts each signed Converse request: the model id is one path segment (its
    // colon kept, a space, "%" and "/" encoded), with and without a session token; the answer
    // is the text blocks joined and trimmed.
    void converseIsSignedAsBotocoreChecks_data()
    {
        QTest::addColumn<QString>("model");
        // The path as it stands on the wire, still percent-encoded.
        QTest::addColumn<QByteArray>("path");
        QTest::addColumn<bool>("withToken");
        QTest::newRow("default model") << defaultModel(AIProviderKind::bedrock)
                                       << QByteArray("/model/anthropic.claude-3-5-sonnet-20241022-v2:0/converse") << false;
        // Each space becomes %20 and the "%" itself %25, so "my model 100%" is sent as
        // "my%20model%20100%25". A bare "%" would read as the start of an escape.
        QTest::newRow("space and percent") << "my model 100%" << QByteArray("/model/my%20model%20100%25/converse") << false;
        // The colons of the ARN stay, but its "/" becomes %2F; left plain, it would cut the model
        // id into two path segments.
        QTest::newRow("inference-profile ARN")
            << "arn:aws:bedrock:us-west-2:123456789012:inference-profile/us.anthropic.claude"
            << QByteArray("/model/arn:aws:bedrock:us-west-2:123456789012:inference-profile%2Fus.anthropic.claude/converse")
            << false;
        QTest::newRow("session token") << "anthropic.claude/v2" << QByteArray("/model/anthropic.claude%2Fv2/converse") << true;
    }

    void converseIsSignedAsBotocoreChecks()
    {
        QFETCH(QString, model);
        QFETCH(QByteArray, path);
        QFETCH(bool, withToken);
        const BedrockCredentials &credentials = withToken ? tokenKeys : keys;
        // The peer has to accept the very keys the summariser signs with, or the request is
        // refused.
        BedrockPeer peer(credentials);
        QVERIFY2(peer.isRunning(), "python3-botocore peer did not start (scripts/packages/test/ai.txt)");
        const auto provider = summariser(credentials, model, peer.url());
        // The answer names the model in its plain spelling, not in the encoded one of the path.
        QCOMPARE(blockingWait(provider->summariseDiff(QStringLiteral("diff"))), QStringLiteral("Model ") + model);
        const QList<QJsonObject> seen = peer.requests();
        // One call makes one request: no probe before it and no retry after it.
        QCOMPARE(seen.size(), 1);
        QVERIFY(seen.first().value("verified").toBool());
        QCOMPARE(seen.first().value("path").toString().toLatin1(), path);
        const QJsonObject headers = seen.first().value("headers").toObject();
        // The token header must be present just when the credentials hold a token. The next two
        // checks look at the list of signed headers inside the authorization value: with a token
        // it must name that header too, and without one it names x-amz-date but not the token.
        QCOMPARE(headers.contains("x-amz-security-token"), withToken);
        QVERIFY(headers.value("authorization").toString().contains(withToken ? "x-amz-security-token" : "x-amz-date"));
        QCOMPARE(headers.value("authorization").toString().contains("x-amz-security-token"), withToken);
        const QJsonObject body = QJsonDocument::fromJson(seen.first().value("body").toString().toUtf8()).object();
        // keys() returns the names sorted. The comparison also shows that the model id is in the
        // path alone and not in the body.
        QCOMPARE(body.keys(), (QStringList{"inferenceConfig", "messages"}));
        QCOMPARE(body.value("inferenceConfig").toObject(), (QJsonObject{{"maxTokens", 400}, {"temperature", 0.2}}));
        QCOMPARE(body.value("messages").toArray().first().toObject().value("content").toArray().first().toObject().value("text").toString(),
                 QStringLiteral("Summarise the following git diff in one short paragraph (≤ 4 sentences). Lead with the "
                                "change's intent, not file names. Use plain English.\n\ndiff"));
    }

    // Signed with the wrong secret, the request is refused with AWS's message; its stream
    // form ends with that failure alone.
    void signatureMismatchIsReported()
    {
        BedrockPeer peer(keys);
        QVERIFY(peer.isRunning());
        // Only the secret differs. The access key is still one the peer knows, so the refusal
        // comes from the signature and not from an unknown key.
        BedrockCredentials wrong = keys;
        wrong.secretKey = QStringLiteral("not-the-secret");
        const auto provider = summariser(wrong, QStringLiteral("m"), peer.url());
        const QString expected = QStringLiteral("HTTP 403: The request signature we calculated does not match the signature you "
                                                "provided. Check your AWS Secret Access Key and signing method. Consult the "
                                                "service documentation for details.");
        QCOMPARE(failureOf(provider->summariseDiff({})), expected);
        const StreamRead<QString> read = blockingWait(readStream(provider->streamSummariseDiff({})));
        QVERIFY(read.values.isEmpty());
        QCOMPARE(read.error, std::optional<QString>(expected));
    }

    // A region that is not a region name sends nothing.
    void invalidRegionSendsNothing()
    {
        // The answer does not matter here; the peer exists to count connections.
        AIHttpPeer peer([](const AIHttpPeer::Request &) { return AIHttpPeer::Answer{}; });
        // In a host name built from the region, the "#" would end the host and leave one under
        // example.com. The region is refused even though an endpoint is given and no such name is
        // needed.
        const QString region = QStringLiteral("us-east-1.example.com#");
        const QString expected = QStringLiteral("The AWS region “us-east-1.example.com#” is not valid.");
        QCOMPARE(failureOf(summariser(keys, QStringLiteral("m"), peer.url(), region)->summariseDiff({})), expected);
        QCOMPARE(failureOf(BedrockModelLister::list(keys, region, nullptr, peer.url())), expected);
        QCOMPARE(failureOf(BedrockModelLister::list(keys, QString(), nullptr, peer.url())),
                 QStringLiteral("The AWS region “” is not valid."));
        // Counts connections rather than requests, so the refusal must come before a socket is
        // opened.
        QCOMPARE(peer.connections, 0);
    }

    void statusFailures_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("expected");
        // Without the secret 300 characters are left, and the cut at 200 keeps 120 "a" and 80 "b".
        // The removal must come before the cut: the other way round the secret would use up part
        // of the 200 and fewer than 80 "b" would remain.
        const QByteArray plain = QByteArray(120, 'a') + keys.secretKey.toUtf8() + QByteArray(180, 'b');
        QTest::newRow("500 plain text, secret cut")
            << 500 << plain << QStringLiteral("HTTP 500: ") + QString(120, u'a') + QString(80, u'b');
        // Nothing of a body that can't be decoded is quoted; the sentence stops after the colon
        // and its space.
        QTest::newRow("not UTF-8") << 502 << QByteArray("\xff\xfe") << QStringLiteral("HTTP 502: ");
        // When the body is JSON with a message, that message is shown in place of the raw JSON.
        QTest::newRow("JSON message") << 400 << QByteArray("{\"message\":\"Malformed input request.\"}")
                                      << QStringLiteral("HTTP 400: Malformed input request.");
        // The service's own sentence is shown whole, however long; only a secret is cut.
        const QString longMessage = QString(150, u'm') + keys.secretKey + QString(150, u'n');
        // 300 characters remain once the secret is out, more than the 200 kept of plain text, and
        // all of them are expected.
        QTest::newRow("long JSON message, secret cut")
            << 403 << QJsonDocument(QJsonObject{{QStringLiteral("message"), longMessage}}).toJson()
            << QStringLiteral("HTTP 403: ") + QString(150, u'm') + QString(150, u'n');
    }

    void statusFailures()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, expected);
        // An Answer holds the status, extra headers, the pieces of the body and the pause between
        // them; here the body goes out as one piece. The script captures copies, so it does not
        // depend on the slot's variables.
        AIHttpPeer peer([status, body](const AIHttpPeer::Request &) { return AIHttpPeer::Answer{status, {}, {body}, 0}; });
        QCOMPARE(failureOf(summariser(keys, QStringLiteral("m"), peer.url())->summariseDiff({})), expected);
    }

    void parseConverseResponse_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("expected");
        // The blocks are joined with nothing between them.
        QTest::newRow("two text blocks") << QByteArray("{\"output\":{\"message\":{\"content\":[{\"text\":\"a\"},{\"text\":\"b\"}]}}}")
                                         << "ab";
        QTest::newRow("white space only") << QByteArray("{\"output\":{\"message\":{\"content\":[{\"text\":\" \\n \"}]}}}") << "";
        // No text block at all is a failure, whereas the blank text in the row above is a valid,
        // empty answer.
        QTest::newRow("only other blocks") << QByteArray("{\"output\":{\"message\":{\"content\":[{\"image\":{}}]}}}")
                                           << "Bedrock returned no text in the response.";
        QTest::newRow("array") << QByteArray("[]") << "Bedrock response wasn't a JSON object.";
        // A message at the top level is the service's own error, so its sentence is passed on
        // instead of the one about an unexpected shape.
        QTest::newRow("message") << QByteArray("{\"message\":\"Throttled\"}") << "Bedrock: Throttled";
        QTest::newRow("no content") << QByteArray("{\"output\":{\"message\":{}}}") << "Unexpected Bedrock response shape.";
        // One malformed block fails the whole answer, although the first block has text.
        QTest::newRow("block not an object") << QByteArray("{\"output\":{\"message\":{\"content\":[{\"text\":\"a\"},3]}}}")
                                             << "Unexpected Bedrock response shape.";
    }

    void parseConverseResponse()
    {
        QFETCH(QByteArray, body);
        QFETCH(QString, expected);
        // The expected column holds either the returned text or the error's sentence, and both
        // ways out are compared with it.
        try {
            QCOMPARE(BedrockSummariser::parseConverseResponse(body), expected);
        } catch (const AIError &error) {
            QCOMPARE(error.message(), expected);
        }
    }

    // Sends nothing, so an empty endpoint will do.
    void providerLabel()
    {
        QCOMPARE(summariser(keys, defaultModel(AIProviderKind::bedrock), {})->providerLabel(),
                 QStringLiteral("AWS Bedrock (anthropic.claude-3-5-sonnet-20241022-v2:0)"));
    }

    // The listing, signed as botocore checks it: text models that are active, grouped by
    // provider (case-insensitive) and ordered by model name.
    void listingIsSignedFilteredAndSorted()
    {
        BedrockPeer peer(tokenKeys);
        QVERIFY(peer.isRunning());
        const QList<BedrockModelLister::Model> models =
            blockingWait(BedrockModelLister::list(tokenKeys, QStringLiteral("eu-central-1"), nullptr, peer.url()));
        QStringList ids;
        for (const BedrockModelLister::Model &model : models)
            ids << model.modelID;
        // Amazon comes before Anthropic and Meta, and within Anthropic Haiku comes before Sonnet.
        QCOMPARE(ids, (QStringList{"amazon.embed", "anthropic.haiku", "anthropic.sonnet", "meta.llama3"}));
        QVERIFY(!models.first().supportsConverse); // no text in
        QVERIFY(models.at(1).supportsConverse);
        // The label is the provider and the model name, joined by a middle dot.
        QCOMPARE(models.at(1).displayLabel(), QStringLiteral("Anthropic · claude Haiku"));
        const QList<QJsonObject> seen = peer.requests();
        QCOMPARE(seen.size(), 1);
        QVERIFY(seen.first().value("verified").toBool());
        QCOMPARE(seen.first().value("method").toString(), QStringLiteral("GET"));
        QCOMPARE(seen.first().value("path").toString(), QStringLiteral("/foundation-models"));
    }

    void listingFailures_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("expected");
        // 500 characters come in and 200 are quoted, the same cut as for the summariser's
        // failures.
        QTest::newRow("403 long body") << 403 << QByteArray(500, 'x') << QStringLiteral("HTTP 403: ") + QString(200, u'x');
        QTest::newRow("top-level array") << 200 << QByteArray("[]")
                                         << QStringLiteral("Couldn't decode Bedrock response: missing modelSummaries array");
        // One entry that is not an object spoils the whole list; it is not skipped. The sentence
        // is the same as for a missing array.
        QTest::newRow("summary not an object") << 200 << QByteArray("{\"modelSummaries\":[1]}")
                                               << QStringLiteral("Couldn't decode Bedrock response: missing modelSummaries array");
        // 8 << 20 is 8388608 bytes, and the extra one passes the limit. The body is blanks only,
        // so the sentence also shows that the size is judged before anything is parsed.
        QTest::newRow("past 8 MiB") << 200 << QByteArray((8 << 20) + 1, ' ')
                                    << QStringLiteral("The AI provider's answer passed the limit of 8 MiB.");
    }

    void listingFailures()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, expected);
        AIHttpPeer peer([status, body](const AIHttpPeer::Request &) { return AIHttpPeer::Answer{status, {}, {body}, 0}; });
        QCOMPARE(failureOf(BedrockModelLister::list(keys, QStringLiteral("us-east-1"), nullptr, peer.url())), expected);
    }

    void emptyListing()
    {
        // An empty array is a valid answer with no models, unlike a missing array, which is a
        // failure.
        QVERIFY(BedrockModelLister::parseListResponse("{\"modelSummaries\":[]}").isEmpty());
    }
};

PELK_TEST_CLASS(BedrockTest)

#include "BedrockTest.moc"
