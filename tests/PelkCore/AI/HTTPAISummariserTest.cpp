/*
 * Tests the HTTP summariser, in its chat-completions and messages shapes, against a local peer
 * that plays back scripted answers and records what was sent. A test builds a Peer from a script,
 * makes a provider with the peer's URL, runs the task or stream with blockingWait, and then looks
 * at the result, the recorded requests or the number of connections. The helpers at the top write
 * answers in both wire formats, whole or as single stream lines. Where one-shot and streamed calls
 * share a rule, such as the deadline or the size limit, both are run.
 */
#include "TestRegistry.h"
#include "AIHttpPeer.h"
#include "AIStreamReading.h"

#include "AI/AIPrompts.h"
#include "AI/HTTPAISummariser.h"
#include "Platform/BlockingWait.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QTest>

using namespace Pelk;
using namespace PelkTest;

namespace {

using Peer = AIHttpPeer;

// A whole chat-completions answer, with the text at choices[0].message.content. QJsonDocument does
// the escaping, so the text may hold line feeds and quotes.
QByteArray chatAnswer(const QString &content)
{
    return QJsonDocument(QJsonObject{{QStringLiteral("choices"),
                                      QJsonArray{QJsonObject{{QStringLiteral("message"),
                                                              QJsonObject{{QStringLiteral("content"), content}}}}}}})
        .toJson(QJsonDocument::Compact);
}

// A whole messages answer, with the text at content[0].text.
QByteArray messagesAnswer(const QString &text)
{
    return QJsonDocument(QJsonObject{{QStringLiteral("content"), QJsonArray{QJsonObject{{QStringLiteral("text"), text}}}}})
        .toJson(QJsonDocument::Compact);
}

// One data line of a chat-completions stream. The content is pasted into the JSON as it is, so the
// caller has to escape it: "\\n" in the C++ source is the two characters of a JSON escape and
// arrives as a line feed. The line ending is the caller's to add, too.
QByteArray chatDelta(const QByteArray &content)
{
    return "data: {\"choices\":[{\"delta\":{\"content\":\"" + content + "\"}}]}";
}

// One data line of a messages stream, pasted in unescaped like chatDelta. It does not write the
// "event: content_block_delta" line, without which the text is not counted.
QByteArray messagesDelta(const QByteArray &text)
{
    return "data: {\"type\":\"content_block_delta\",\"delta\":{\"type\":\"text_delta\",\"text\":\"" + text + "\"}}";
}

// A script that answers every request alike, so one peer can serve several calls in a row. The
// pieces are sent one by one with dripMs between them, and everything is captured by value because
// the script outlives this function's arguments.
Peer::Script answering(int status, QList<QByteArray> pieces, int dripMs = 0)
{
    return [status, pieces, dripMs](const Peer::Request &) { return Peer::Answer{status, {}, pieces, dripMs}; };
}

// A summariser for the given kind and base URL; the model name is fixed, and tests find it again
// in the body and in the label.
std::shared_ptr<HTTPAISummariser> provider(AIProviderKind kind, const QUrl &base, const QString &key = QStringLiteral("sk-test"))
{
    return std::make_shared<HTTPAISummariser>(kind, base, QStringLiteral("test-model"), key);
}


// The sorted names at the top level of a JSON body. Bytes that are not a JSON object give an empty
// list, so the comparison fails rather than the helper.
QStringList keysOf(const QByteArray &json)
{
    QStringList keys = QJsonDocument::fromJson(json).object().keys();
    keys.sort();
    return keys;
}

} // namespace

class HTTPAISummariserTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // The one-shot chat-completions request as sent, and its trimmed answer. The base URL's
    // "/v1" is kept, so the version is doubled; an empty key still sends "Bearer ".
    void chatCompletionsWire()
    {
        Peer peer(answering(200, {chatAnswer(QStringLiteral("  A summary.\n"))}));
        QUrl base = peer.url();
        base.setPath(QStringLiteral("/v1"));
        const auto summariser = provider(AIProviderKind::local, base, QString());
        // The two blanks in front and the line feed at the end are trimmed from a one-shot answer.
        QCOMPARE(blockingWait(summariser->summariseDiff(QString())), QStringLiteral("A summary."));

        QCOMPARE(peer.requests.size(), 1);
        const Peer::Request &sent = peer.requests.first();
        QCOMPARE(sent.method, QByteArray("POST"));
        QCOMPARE(sent.target, QByteArray("/v1/v1/chat/completions"));
        // Compared without its trailing blank, since white space at the end of a header value need
        // not survive the trip.
        QCOMPARE(sent.headers.value("authorization").trimmed(), QByteArray("Bearer"));
        QCOMPARE(sent.headers.value("content-type"), QByteArray("application/json"));
        // The header may be missing or hold anything else; a one-shot call just must not ask for
        // an event stream.
        QVERIFY(!sent.headers.contains("accept") || sent.headers.value("accept") != "text/event-stream");
        const QJsonObject body = QJsonDocument::fromJson(sent.body).object();
        // There is no "stream" key here; chatCompletionsStream expects the same list with it.
        QCOMPARE(keysOf(sent.body), (QStringList{"max_tokens", "messages", "model", "temperature"}));
        QCOMPARE(body.value("model").toString(), QStringLiteral("test-model"));
        QCOMPARE(body.value("max_tokens").toInt(), 400);
        QCOMPARE(body.value("temperature").toDouble(), 0.2);
        const QJsonObject message = body.value("messages").toArray().first().toObject();
        QCOMPARE(message.keys(), (QStringList{"content", "role"}));
        QCOMPARE(message.value("role").toString(), QStringLiteral("user"));
        // An empty text still gets the whole prompt, ending with its two line feeds.
        QCOMPARE(message.value("content").toString(), AIPrompts::diffSummary(QString()));
        QVERIFY(message.value("content").toString().endsWith(QStringLiteral("\n\n")));
    }

    void messagesWire()
    {
        // The line feeds around the answer are trimmed before it is split; otherwise the subject
        // would start with an empty line. The blank line in the middle then parts subject and
        // body.
        Peer peer(answering(200, {messagesAnswer(QStringLiteral("\nfeat: add foo\n\nBecause bar.\n"))}));
        const auto summariser = provider(AIProviderKind::anthropic, peer.url(), QStringLiteral("sk-ant"));
        const AICommitDraft draft = blockingWait(summariser->draftCommitMessage(QStringLiteral("DIFF")));
        QCOMPARE(draft, (AICommitDraft{QStringLiteral("feat: add foo"), QStringLiteral("Because bar.")}));
        const Peer::Request &sent = peer.requests.first();
        QCOMPARE(sent.target, QByteArray("/v1/messages"));
        QCOMPARE(sent.headers.value("x-api-key"), QByteArray("sk-ant"));
        QCOMPARE(sent.headers.value("anthropic-version"), QByteArray("2023-06-01"));
        // The key travels in x-api-key alone.
        QVERIFY(!sent.headers.contains("authorization"));
        // Unlike the chat-completions body, this one has no temperature.
        QCOMPARE(keysOf(sent.body), (QStringList{"max_tokens", "messages", "model"}));
        const QJsonObject body = QJsonDocument::fromJson(sent.body).object();
        QCOMPARE(body.value("messages").toArray().first().toObject().value("content").toString(),
                 AIPrompts::commitDraft(QStringLiteral("DIFF")));
        QCOMPARE(summariser->providerLabel(), QStringLiteral("Anthropic (test-model)"));
    }

    void shapeErrors_data()
    {
        QTest::addColumn<AIProviderKind>("kind");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("expected");
        const QString openAI = QStringLiteral("Unexpected OpenAI response shape.");
        const QString anthropic = QStringLiteral("Unexpected Anthropic response shape.");
        // A null is not a string, so it counts as a wrong shape and not as an empty summary.
        QTest::newRow("null content") << AIProviderKind::openAICompatible
                                      << QByteArray("{\"choices\":[{\"message\":{\"content\":null}}]}") << openAI;
        QTest::newRow("empty choices") << AIProviderKind::openAICompatible << QByteArray("{\"choices\":[]}") << openAI;
        // With a 200 the one-shot call does not look into an error object: the sentence is about
        // the shape and the provider's "no" is not shown.
        QTest::newRow("error object with 200") << AIProviderKind::openAICompatible
                                               << QByteArray("{\"error\":{\"message\":\"no\"}}") << openAI;
        // Only the first block is looked at; the text in the second does not rescue the answer.
        QTest::newRow("first block without text") << AIProviderKind::anthropic
                                                  << QByteArray("{\"content\":[{\"type\":\"tool_use\"},{\"text\":\"later\"}]}")
                                                  << anthropic;
        QTest::newRow("top-level array") << AIProviderKind::anthropic << QByteArray("[]") << anthropic;
    }

    void shapeErrors()
    {
        QFETCH(AIProviderKind, kind);
        QFETCH(QByteArray, body);
        QFETCH(QString, expected);
        Peer peer(answering(200, {body}));
        QCOMPARE(failureOf(provider(kind, peer.url())->summariseDiff(QStringLiteral("d"))), expected);
    }

    // A status failure quotes at most 200 characters of the body, never the key (as sent or
    // percent-encoded); a body that is not UTF-8 gives nothing after the colon.
    void statusFailures_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("expected");
        // The "/", "+" and "é" make the key differ from its percent-encoded form, so the two have
        // to be removed separately.
        const QString key = QStringLiteral("sk-secret/+é");
        const QByteArray echo = "{\"error\":{\"message\":\"Incorrect API key provided: " + key.toUtf8() + " also "
            + QUrl::toPercentEncoding(key) + "\"}}";
        // The 300 extra characters keep the body above 200 even after both forms of the key are
        // gone.
        const QByteArray longBody = echo + QByteArray(300, 'x');
        // Built in the order the summariser must follow: take out both forms, then keep 200
        // characters. Cutting first could leave half a key at the end, which no longer matches and
        // would be shown.
        QString cut = QString::fromUtf8(longBody).remove(key);
        cut.remove(QString::fromLatin1(QUrl::toPercentEncoding(key)));
        QTest::newRow("401 echoing the key") << 401 << longBody << QStringLiteral("HTTP 401: ") + cut.left(200);
        QTest::newRow("500 empty") << 500 << QByteArray() << QStringLiteral("HTTP 500: ");
        QTest::newRow("not UTF-8") << 502 << QByteArray("\xff\xfe bad") << QStringLiteral("HTTP 502: ");
        // 250 characters of two bytes each are 500 bytes. The limit counts characters, so 200 are
        // kept; a limit in bytes would keep 100.
        QTest::newRow("multi-byte characters count once")
            << 429 << QString(250, QChar(0x00e9)).toUtf8() << QStringLiteral("HTTP 429: ") + QString(200, QChar(0x00e9));
    }

    void statusFailures()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, expected);
        Peer peer(answering(status, {body}));
        // Has to be the same key as in the rows, or nothing would be removed from the echo.
        const auto summariser = provider(AIProviderKind::openAICompatible, peer.url(), QStringLiteral("sk-secret/+é"));
        QCOMPARE(failureOf(summariser->summariseDiff(QStringLiteral("d"))), expected);
    }

    // Chat-completions events: pieces in order, untrimmed; "[DONE]" ends the answer; lines
    // of other shapes are skipped. Each line ending (LF, CR, CR LF) ends lines alike.
    void chatCompletionsStream_data()
    {
        QTest::addColumn<QByteArray>("end");
        QTest::newRow("LF") << QByteArray("\n");
        QTest::newRow("CR") << QByteArray("\r");
        QTest::newRow("CR LF") << QByteArray("\r\n");
    }

    void chatCompletionsStream()
    {
        QFETCH(QByteArray, end);
        // Two of the ten lines count, "\nHel" and "lo ". Passed over are the comment, the empty
        // lines, "data:" without the blank after it, a delta without content and data that is not
        // JSON. The delta behind "[DONE]" must not be delivered.
        const QList<QByteArray> lines{": a comment", chatDelta("\\nHel"), "", "data:{\"choices\":[{\"delta\":{\"content\":\"no blank\"}}]}",
                                      "data: {\"choices\":[{\"delta\":{}}]}", "data: not json", chatDelta("lo "),
                                      "", "data: [DONE]", chatDelta("after")};
        // Split mid-line and between CR and LF, as a network would.
        const QByteArray whole = lines.join(end) + end;
        QList<QByteArray> pieces;
        // Seven bytes at a time, with mid() making the last piece shorter if need be. The reader
        // has to keep an unfinished line until the rest of it arrives.
        for (qsizetype at = 0; at < whole.size(); at += 7)
            pieces.append(whole.mid(at, 7));
        Peer peer(answering(200, pieces));
        const auto summariser = provider(AIProviderKind::openAICompatible, peer.url());
        const StreamRead<QString> read = blockingWait(readStream(summariser->streamSummariseDiff(QStringLiteral("d"))));
        // The line feed in front and the blank at the end stay, because a consumer joins the
        // pieces and would otherwise lose the space between words.
        QCOMPARE(read.values, (QList<QString>{QStringLiteral("\nHel"), QStringLiteral("lo ")}));
        QVERIFY(!read.error);
        const Peer::Request &sent = peer.requests.first();
        QCOMPARE(sent.headers.value("accept"), QByteArray("text/event-stream"));
        QCOMPARE(keysOf(sent.body), (QStringList{"max_tokens", "messages", "model", "stream", "temperature"}));
        QCOMPARE(QJsonDocument::fromJson(sent.body).object().value("stream"), QJsonValue(true));
    }

    // Messages events: only data under "content_block_delta" counts, and the event name stays
    // until the next "event: " line.
    void messagesStream()
    {
        // "One" and " two" share a single event line. A text that is a number gives nothing, nor
        // does "data:" without its blank. The delta under "ping" is ignored although its own type
        // says content_block_delta: the event line decides. A new content_block_delta line then
        // lets " three" through.
        const QList<QByteArray> lines{"event: message_start", "data: {\"type\":\"message_start\"}", "",
                                      "event: content_block_delta", messagesDelta("One"), messagesDelta(" two"),
                                      "data: {\"delta\":{\"text\":5}}", "data:{\"delta\":{\"text\":\"no blank\"}}",
                                      "event: ping", messagesDelta("ignored"), "event: content_block_delta",
                                      messagesDelta(" three"), "event: message_stop", "data: {}"};
        Peer peer(answering(200, {lines.join("\r\n") + "\r\n"}));
        const auto summariser = provider(AIProviderKind::anthropic, peer.url());
        const StreamRead<QString> read = blockingWait(readStream(
            summariser->streamSummariseCommit(QStringLiteral("s"), QStringLiteral("b"), QStringLiteral("st"))));
        QCOMPARE(read.values, (QList<QString>{QStringLiteral("One"), QStringLiteral(" two"), QStringLiteral(" three")}));
        QVERIFY(!read.error);
        const Peer::Request &sent = peer.requests.first();
        QCOMPARE(keysOf(sent.body), (QStringList{"max_tokens", "messages", "model", "stream"}));
        // The streamed call sends the same prompt as the one-shot text builder gives for these
        // three arguments.
        QCOMPARE(QJsonDocument::fromJson(sent.body).object().value("messages").toArray().first().toObject().value("content").toString(),
                 AIPrompts::commitExplanation(QStringLiteral("s"), QStringLiteral("b"), QStringLiteral("st")));
    }

    // An error event ends the stream with the provider's message, after the pieces before it.
    void midStreamError_data()
    {
        QTest::addColumn<AIProviderKind>("kind");
        QTest::addColumn<QByteArray>("body");
        // Here the error is known by the "error" object in its data line. "c" follows it and must
        // not be delivered.
        QTest::newRow("chat completions")
            << AIProviderKind::openAICompatible
            << QByteArray(chatDelta("a") + "\n\n" + chatDelta("b") + "\n\ndata: {\"error\":{\"message\":\"Overloaded\"}}\n\n"
                          + chatDelta("c") + "\n\n");
        // Here the error has an event line of its own, and a valid delta with its own event line
        // follows it; "c" is dropped all the same.
        QTest::newRow("messages") << AIProviderKind::anthropic
                                  << QByteArray("event: content_block_delta\n" + messagesDelta("a") + "\n" + messagesDelta("b")
                                                + "\n\nevent: error\ndata: {\"type\":\"error\",\"error\":{\"type\":"
                                                  "\"overloaded_error\",\"message\":\"Overloaded\"}}\n\n"
                                                  "event: content_block_delta\n"
                                                + messagesDelta("c") + "\n");
    }

    void midStreamError()
    {
        QFETCH(AIProviderKind, kind);
        QFETCH(QByteArray, body);
        Peer peer(answering(200, {body}));
        const StreamRead<QString> read = blockingWait(readStream(provider(kind, peer.url())->streamSummariseDiff(QStringLiteral("d"))));
        QCOMPARE(read.values, (QList<QString>{QStringLiteral("a"), QStringLiteral("b")}));
        QCOMPARE(read.error, std::optional<QString>(QStringLiteral("Overloaded")));
    }

    // A status outside 2xx ends every stream form before any element; so does a redirect,
    // which is never followed: its target sees nothing.
    void streamStatusFailures()
    {
        // The body repeats the provider's key. A stream's failure gives the status alone and
        // quotes nothing of the body, unlike the one-shot failure.
        Peer refusing(answering(401, {"{\"error\":\"bad key sk-test\"}"}));
        const auto summariser = provider(AIProviderKind::openAICompatible, refusing.url());
        const QString expected = QStringLiteral("HTTP 401 — couldn't open stream.");
        const StreamRead<QString> diff = blockingWait(readStream(summariser->streamSummariseDiff(QStringLiteral("d"))));
        QVERIFY(diff.values.isEmpty());
        QCOMPARE(diff.error, std::optional<QString>(expected));
        const StreamRead<QString> commit = blockingWait(readStream(summariser->streamSummariseCommit({}, {}, {})));
        QVERIFY(commit.values.isEmpty());
        QCOMPARE(commit.error, std::optional<QString>(expected));
        // The draft stream is built on text pieces but must pass the failure on unchanged, without
        // a first, empty draft.
        const StreamRead<AICommitDraft> draft = blockingWait(readStream(summariser->streamDraftCommitMessage({})));
        QVERIFY(draft.values.isEmpty());
        QCOMPARE(draft.error, std::optional<QString>(expected));
    }

    // A provider that is never silent for long (a piece every tenth of a second) yet never
    // done holds no task for good: the one-shot answer and the stream end at the deadline
    // (minutes, here one second) with the sentence of a server that stopped responding.
    void tricklingAnswersEndAtTheDeadline_data()
    {
        QTest::addColumn<bool>("streamed");
        QTest::newRow("one-shot") << false;
        QTest::newRow("stream") << true;
    }
    void tricklingAnswersEndAtTheDeadline()
    {
        QFETCH(bool, streamed);
        QList<QByteArray> pieces;
        // 600 pieces at 100 ms make 60 seconds, against a deadline of one. The one-shot pieces are
        // single blanks, which JSON allows in front of a value, so that answer is unfinished
        // rather than wrong.
        for (int i = 0; i < 600; ++i) // a minute of pieces in all
            pieces.append(streamed ? chatDelta("w") + "\n\n" : QByteArray(" "));
        Peer peer(answering(200, pieces, 100));
        const auto summariser = provider(AIProviderKind::openAICompatible, peer.url());
        // Checked before the override, so that the default stays tied to the HTTP layer's own
        // deadline.
        QCOMPARE(summariser->answerDeadlineMs(), HttpRequest::answerDeadlineMs);
        summariser->setAnswerDeadlineMs(1000);
        const QString stopped = QStringLiteral("The server stopped responding.");
        if (!streamed) {
            QCOMPARE(failureOf(summariser->summariseDiff(QStringLiteral("d"))), stopped);
            return;
        }
        const StreamRead<QString> read = blockingWait(readStream(summariser->streamSummariseDiff(QStringLiteral("d"))));
        QCOMPARE(read.error, std::optional<QString>(stopped));
        // Some pieces may well arrive within the second, so only an upper bound is checked: the
        // stream must have been cut before its end.
        QVERIFY(read.values.size() < 600);
    }

    void redirectsAreNotFollowed()
    {
        // Would give a valid answer if it were reached, so a redirect that was followed shows up
        // both as "stolen" and in the count of connections.
        Peer target(answering(200, {chatAnswer(QStringLiteral("stolen"))}));
        const QByteArray location = target.url().toEncoded() + "/v1/chat/completions";
        // A 307 asks for the same method and body at the new address, so following it would post
        // the prompt a second time, to another server.
        Peer redirecting([location](const Peer::Request &) {
            return Peer::Answer{307, {{"Location", location}}, {"moved"}, 0};
        });
        const auto summariser = provider(AIProviderKind::openAICompatible, redirecting.url());
        // The one-shot failure quotes the redirect's body like that of any other status outside
        // 2xx.
        QCOMPARE(failureOf(summariser->summariseDiff(QStringLiteral("d"))), QStringLiteral("HTTP 307: moved"));
        const StreamRead<QString> read = blockingWait(readStream(summariser->streamSummariseDiff(QStringLiteral("d"))));
        QCOMPARE(read.error, std::optional<QString>(QStringLiteral("HTTP 307 — couldn't open stream.")));
        // One request for the one-shot call and one for the stream.
        QCOMPARE(redirecting.requests.size(), 2);
        QCOMPARE(target.connections, 0);
    }

    // A key never goes over plain http to a host that is not a loopback address by name or
    // number, even one that resolves to this machine: nothing connects.
    void keysStayOffPlainHttp()
    {
        Peer peer(answering(200, {chatAnswer(QStringLiteral("x"))}));
        // The name ends in ".localhost" but is not "localhost" itself, and the rule goes by the
        // spelling, not by what the name resolves to.
        const QUrl base(QStringLiteral("http://keys.pelk.localhost:%1").arg(peer.port()));
        const QString expected = QStringLiteral("Pelk sends API keys only over HTTPS. Use an https base URL.");
        const auto summariser = provider(AIProviderKind::openAICompatible, base);
        QCOMPARE(failureOf(summariser->summariseDiff(QStringLiteral("d"))), expected);
        const StreamRead<QString> read = blockingWait(readStream(summariser->streamSummariseDiff(QStringLiteral("d"))));
        QCOMPARE(read.error, std::optional<QString>(expected));
        QCOMPARE(peer.connections, 0);
        // The local kind's fixed key is no secret: it may go there.
        QCOMPARE(blockingWait(provider(AIProviderKind::local, base, QStringLiteral("local"))->summariseDiff({})),
                 QStringLiteral("x"));
        // The single request is the local provider's. It shows that the name does lead to the
        // peer, so the zero connections above come from the refusal and not from a failed lookup.
        QCOMPARE(peer.requests.size(), 1);
    }

    void mayCarryKey_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("allowed");
        QTest::newRow("https") << "https://api.example.com" << true;
        QTest::newRow("http 127.0.0.1") << "http://127.0.0.1:8080" << true;
        // The whole 127.x.x.x range counts as loopback, not just 127.0.0.1.
        QTest::newRow("http 127.5.6.7") << "http://127.5.6.7" << true;
        QTest::newRow("http ::1") << "http://[::1]:1234" << true;
        // Upper and lower case make no difference in a host name.
        QTest::newRow("http localhost") << "http://LocalHost:11434" << true;
        QTest::newRow("http name under localhost") << "http://keys.pelk.localhost" << false;
        QTest::newRow("http LAN") << "http://192.168.1.20" << false;
        // The scheme counts even on a loopback address: only http and https are considered.
        QTest::newRow("ftp") << "ftp://127.0.0.1" << false;
    }

    void mayCarryKey()
    {
        QFETCH(QString, url);
        QFETCH(bool, allowed);
        QCOMPARE(AIPrompts::mayCarryKey(QUrl(url)), allowed);
    }

    // A summariser of this kind can be built; the refusal comes with the first call, through the
    // task or the stream, and before any connection.
    void bedrockKindIsRefused()
    {
        Peer peer(answering(200, {chatAnswer(QStringLiteral("x"))}));
        const auto summariser = provider(AIProviderKind::bedrock, peer.url());
        const QString expected = QStringLiteral("HTTPAISummariser doesn't speak Bedrock — use BedrockSummariser.");
        QCOMPARE(failureOf(summariser->summariseDiff(QStringLiteral("d"))), expected);
        QCOMPARE(blockingWait(readStream(summariser->streamSummariseDiff({}))).error, std::optional<QString>(expected));
        QCOMPARE(peer.connections, 0);
    }

    // Drafts grow with each piece; the last, once the closing fence is in, is split as a
    // one-shot answer is.
    void draftStreamSplitsTheWholeAnswer()
    {
        // Joined and unescaped, the pieces read as a fenced message: the fence, "fix: a", a blank
        // line, "Body one." and the closing fence.
        const QList<QByteArray> parts{"```\\nfix: a", "\\n\\nBody one.", "\\n```"};
        QByteArray body;
        for (const QByteArray &part : parts)
            body += chatDelta(part) + "\n\n";
        Peer peer(answering(200, {body + "data: [DONE]\n\n"}));
        const StreamRead<AICommitDraft> read = blockingWait(
            readStream(provider(AIProviderKind::openAICompatible, peer.url())->streamDraftCommitMessage(QStringLiteral("d"))));
        // One draft for each piece, and each holds all the text so far. A consumer replaces the
        // former draft with the new one and does not append.
        QCOMPARE(read.values.size(), 3);
        // While the closing fence is missing, the opening one is dropped but the line feed after
        // it stays in the subject.
        QCOMPARE(read.values.first().subject, QStringLiteral("\nfix: a"));
        QCOMPARE(read.values.last(), (AICommitDraft{QStringLiteral("fix: a"), QStringLiteral("Body one.")}));
    }

    // A slow drip of pieces keeps the stream alive; a body past the limit fails, one-shot or
    // streamed.
    void slowDripAndLimit()
    {
        QList<QByteArray> drip;
        // 15 pieces, 40 ms apart, numbered from 0, so the last one received must read "14".
        for (int i = 0; i < 15; ++i)
            drip.append(chatDelta(QByteArray::number(i)) + "\n\n");
        Peer slow(answering(200, drip, 40));
        const StreamRead<QString> read = blockingWait(
            readStream(provider(AIProviderKind::openAICompatible, slow.url())->streamSummariseDiff({})));
        QCOMPARE(read.values.size(), 15);
        QCOMPARE(read.values.last(), QStringLiteral("14"));
        QVERIFY(!read.error);

        const QString limit = QStringLiteral("The AI provider's answer passed the limit of 4 MiB.");
        // The content alone is as long as the limit, so the JSON around it takes the body past it.
        const QByteArray huge = chatDelta(QByteArray(AIPrompts::answerLimitBytes, 'x')) + "\n\n";
        Peer big(answering(200, {huge}));
        const auto summariser = provider(AIProviderKind::openAICompatible, big.url());
        // The body is a stream line and no valid one-shot answer, yet the failure is about the
        // size: the limit stops the call before the shape is looked at.
        QCOMPARE(failureOf(summariser->summariseDiff({})), limit);
        QCOMPARE(blockingWait(readStream(summariser->streamSummariseDiff({}))).error, std::optional<QString>(limit));
    }

    // The producer stops reading once its consumer drops the stream.
    void droppedStreamStopsItsProducer()
    {
        QList<QByteArray> drip;
        // 100 pieces at 30 ms take about three seconds, so the peer is still far from done when
        // the stream is dropped after its first piece.
        for (int i = 0; i < 100; ++i)
            drip.append(chatDelta("p") + "\n\n");
        Peer peer(answering(200, drip, 30));
        {
            // The inner block ends the stream's life at its closing brace. The provider's shared
            // pointer is a temporary and is gone after this statement, so the stream must keep
            // alive what it still needs.
            AITextStream stream = provider(AIProviderKind::openAICompatible, peer.url())->streamSummariseDiff({});
            QVERIFY(blockingWait(stream.next()).has_value());
        }
        // The macro lets events run while it waits, which the closing of the connection needs
        // before the peer can notice it.
        QTRY_VERIFY_WITH_TIMEOUT(peer.closedEarly, 20000);
    }
};

PELK_TEST_CLASS(HTTPAISummariserTest)

#include "HTTPAISummariserTest.moc"
