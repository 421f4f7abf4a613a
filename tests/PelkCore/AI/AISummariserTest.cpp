/*
 * Pins the parts of the AI layer that need no network: the table of provider kinds, the fixed
 * prompt texts, the splitting of a model's answer into subject and body, and the streams a
 * summariser gets without writing its own. A small provider with just the one-shot calls feeds
 * those streams. readStream drains a stream into its values and its error, and blockingWait runs
 * the coroutine to its end inside the test slot. A slot that fetches columns takes its rows from
 * the function of the same name ending in _data, which Qt Test runs first.
 */
#include "TestRegistry.h"
#include "AIStreamReading.h"

#include "AI/AIPrompts.h"
#include "AI/AISummariser.h"
#include "Platform/BlockingWait.h"

#include <QTest>

using namespace Pelk;
using namespace PelkTest;

namespace {

// A provider with only the one-shot operations: its streams are the interface's defaults.
class OneShotSummariser : public AISummariser
{
public:
    // While set, summariseDiff and draftCommitMessage throw it as a provider error;
    // summariseCommit ignores it. It is read at the time of the call, so one object can first
    // succeed and then fail.
    std::optional<QString> failure;
    QString providerLabel() const override { return QStringLiteral("One-shot"); }
    QCoro::Task<QString> summariseDiff(QString diff) override
    {
        // Thrown inside a coroutine, the error is kept in the task and comes out where the task is
        // awaited, not at the call.
        if (failure)
            throw AIError::providerError(*failure);
        co_return QStringLiteral("summary of ") + diff;
    }
    QCoro::Task<QString> summariseCommit(QString subject, QString, QString) override
    {
        co_return QStringLiteral("explains ") + subject;
    }
    QCoro::Task<AICommitDraft> draftCommitMessage(QString diff) override
    {
        if (failure)
            throw AIError::providerError(*failure);
        // The diff comes back as the subject with an empty body, so a test can recognise its own
        // input in the draft.
        co_return AICommitDraft{diff, {}};
    }
};

} // namespace

