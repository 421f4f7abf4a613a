/*
 * Checks the browsing history of a single tab: a list of locations plus an index to the current
 * one, which navigate(), goBack() and goForward() keep in step with url(). Signal spies and
 * connected lambdas check when changes are announced and in what order. The tests also pin down
 * what navigation leaves alone: older entries, the cached listing and other tabs.
 */
#include "TestRegistry.h"

#include "Models/AppState/TabState.h"

#include <QSignalSpy>
#include <QTest>

using namespace Pelk;

namespace {
QUrl folder(const char *path)
{
    return QUrl::fromLocalFile(QString::fromUtf8(path));
}
} // namespace

class TabStateTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Locations that differ only in a trailing slash count as the same, so no entry is added and
    // no signal is sent. The stored address keeps its first spelling.
    void navigatingToTheCurrentLocationChangesNothing()
    {
        TabState tab(folder("/a"));
        QSignalSpy url(&tab, &TabState::urlChanged);
        QSignalSpy history(&tab, &TabState::historyChanged);
        QSignalSpy index(&tab, &TabState::historyIndexChanged);
        tab.navigate(folder("/a"));
        tab.navigate(folder("/a/")); // the same folder written with a trailing slash
        QCOMPARE(tab.history(), QList<QUrl>{folder("/a")});
        QCOMPARE(tab.historyIndex(), 0);
        QCOMPARE(url.count() + history.count() + index.count(), 0);
    }

    void backForwardAndTruncation()
    {
        TabState tab(folder("/a"));
        tab.navigate(folder("/b"));
        tab.navigate(folder("/c"));
        QCOMPARE(tab.history(), (QList<QUrl>{folder("/a"), folder("/b"), folder("/c")}));
        QCOMPARE(tab.historyIndex(), 2);
        QVERIFY(!tab.canGoForward());

        tab.goBack();
        tab.goBack();
        QCOMPARE(tab.historyIndex(), 0);
        QCOMPARE(tab.url(), folder("/a"));
        // Going back moves only the index; the entries ahead stay so that goForward() can reach
        // them.
        QCOMPARE(tab.history().size(), 3);
        QVERIFY(tab.canGoForward());
        tab.goBack(); // at the oldest entry: nothing
        QCOMPARE(tab.historyIndex(), 0);

        tab.goForward();
        QCOMPARE(tab.url(), folder("/b"));
        tab.goBack();

        // A new navigation after going back drops the forward entries.
        tab.navigate(folder("/d"));
        // The index was 0 in a, b, c, so b and c are dropped and d is appended, which leaves a, d
        // with the index at 1.
        QCOMPARE(tab.history(), (QList<QUrl>{folder("/a"), folder("/d")}));
        QCOMPARE(tab.historyIndex(), 1);
        QVERIFY(!tab.canGoForward());
        tab.goForward(); // at the newest entry: nothing
        QCOMPARE(tab.url(), folder("/d"));
    }

    void urlIsAnnouncedLastWithHistoryInPlace()
    {
        TabState tab(folder("/a"));
        tab.navigate(folder("/b"));
        // Leaves b ahead of the current entry, so the next navigation has something to drop. The
        // connections are made afterwards and do not record these first moves.
        tab.goBack();
        QList<QString> order;
        connect(&tab, &TabState::historyChanged, this, [&] { order << QStringLiteral("history"); });
        connect(&tab, &TabState::historyIndexChanged, this, [&] { order << QStringLiteral("index"); });
        connect(&tab, &TabState::urlChanged, this, [&] {
            order << QStringLiteral("url");
            // A urlChanged listener may read history and index straight away, because both are
            // already updated when the signal arrives.
            QCOMPARE(tab.history().at(tab.historyIndex()), tab.url());
        });
        tab.navigate(folder("/c"));
        // The first history signal is for dropping b and the second for appending c; the index and
        // the address follow.
        QCOMPARE(order, (QList<QString>{QStringLiteral("history"), QStringLiteral("history"), QStringLiteral("index"),
                                        QStringLiteral("url")}));
    }

    // A location visited again gets an entry of its own, and the history has no cap at this size:
    // the start plus 1000 visits makes 1001 entries, with the last at index 1000.
    void revisitsAndLongHistoriesAreKept()
    {
        TabState tab(folder("/a"));
        tab.navigate(folder("/b"));
        tab.navigate(folder("/a"));
        QCOMPARE(tab.history(), (QList<QUrl>{folder("/a"), folder("/b"), folder("/a")}));

        TabState busy(folder("/start"));
        for (int i = 0; i < 1000; ++i)
            busy.navigate(QUrl::fromLocalFile(QStringLiteral("/f%1").arg(i)));
        QCOMPARE(busy.history().size(), 1001);
        QCOMPARE(busy.history().constFirst(), folder("/start"));
        QCOMPARE(busy.historyIndex(), 1000);
    }

    // navigate() does not clear the cached entries or selection, so after a move they still
    // describe the old folder. Whoever reads them cannot assume that they belong to url().
    void cachedListingOutlivesNavigation()
    {
        TabState tab(folder("/a"));
        FileEntry entry;
        entry.setURL(folder("/a/x"));
        entry.setName(QStringLiteral("x"));
        tab.setCachedEntries({entry});
        tab.setCachedSelection({entry.url()});
        tab.navigate(folder("/b"));
        QCOMPARE(tab.cachedEntries().size(), 1);
        QCOMPARE(tab.cachedSelection(), QSet<QUrl>{entry.url()});
    }

    void titlesAndIdentity()
    {
        // The root has no last path part to use as a title, so the slash itself is shown.
        QCOMPARE(TabState(folder("/")).title(), QStringLiteral("/"));
        QCOMPARE(TabState(folder("/home/me/Documents")).title(), QStringLiteral("Documents"));
        TabState one(folder("/a"));
        TabState two(folder("/a"));
        // Tabs on the same folder are still separate: each has its own id and its own history.
        QVERIFY(one.id() != two.id());
        one.navigate(folder("/b"));
        QCOMPARE(two.history().size(), 1);
    }
};

PELK_TEST_CLASS(TabStateTest)
#include "TabStateTest.moc"
