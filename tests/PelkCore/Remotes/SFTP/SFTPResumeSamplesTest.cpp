// A partial is continued only when all of it is the start of the other side as it is now (both
// hashed, the remote side by the server itself): a file rewritten in one place, wherever that
// is, with its size and time kept, starts over, against a real OpenSSH server on loopback.
#include "SFTPResumeSupport.h"
#include "TempTree.h"
#include "TestRegistry.h"

#include "Platform/BlockingWait.h"

using namespace Pelk;
using namespace PelkTest;
using PelkTest::SSHServer;
using namespace PelkTest::SFTPResume;

class SFTPResumeSamplesTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<SSHServer> m_server;

    QString files(const QString &relative) const { return m_server->files() + QLatin1Char('/') + relative; }

private Q_SLOTS:
    void initTestCase()
    {
        m_server = std::make_unique<SSHServer>();
        QString why;
        const bool started = m_server->start(&why);
        QVERIFY2(started, qPrintable(QStringLiteral("the OpenSSH server did not start: ") + why));
    }

    void cleanupTestCase() { m_server.reset(); }

    // Rewritten in one place that is not the partial's end, with the size and the time (to the
    // second there, to the nanosecond here) kept: its first bytes (a header), halfway through,
    // just past its first mebibyte, or three quarters in (places no sample of a few ranges would
    // look at). The place differs from what the partial holds, and the transfer starts over
    // instead of keeping the old bytes there.
    void aRewriteInOnePlaceStartsOver_data()
    {
        QTest::addColumn<QString>("direction");
        QTest::addColumn<QString>("changed");
        for (const QString &direction : {QStringLiteral("download"), QStringLiteral("upload")}) {
            for (const QString &changed : {QStringLiteral("head"), QStringLiteral("middle"), QStringLiteral("past the head"),
                                           QStringLiteral("three quarters")})
                QTest::newRow(qPrintable(direction + QStringLiteral(", ") + changed)) << direction << changed;
        }
    }
    void aRewriteInOnePlaceStartsOver()
    {
        QFETCH(QString, direction);
        QFETCH(QString, changed);
        const bool download = direction == QLatin1String("download");
        PelkTest::TempTree local;
        const QString folder = files(QStringLiteral("rewrite-") + direction + QLatin1Char('-') + changed);
        QDir().mkpath(folder);
        const QString remote = folder + QStringLiteral("/file.bin");
        const QString here = local.path(QStringLiteral("file.bin"));
        const QString source = download ? remote : here;
        const QByteArray first = randomBytes(4 << 20);
        write(source, first);
        if (download)
            setModified(remote, QDateTime::currentDateTimeUtc().addSecs(-3600));
        const struct timespec when = modified(source);

        const bool head = changed == QLatin1String("head");
        const qint64 done = cutOff(*m_server, download, remote, here, head ? 256 << 10 : 2 << 20);
        QVERIFY2(done > 0, "the transfer was not cut off half-way");
        qint64 at = 0;
        if (changed == QLatin1String("middle"))
            at = done / 2;
        else if (changed == QLatin1String("past the head"))
            at = (1 << 20) + 300000;
        else if (changed == QLatin1String("three quarters"))
            at = done * 3 / 4;
        QVERIFY2(at + 4096 < done, "the place changed is not inside the partial");
        QByteArray second = first;
        second.replace(at, 4096, QByteArray(4096, 'C'));
        rewriteKeepingTime(source, second, when);
        const std::shared_ptr<SFTPDriver> sftp = driverOf(*m_server);
        if (download)
            blockingWait(sftp->download(remote, here));
        else
            blockingWait(sftp->upload(here, remote));
        QCOMPARE(contents(download ? here : remote), second);
        QCOMPARE(everything(download ? local.root() : folder), QStringList{QFileInfo(download ? here : remote).fileName()});
    }
};

PELK_TEST_CLASS(SFTPResumeSamplesTest)
#include "SFTPResumeSamplesTest.moc"