// Q_OBJECT sits in a .cpp file here, so the .moc include at the end has to stay, below the class,
// or the meta-object code is not built in.
class AISummariserTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void kinds()
    {
        // A fifth kind fails here, which points to the per-kind expectations below that need a
        // look.
        QCOMPARE(allAIProviderKinds().size(), 4);
        for (AIProviderKind kind : allAIProviderKinds()) {
            // The round trip must lead back to the same kind; two kinds that shared a raw value
            // would fail for one of them.
            QCOMPARE(aiProviderKindFromRawValue(rawValue(kind)), std::optional(kind));
            // Every default parses; the remote ones are https roots without a path.
            const QUrl base(defaultBaseURL(kind), QUrl::StrictMode);
            QVERIFY(base.isValid());
            QVERIFY(base.path().isEmpty());
            QCOMPARE(base.scheme(), kind == AIProviderKind::local ? QStringLiteral("http") : QStringLiteral("https"));
        }
        // A name that matches no raw value gives nullopt rather than some default kind. The match
        // is case-sensitive, and a null string is no kind either.
        QCOMPARE(aiProviderKindFromRawValue(QStringLiteral("Local")), std::nullopt);
        QCOMPARE(aiProviderKindFromRawValue(QString()), std::nullopt);
        QCOMPARE(requestShape(AIProviderKind::local), AIRequestShape::openAIChatCompletions);
        QCOMPARE(requestShape(AIProviderKind::anthropic), AIRequestShape::anthropicMessages);
        QCOMPARE(requestShape(AIProviderKind::bedrock), AIRequestShape::bedrockConverse);
        QCOMPARE(defaultModel(AIProviderKind::local), QStringLiteral("llama3.2:3b"));
        // Errors compare by their sentence: the same text is equal, another text is not.
        QCOMPARE(AIError::providerError(QStringLiteral("a")), AIError::providerError(QStringLiteral("a")));
        QVERIFY(!(AIError::providerError(QStringLiteral("a")) == AIError::providerError(QStringLiteral("b"))));
    }

    // The fixed texts before the caller's: 140 and 421 characters, the explanation's three
    // parts always present.
    void prompts()
    {
        // size() counts UTF-16 units, so a sign such as "≤" counts once. With a null text only the
        // fixed part is left, and a change to its length has to be made here too.
        QCOMPARE(AIPrompts::diffSummary(QString()).size(), 140);
        QCOMPARE(AIPrompts::commitDraft(QString()).size(), 421);
        QVERIFY(AIPrompts::commitDraft(QStringLiteral("D")).endsWith(QStringLiteral("Diff:\nD")));
        QVERIFY(AIPrompts::commitExplanation({}, {}, {}).endsWith(QStringLiteral("verbatim.\n\nSubject: \nBody: \nStats: ")));
    }

    void splitCommitMessage_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QString>("subject");
        QTest::addColumn<QString>("body");
        QTest::newRow("subject and body") << "Add foo\n\nBecause bar." << "Add foo" << "Because bar.";
        QTest::newRow("fenced") << "```\nAdd foo\n\nBecause bar.\n```" << "Add foo" << "Because bar.";
        // Just the backticks are taken off. A language tag is ordinary text to the splitter and
        // ends up as the first line of the subject.
        QTest::newRow("language tag stays") << "```text\nAdd foo\n```" << "text\nAdd foo" << "";
        QTest::newRow("quoted one line") << "\"Add foo\"" << "Add foo" << "";
        // All three layers come off, although each is a different quote mark.
        QTest::newRow("mixed quotes") << "'`\"Add foo\"`'" << "Add foo" << "";
        // Quotes are peeled from the subject alone; around the body they are part of the text.
        QTest::newRow("quotes around body remain") << "Add foo\n\n\"Because.\"" << "Add foo" << "\"Because.\"";
        // Without a blank line there is no body, so all three lines form the subject.
        QTest::newRow("single newlines only") << "Add foo\nmore\nlines" << "Add foo\nmore\nlines" << "";
        // The first blank line splits. The second stays inside the body, and the line feed at the
        // end is trimmed.
        QTest::newRow("three paragraphs") << "S\n\nB1\n\nB2\n" << "S" << "B1\n\nB2";
        QTest::newRow("fence alone") << "```" << "" << "";
        // Too short for an opening and a closing fence of three, yet no backtick is left over.
        QTest::newRow("four backticks") << "````" << "" << "";
        QTest::newRow("six backticks") << "``````" << "" << "";
        QTest::newRow("fence around one letter") << "```a```" << "a" << "";
        QTest::newRow("empty") << "" << "" << "";
        QTest::newRow("only quotes") << "\"\"" << "" << "";
        QTest::newRow("non-ASCII") << "```é```" << "é" << "";
        // Typographic quotes are not among the marks that are peeled, and the accented letters and
        // the emoji pass through whole.
        QTest::newRow("emoji subject") << "“Añadir” 🎉\n\nPorque sí." << "“Añadir” 🎉" << "Porque sí.";
    }

    void splitCommitMessage()
    {
        QFETCH(QString, answer);
        QFETCH(QString, subject);
        QFETCH(QString, body);
        // The outer parentheses keep the comma inside the braces from splitting the macro's
        // arguments.
        QCOMPARE(AIPrompts::splitCommitMessage(answer), (AICommitDraft{subject, body}));
    }

    // The default streams give the one-shot answer as their only element, or its failure and
    // nothing else.
    void singleChunkStreams()
    {
        auto provider = std::make_shared<OneShotSummariser>();
        const StreamRead<QString> diff = blockingWait(readStream(provider->streamSummariseDiff(QStringLiteral("d"))));
        QCOMPARE(diff.values, QList<QString>{QStringLiteral("summary of d")});
        QVERIFY(!diff.error);
        const StreamRead<QString> commit = blockingWait(readStream(provider->streamSummariseCommit(QStringLiteral("s"), {}, {})));
        QCOMPARE(commit.values, QList<QString>{QStringLiteral("explains s")});
        const StreamRead<AICommitDraft> draft = blockingWait(readStream(provider->streamDraftCommitMessage(QStringLiteral("x"))));
        QCOMPARE(draft.values, (QList<AICommitDraft>{{QStringLiteral("x"), {}}}));

        // From here on the same object fails. The sentence must arrive as the stream's last event:
        // an exception thrown out of the stream would leave blockingWait and end the slot.
        provider->failure = QStringLiteral("HTTP 500: down");
        const StreamRead<QString> failed = blockingWait(readStream(provider->streamSummariseDiff(QStringLiteral("d"))));
        QVERIFY(failed.values.isEmpty());
        QCOMPARE(failed.error, std::optional<QString>(QStringLiteral("HTTP 500: down")));
        const StreamRead<AICommitDraft> failedDraft = blockingWait(readStream(provider->streamDraftCommitMessage({})));
        QVERIFY(failedDraft.values.isEmpty());
        QCOMPARE(failedDraft.error, std::optional<QString>(QStringLiteral("HTTP 500: down")));
    }
};

PELK_TEST_CLASS(AISummariserTest)

#include "AISummariserTest.moc"
