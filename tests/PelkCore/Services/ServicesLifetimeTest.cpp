#include "TempTree.h"
#include "TestRegistry.h"

#include "Filesystem/FilesystemActor.h"
#include "Filesystem/FilesystemCache.h"
#include "Filesystem/FilesystemDrivers.h"
#include "Platform/BlockingWait.h"
#include "Platform/InotifyHub.h"
#include "Platform/JsonFile.h"
#include "Platform/Paths.h"
#include "Platform/UserDefaults.h"
#include "Platform/WorkPool.h"
#include "Services/CoreServices.h"
#include "Transfers/TransferQueue.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>
#include <QThread>

#include <atomic>

using namespace Pelk;

// The process's services are made and ended in order, several times in one process, while a
// watched folder changes, pool work is queued, a setting waits to be written and a copy runs.
// Ending must wait for all of it and leave nothing behind that runs later (the sanitizer build
// turns any such use into a failure).
class ServicesLifetimeTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void endingWaitsForEverythingInOrder()
    {
        CoreServices &outer = CoreServices::current();
        const QString queueFile = Paths::dataFile(QStringLiteral("transfer_queue.json"));
        for (int round = 0; round < 3; ++round) {
            PelkTest::TempTree tree;
            tree.makeDir(QStringLiteral("watched/inner"));
            tree.makeFile(QStringLiteral("big.bin"), QByteArray(1 << 20, 'x'));
            auto finished = std::make_shared<std::atomic_int>(0);
            QUuid interrupted;
            {
                CoreServices services;
                QCOMPARE(&CoreServices::current(), &services);
                QCOMPARE(&FilesystemCache::shared(), &services.filesystemCache());
                QCOMPARE(&FilesystemDrivers::shared(), &services.filesystemDrivers());
                QVERIFY(&InotifyHub::shared() != &outer.platform().inotifyHub());

                // A cached, watched folder whose changes are being delivered as the services end.
                const QUrl watched = tree.url(QStringLiteral("watched"));
                blockingWait(FilesystemActor::shared().list(watched, false, true));
                blockingWait(InotifyHub::shared().settled());
                QVERIFY(InotifyHub::shared().watchCount() > 0);
                for (int i = 0; i < 40; ++i)
                    tree.makeFile(QStringLiteral("watched/inner/f%1").arg(i), "x");

                // Work still queued on the pools.
                for (int i = 0; i < 16; ++i) {
                    WorkPool::run(WorkPool::io(), [finished] {
                        QThread::msleep(2);
                        ++*finished;
                    });
                }
                // A setting whose write is still pending.
                UserDefaults::suite(QStringLiteral("com.morvid.pelk.lifetime")).setInt(QStringLiteral("round"), round);

                // A copy held back by the cap, running when the services end.
                TransferQueue &queue = TransferQueue::shared();
                blockingWait(queue.setBandwidthLimit(64 * 1024));
                const TransferJob job = TransferJob::make(TransferKind::copy, tree.url(QStringLiteral("big.bin")),
                                                          tree.url(QStringLiteral("copy.bin")));
                interrupted = job.id;
                blockingWait(queue.enqueue(job));
                QTRY_VERIFY(blockingWait(queue.isRunning()));
            }
            QCOMPARE(&CoreServices::current(), &outer);
            QCOMPARE(finished->load(), 16);

            // The setting reached the disk before the suite went.
            const QByteArray settings = PelkTest::readFile(Paths::configDir() + QStringLiteral("/com.morvid.pelk.lifetime.json"));
            QCOMPARE(QJsonDocument::fromJson(settings).object().value(QStringLiteral("round")).toInt(-1), round);

            // The interrupted copy waits for the next start; its partial output is gone.
            const QJsonArray jobs = QJsonDocument::fromJson(PelkTest::readFile(queueFile)).array();
            QVERIFY2(jobs.size() == 1, PelkTest::readFile(queueFile).constData());
            QCOMPARE(jobs.at(0).toObject().value(QStringLiteral("id")).toString(), JsonFile::uuidText(interrupted));
            QVERIFY(!tree.exists(QStringLiteral("copy.bin")));
            QFile::remove(queueFile);
        }
    }
};

PELK_TEST_CLASS(ServicesLifetimeTest)
#include "ServicesLifetimeTest.moc"
