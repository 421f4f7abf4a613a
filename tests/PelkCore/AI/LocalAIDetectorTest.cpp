/*
 * Checks how local model servers are found and listed, with scripted HTTP servers playing both
 * runtimes. A test builds its servers from a path and a JSON body, hands their addresses to the
 * detector, waits for the result with blockingWait and compares the models that come back. The
 * parsers are also run directly on bytes, without a server, to pin which JSON shapes count as a
 * listing. Failures are expected to shorten the list, not to surface as errors, so the failure
 * tests compare with an empty or partial list.
 */
#include "RefusingPort.h"
#include "TestRegistry.h"
#include "ScriptedHttpServer.h"

#include "AI/AISummariser.h"
#include "AI/LocalAIDetector.h"
#include "Platform/BlockingWait.h"

#include <QElapsedTimer>
#include <QTest>

using namespace Pelk;
using namespace PelkTest;
using LocalAIDetector::DetectedModel;
using LocalAIDetector::Runtime;

namespace {

// A model server of the test's own: the listing at its path, 404 anywhere else.
ScriptedHttpServer::Script listing(const QByteArray &path, const QByteArray &body, int status = 200)
{
    // The lambda captures copies, so the script stays valid after the arguments of listing() are
    // gone. Since another method or target gets a 404, a test that sees models has also shown that
    // the detector sent a GET to exactly this path.
    return [path, body, status](const ScriptedHttpServer::Request &request) {
        ScriptedHttpServer::Answer answer;
        answer.headers = {{"Content-Type", "application/json"}};
        if (request.method != "GET" || request.target != path) {
            answer.status = 404;
            return answer;
        }
        answer.status = status;
        answer.body = body;
        return answer;
    };
}

// Tests of what servers answer give them time enough on a loaded machine; the 0.2 s limit is
// tested with servers that never answer in time.
constexpr int generousMs = 10000;

// Both listings are deliberately out of order ("b" before "A", "z" before "a") and carry extra
// members such as "size", so a match with expectedBoth needs sorting and tolerance of unknown
// members.
const QByteArray llamaModels = R"({"object": "list", "data": [{"id": "b"}, {"id": "A", "object": "model"}]})";
const QByteArray ollamaModels = R"({"models": [{"name": "z", "size": 1}, {"name": "a"}]})";

QStringList labels(const QList<DetectedModel> &models)
{
    QStringList out;
    for (const DetectedModel &model : models)
        out << model.label;
    return out;
}

// The four models of both servers, in the order detection gives them.
QList<DetectedModel> expectedBoth(const QUrl &ollama, const QUrl &llamaCpp)
{
    // llama.cpp comes before Ollama although detect() takes the Ollama base first. The endpoint is
    // the base address, without the path of the listing.
    return {
        {llamaCpp, QStringLiteral("A"), QStringLiteral("llama.cpp \u00b7 A"), Runtime::llamaCpp},
        {llamaCpp, QStringLiteral("b"), QStringLiteral("llama.cpp \u00b7 b"), Runtime::llamaCpp},
        {ollama, QStringLiteral("a"), QStringLiteral("Ollama \u00b7 a"), Runtime::ollama},
        {ollama, QStringLiteral("z"), QStringLiteral("Ollama \u00b7 z"), Runtime::ollama},
    };
}

} // namespace

// Lets an Answer be a column of a data-driven test. The macro has to stand at global scope,
// outside the anonymous namespace.
Q_DECLARE_METATYPE(ScriptedHttpServer::Answer)

class LocalAIDetectorTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void bothServersSortedByRuntimeThenIdentifier()
    {
        ScriptedHttpServer ollama(listing("/api/tags", ollamaModels));
        ScriptedHttpServer llamaCpp(listing("/v1/models", llamaModels));
        const QList<DetectedModel> models =
            blockingWait(LocalAIDetector::detect(ollama.url(), llamaCpp.url(), generousMs));
        QCOMPARE(models, expectedBoth(ollama.url(), llamaCpp.url()));
        // One request per server: the listing is neither retried nor looked for at a second path.
        QCOMPARE(ollama.requests.size(), 1);
        QCOMPARE(llamaCpp.requests.size(), 1);
    }

    // A base with a path of its own keeps it; the same identifier on both servers is listed
    // once per server.
    void basePathAndSharedIdentifier()
    {
        // The script compares the whole target, so joining the base "/proxy/" and the listing path
        // with a doubled slash would get a 404 and lose the Ollama models. The repeated "m" shows
        // that duplicates within one server are kept too.
        ScriptedHttpServer ollama(listing("/proxy/api/tags", R"({"models": [{"name": "m"}, {"name": "m"}]})"));
        ScriptedHttpServer llamaCpp(listing("/v1/models", R"({"data": [{"id": "m"}]})"));
        QUrl ollamaBase = ollama.url();
        ollamaBase.setPath(QStringLiteral("/proxy/"));
        const QList<DetectedModel> models = blockingWait(LocalAIDetector::detect(ollamaBase, llamaCpp.url(), generousMs));
        QCOMPARE(labels(models), (QStringList{"llama.cpp \u00b7 m", "Ollama \u00b7 m", "Ollama \u00b7 m"}));
        // Index 1 is the first Ollama model, after the single llama.cpp one. Its endpoint keeps
        // the base as given, trailing slash included.
        QCOMPARE(models.at(1).endpoint, ollamaBase);
        QCOMPARE(models.at(0).endpoint, llamaCpp.url());
    }

    void listingShapes_data()
    {
        QTest::addColumn<bool>("ollama");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QStringList>("ids");
        QTest::newRow("no list member") << true << QByteArray(R"({"data": [{"name": "a"}]})") << QStringList();
        QTest::newRow("list is an object") << true << QByteArray(R"({"models": {"name": "a"}})") << QStringList();
        // One entry that isn't an object voids the whole listing, the good "a" included. Entries
        // that are objects but lack a usable name are skipped one by one, as the row with bad
        // names shows.
        QTest::newRow("an entry not an object") << false << QByteArray(R"({"data": [{"id": "a"}, "b"]})") << QStringList();
        QTest::newRow("top level an array") << false << QByteArray(R"([{"id": "a"}])") << QStringList();
        // "y" stays ahead of "x": the parser keeps the server's order, and sorting belongs to
        // detection.
        QTest::newRow("bad names skipped, order kept")
            << true << QByteArray(R"({"models": [{"name": ""}, {"name": "y"}, {"name": 3}, {}, {"name": "x"}]})")
            << QStringList{"y", "x"};
        QTest::newRow("other server's member ignored") << false << QByteArray(R"({"data": [{"name": "a"}, {"id": "b"}]})")
                                                       << QStringList{"b"};
        QTest::newRow("markup in a name is only text")
            << false << QByteArray(R"({"data": [{"id": "<b>x</b>"}]})") << QStringList{"<b>x</b>"};
    }

    void listingShapes()
    {
        QFETCH(bool, ollama);
        QFETCH(QByteArray, body);
        QFETCH(QStringList, ids);
        const QUrl base(QStringLiteral("http://127.0.0.1:1"));
        const QList<DetectedModel> models = ollama ? LocalAIDetector::parseOllamaTagsResponse(body, base)
                                                   : LocalAIDetector::parseLlamaCppModelsResponse(body, base);
        QStringList found;
        for (const DetectedModel &model : models)
            found << model.modelID;
        QCOMPARE(found, ids);
        // Text that isn't JSON throws, while JSON of the wrong shape gives an empty list. The
        // check doesn't depend on the row and is repeated with each.
        QVERIFY_THROWS_EXCEPTION(AIError, LocalAIDetector::parseOllamaTagsResponse("<html>", base));
    }

    // A server that misbehaves contributes nothing, within the short limit (the request
    // default is a minute).
    void misbehavingServerContributesNothing_data()
    {
        QTest::addColumn<ScriptedHttpServer::Answer>("answer");
        QTest::addColumn<bool>("listen");
        const auto answer = [](int status, const QByteArray &body) {
            ScriptedHttpServer::Answer a;
            a.status = status;
            a.body = body;
            return a;
        };
        // The error rows carry a body that would parse, so only the status can be what empties the
        // result.
        QTest::newRow("404 with a listing") << answer(404, ollamaModels) << true;
        QTest::newRow("500 with a listing") << answer(500, ollamaModels) << true;
        QTest::newRow("HTML") << answer(200, "<html><body>It works</body></html>") << true;
        // Valid JSON, but past the 1 MiB a listing may take.
        QTest::newRow("past 1 MiB") << answer(200, ollamaModels + QByteArray(1 << 20, ' ')) << true;
        ScriptedHttpServer::Answer silent;
        silent.silent = true;
        QTest::newRow("accepts, never answers") << silent << true;
        // A byte every 150 ms never trips an idle limit of 200 ms: the deadline ends it.
        ScriptedHttpServer::Answer trickle = answer(200, ollamaModels + QByteArray(200, ' '));
        // The 200 bytes of padding alone take 200 × 150 ms = 30 s, so waiting for the whole body
        // would also break the 5 s guard of the test.
        trickle.trickleMs = 150;
        QTest::newRow("answers too slowly") << trickle << true;
        // The answer is a placeholder: with listen false the probe goes to a refusing port and the
        // script is never asked.
        QTest::newRow("nothing listening") << ScriptedHttpServer::Answer() << false;
    }

    void misbehavingServerContributesNothing()
    {
        QFETCH(ScriptedHttpServer::Answer, answer);
        QFETCH(bool, listen);
        // Answers alike at any path, so the result can't be put down to a wrong target.
        ScriptedHttpServer bad([answer](const ScriptedHttpServer::Request &) { return answer; });
        const PelkTest::RefusingPort closed;
        const QUrl ollamaBase = listen ? bad.url() : closed.httpUrl();
        QElapsedTimer clock;
        clock.start();
        // Uses the default limit and not generousMs, because the limit itself is under test here.
        const QList<DetectedModel> models =
            blockingWait(LocalAIDetector::probeOllama(ollamaBase, LocalAIDetector::defaultTimeoutMs, nullptr));
        QCOMPARE(labels(models), QStringList());
        // A guard, not a speed target: far under the request default of 60 s, far over 0.2 s.
        QVERIFY2(clock.elapsed() < 5000, qPrintable(QString::number(clock.elapsed())));
    }

    // The other server's models come all the same.
    void oneServerFailingLeavesTheOther()
    {
        // The body is a good listing under status 500. The failure must neither reach blockingWait
        // as an exception nor hold back the llama.cpp models.
        ScriptedHttpServer failing(listing("/api/tags", ollamaModels, 500));
        ScriptedHttpServer llamaCpp(listing("/v1/models", llamaModels));
        const QList<DetectedModel> models = blockingWait(LocalAIDetector::detect(failing.url(), llamaCpp.url(), generousMs));
        QCOMPARE(labels(models), (QStringList{"llama.cpp \u00b7 A", "llama.cpp \u00b7 b"}));
    }

    void nothingAnywhere()
    {
        // Two separate ports that refuse connections: finding no server is an ordinary empty
        // result, not an error.
        const PelkTest::RefusingPort ollama;
        const PelkTest::RefusingPort llamaCpp;
        QVERIFY(blockingWait(LocalAIDetector::detect(ollama.httpUrl(), llamaCpp.httpUrl())).isEmpty());
    }

    void cancelledDetectionIsEmpty()
    {
        ScriptedHttpServer ollama(listing("/api/tags", ollamaModels));
        CancellationSource cancel;
        // Cancelled before detection starts. The Ollama server has a valid listing ready, so the
        // empty result is owed to the token, and it comes as an empty list, not as an exception.
        cancel.cancel();
        const PelkTest::RefusingPort closed;
        QVERIFY(blockingWait(LocalAIDetector::detect(ollama.url(), closed.httpUrl(), 200, nullptr, cancel.token())).isEmpty());
    }

    void runtimes()
    {
        QCOMPARE(LocalAIDetector::runtimeFromRawValue(QStringLiteral("llamaCpp")), std::optional(Runtime::llamaCpp));
        QCOMPARE(LocalAIDetector::runtimeFromRawValue(QStringLiteral("ollama")), std::optional(Runtime::ollama));
        // Raw values match exactly, case included: the names used in labels, "Ollama" and
        // "llama.cpp", are not raw values.
        QCOMPARE(LocalAIDetector::runtimeFromRawValue(QStringLiteral("Ollama")), std::nullopt);
        QCOMPARE(LocalAIDetector::runtimeFromRawValue(QStringLiteral("llama.cpp")), std::nullopt);
    }
};

