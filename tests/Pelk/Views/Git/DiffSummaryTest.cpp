// The AI summary of the diff sheet, with a provider of the test's own (no AI provider runs here).
#include "TestRegistry.h"
#include "DiffTestSupport.h"

#include "Models/AI/AIPreferences.h"
#include "Platform/BlockingWait.h"
#include "Views/Git/AISummaryBanner.h"
#include "Views/Git/DiffView.h"

#include <QPushButton>
#include <QTest>

using namespace Pelk;
using namespace PelkTest;

namespace {

// One line replaced, with no file header: for the tests where the diff only has to be there and
// its content does not matter.
const QByteArray smallDiff = "@@ -1 +1 @@\n-a\n+b\n";

// Waits for load() before returning, so the caller gets a view that already holds its text. The
// view keeps following prefs after construction, so prefs must outlive it; the tests declare
// theirs first for that reason.
std::unique_ptr<DiffView> viewOf(const QByteArray &text, AIPreferences &prefs)
{
    auto view = std::make_unique<DiffView>(QUrl::fromLocalFile("/r"), std::nullopt, false, text, nullptr, &prefs);
    blockingWait(view->load());
    return view;
}

// n user-perceived characters, each an "e" with a combining acute accent (two code points).
QByteArray graphemes(int n)
{
    // One such character is three UTF-8 bytes and two QChars, so graphemes(30000) is 90000 bytes
    // and 60000 QChars. A cap that counted either of those would cut this text too early, which is
    // what inputCap relies on.
    QByteArray text;
    for (int i = 0; i < n; ++i)
        text += "e\xcc\x81";
    return text;
}

} // namespace

