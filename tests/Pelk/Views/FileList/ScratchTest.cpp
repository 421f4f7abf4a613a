/*
 * Tracks a temporary folder in a GitStatusCache, cancels after 50 ms and deletes the cache, then
 * keeps events running for 5.5 seconds while the folder still exists; four rows repeat this.
 */
#include "TestRegistry.h"
#include "StyleViewFixture.h"
#include "Views/Git/GitStatusCache.h"
using namespace Pelk;
using namespace PelkTest;
class ScratchTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void repeat_data() { QTest::addColumn<int>("n"); for (int i = 0; i < 4; ++i) QTest::newRow(qPrintable(QString::number(i))) << i; }
    void repeat()
    {
        TempTree tree;
        auto *cache = new GitStatusCache;
        CancellationSource source;
        cache->track(tree.url(QString()), source.token());
        QTest::qWait(50);
        source.cancel();
        delete cache;
        QTest::qWait(5500);
    }
};
PELK_TEST_CLASS(ScratchTest)
#include "ScratchTest.moc"