PELK_TEST_CLASS(LocalAIDetectorTest)

// The servers on the ports the settings pane probes. Runs alone (a ctest resource lock) and
// skips when another program holds either port.
class LocalAIDefaultPortsTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void defaultPorts()
    {
        ScriptedHttpServer ollama(listing("/api/tags", ollamaModels), 11434);
        ScriptedHttpServer llamaCpp(listing("/v1/models", llamaModels), 8080);
        // A server that couldn't take its fixed port isn't listening. Going on would query
        // whatever program holds the port.
        if (!ollama.isListening() || !llamaCpp.isListening())
            QSKIP("port 11434 or 8080 of 127.0.0.1 is taken by another program");
        const QList<DetectedModel> models = blockingWait(
            LocalAIDetector::detect(LocalAIDetector::defaultOllamaBase, LocalAIDetector::defaultLlamaCppBase, generousMs));
        // The addresses are spelled out and not taken from the constants, so a change of host,
        // port or trailing slash in the default bases fails here.
        QCOMPARE(models, expectedBoth(QUrl(QStringLiteral("http://127.0.0.1:11434")), QUrl(QStringLiteral("http://127.0.0.1:8080"))));
    }
};

PELK_TEST_CLASS(LocalAIDefaultPortsTest)

#include "LocalAIDetectorTest.moc"
