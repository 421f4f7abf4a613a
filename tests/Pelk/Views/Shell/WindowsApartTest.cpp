#include "ShellTestSupport.h"
#include "TempTree.h"
#include "TestRegistry.h"

#include "Models/AppState/SheetState.h"
#include "Platform/BlockingWait.h"
#include "Platform/Trash.h"
#include "Platform/WorkPool.h"

#include <QMessageBox>
#include <QScopeGuard>
#include <QSemaphore>
#include <QThreadPool>

using namespace Pelk;

namespace {

// The I/O pool held at one thread, which waits until released: work an action hands to the
// pool meanwhile waits too, so the action is surely suspended at its wait.
class HeldPool
{
public:
    HeldPool() : m_pool(WorkPool::io()), m_max(m_pool->maxThreadCount())
    {
        m_pool->setMaxThreadCount(1);
        m_holding = WorkPool::run(m_pool, [gate = m_gate, started = m_started] {
            started->release();
            gate->acquire();
        });
    }
    ~HeldPool()
    {
        release();
        m_pool->setMaxThreadCount(m_max);
    }
    // The holding task runs: what is handed to the pool from now on waits behind it.
    bool holds() { return m_started->tryAcquire(1, 60000); }
    void release()
    {
        if (m_released)
            return;
        m_released = true;
        m_gate->release();
        WorkPool::waitFor(m_holding);
    }

private:
    QThreadPool *m_pool;
    int m_max;
    std::shared_ptr<QSemaphore> m_gate = std::make_shared<QSemaphore>();
    std::shared_ptr<QSemaphore> m_started = std::make_shared<QSemaphore>();
    QFuture<void> m_holding;
    bool m_released = false;
};

// The user brings the other window to the front.
bool activate(PelkTest::ShellWindow &window)
{
    QApplication::setActiveWindow(window.window.get());
    return QTest::qWaitFor([&] { return AppServices::current().activeWindowSheets() == window.window->sheetState(); }, 10000);
}

} // namespace

// Two windows, each over a model of its own: what an action of one window shows after it
// waited is shown in that window, whichever window is active by then.
class WindowsApartTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void aFileOpensInTheWindowThatAsked()
    {
        PelkTest::TempTree tree;
        const QUrl file = QUrl::fromLocalFile(tree.makeFile(QStringLiteral("notes.txt"), "x"));
        PelkTest::ShellWindow asking;
        PelkTest::ShellWindow other;
        QVERIFY(activate(asking));
        asking.app->setSelectedURLs({file});

        HeldPool pool;
        QVERIFY(pool.holds());
        QCoro::Task<bool> opening = asking.app->openSelection(asking.window->sheetState());
        QVERIFY(activate(other));
        pool.release();
        QVERIFY(blockingWait(std::move(opening)));
        QCOMPARE(asking.window->sheetState()->quickLookURL(), file);
        QCOMPARE(other.window->sheetState()->quickLookURL(), QUrl());
    }

    void emptyingTheTrashAsksInTheWindowThatCounted()
    {
        PelkTest::TempTree tree;
        Trash::moveToTrash(tree.makeFile(QStringLiteral("old.txt"), "x"));
        const auto emptied = qScopeGuard([] { Trash::emptyAll(); });
        PelkTest::ShellWindow asking;
        PelkTest::ShellWindow other;
        QVERIFY(activate(asking));

        HeldPool pool;
        QVERIFY(pool.holds());
        QCoro::Task<> counting = asking.app->emptyTrash();
        QVERIFY(activate(other));
        pool.release();
        blockingWait(std::move(counting));
        QVERIFY(asking.app->isEmptyTrashPending());
        QTRY_VERIFY(asking.window->findChild<QMessageBox *>(QStringLiteral("emptyTrashConfirmation")));
        QVERIFY(!other.window->findChild<QMessageBox *>(QStringLiteral("emptyTrashConfirmation")));
    }
};

PELK_TEST_CLASS(WindowsApartTest)
#include "WindowsApartTest.moc"