// Drives a real DiffView through runSummariseDiff() and checks both the view's own result and what
// its banner shows. Apart from the first test, each takes its preferences and a scripted provider
// from ConfiguredAI, and must set the provider's pieces, failure or hold before the request
// starts.
class DiffSummaryTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // AI on without a provider that can answer (the default kind has no key): no button.
    void placeholderOffersNothing()
    {
        const KeptDefaults kept;
        AIPreferences prefs;
        QVERIFY(!prefs.isConfigured());
        prefs.setEnabled(true);
        QVERIFY(!prefs.isConfigured());
        QVERIFY(!prefs.summariser());
        const auto view = viewOf(smallDiff, prefs);
        // The view is never shown here, so isVisible() would be false whatever the settings;
        // isVisibleTo() tells whether the button itself is hidden inside the view.
        QVERIFY(!view->summariseButton()->isVisibleTo(view.get()));
        // Asked anyway, it says so.
        blockingWait(view->runSummariseDiff());
        QCOMPARE(view->aiSummaryError(), std::optional<QString>("AI provider not configured."));
        QCOMPARE(view->aiBanner()->shownText(), QStringLiteral("AI provider not configured."));
    }

    // The button follows the settings at once, and needs a diff.
    void buttonFollowsSettingsAndText()
    {
        ConfiguredAI ai;
        const auto view = viewOf(smallDiff, ai.prefs);
        QVERIFY(view->summariseButton()->isVisibleTo(view.get()));
        // Changed after the view was built, so the tooltip is right only if the view reacts to the
        // preferences instead of reading them once.
        ai.prefs.setProviderKind(AIProviderKind::anthropic);
        QCOMPARE(view->summariseButton()->toolTip(), QStringLiteral("Ask Anthropic for a one-paragraph summary of this diff."));
        ai.prefs.setEnabled(false);
        QVERIFY(!view->summariseButton()->isVisibleTo(view.get()));
        ai.prefs.setEnabled(true);
        QVERIFY(view->summariseButton()->isVisibleTo(view.get()));
        const auto empty = viewOf(QByteArray(""), ai.prefs);
        QVERIFY(!empty->summariseButton()->isVisibleTo(empty.get()));
    }

    // The first two rows sit on either side of the limit: 30000 characters pass whole, and 30001
    // are cut.
    void inputCap_data()
    {
        QTest::addColumn<int>("characters");
        QTest::addColumn<bool>("cut");
        QTest::newRow("30000") << 30000 << false;
        QTest::newRow("30001") << 30001 << true;
        QTest::newRow("many more") << 200000 << true;
    }
    void inputCap()
    {
        QFETCH(int, characters);
        QFETCH(bool, cut);
        ConfiguredAI ai;
        ai.provider->pieces = {"A summary."};
        const auto view = viewOf(graphemes(characters), ai.prefs);
        blockingWait(view->runSummariseDiff());
        QCOMPARE(ai.provider->inputs.size(), 1);
        // The marker comes on top of the cap: a cut input is 30000 characters, a newline and the
        // 12 characters of "…[truncated]", 30013 in all. The rows with 30001 and 200000 characters
        // therefore expect the same string.
        const QString expected = QString::fromUtf8(graphemes(cut ? 30000 : characters)) + (cut ? QStringLiteral("\n…[truncated]") : QString());
        QCOMPARE(ai.provider->inputs.first(), expected);
    }

    // Each row expects either a summary or an error, never both. Pieces that are all empty count
    // as no content, and a failure discards the text that came before it, so "Half " must not
    // survive as a summary.
    void outcomes_data()
    {
        QTest::addColumn<QStringList>("pieces");
        QTest::addColumn<QString>("failure"); // empty: none
        QTest::addColumn<QString>("summary"); // empty: absent
        QTest::addColumn<QString>("error");
        QTest::newRow("pieces") << QStringList{"Renames ", "a field."} << "" << "Renames a field." << "";
        QTest::newRow("no piece") << QStringList{} << "" << "" << "Provider returned no content.";
        QTest::newRow("empty pieces") << QStringList{"", ""} << "" << "" << "Provider returned no content.";
        QTest::newRow("failure after pieces") << QStringList{"Half "} << "HTTP 500: overloaded" << "" << "HTTP 500: overloaded";
    }
    void outcomes()
    {
        QFETCH(QStringList, pieces);
        QFETCH(QString, failure);
        QFETCH(QString, summary);
        QFETCH(QString, error);
        ConfiguredAI ai;
        ai.provider->pieces = pieces;
        // Left unset when the row has none, because the provider ends its stream with a failure
        // whenever the optional holds a value, even an empty message.
        if (!failure.isEmpty())
            ai.provider->failure = failure;
        const auto view = viewOf(smallDiff, ai.prefs);
        blockingWait(view->runSummariseDiff());
        QCOMPARE(view->aiSummary(), summary.isEmpty() ? std::nullopt : std::optional<QString>(summary));
        QCOMPARE(view->aiSummaryError(), error.isEmpty() ? std::nullopt : std::optional<QString>(error));
        QVERIFY(!view->aiSummaryLoading());
        // As no row has both texts, an empty summary is enough to pick the error state, and with
        // it the dismiss button clicked below.
        const AISummaryBanner::State state = summary.isEmpty() ? AISummaryBanner::State::error : AISummaryBanner::State::summary;
        QCOMPARE(view->aiBanner()->state(), state);
        QCOMPARE(view->aiBanner()->shownText(), summary.isEmpty() ? error : summary);
        // Dismissing returns to nothing.
        (state == AISummaryBanner::State::error ? view->aiBanner()->dismissErrorButton() : view->aiBanner()->dismissSummaryButton())->click();
        QCOMPARE(view->aiBanner()->state(), AISummaryBanner::State::hidden);
    }

    // While the request runs the banner asks, never shows the pieces so far, and the button
    // cannot start a second one.
    void whileAsking()
    {
        ConfiguredAI ai;
        // Keeps the stream open with nothing written to it until release(), so the request is
        // still running during the checks that follow.
        ai.provider->hold = true;
        ai.provider->pieces = {"Adds ", "a test."};
        const auto view = viewOf(smallDiff, ai.prefs);
        // A QCoro task starts running when it is called and returns at its first real wait, so the
        // loading state is already set on the next line. The task is kept so that it can be waited
        // for later.
        QCoro::Task<> request = view->runSummariseDiff();
        QVERIFY(view->aiSummaryLoading());
        QVERIFY(!view->summariseButton()->isEnabled());
        QCOMPARE(view->aiBanner()->state(), AISummaryBanner::State::loading);
        QCOMPARE(view->aiBanner()->shownText(), QStringLiteral("Asking Local (Ollama / llama.cpp)…"));
        // Must come before the wait: until it writes the pieces and finishes the stream, the
        // request has nothing that would end it.
        ai.provider->release();
        blockingWait(std::move(request));
        QCOMPARE(view->aiSummary(), std::optional<QString>("Adds a test."));
        QVERIFY(view->summariseButton()->isEnabled());
    }
};

PELK_TEST_CLASS(DiffSummaryTest)
#include "DiffSummaryTest.moc"
