// Interrupted SFTP transfers against a real OpenSSH server on loopback: what is continued, and
// what starts over.
#include "SFTPResumeSupport.h"
#include "TempTree.h"
#include "TestRegistry.h"

#include "Platform/BlockingWait.h"

#include <algorithm>

using namespace Pelk;
using namespace PelkTest;
using PelkTest::SSHServer;
using namespace PelkTest::SFTPResume;

class SFTPResumeTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<SSHServer> m_server;

    std::shared_ptr<SFTPDriver> driver() const { return driverOf(*m_server); }
    qint64 cutOff(bool download, const QString &remote, const QString &here, qint64 bytes)
    {
        return SFTPResume::cutOff(*m_server, download, remote, here, bytes);
    }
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

    // A transfer cut off half-way is continued only while its source is what it was: a remote
    // or a local file changed since arrives whole.
    void interruptedTransfersContinueOnlyTheSameFile()
    {
        PelkTest::TempTree local;
        QDir().mkpath(files(QStringLiteral("resume")));
        const QString remote = files(QStringLiteral("resume/file.bin"));
        const QString target = local.path(QStringLiteral("file.bin"));

        // Unchanged: continued, and byte for byte the file.
        const QByteArray first = randomBytes(4 << 20);
        write(remote, first);
        QVERIFY(cutOff(true, remote, target, 256 << 10) > 0);
        QVERIFY(!QFileInfo::exists(target));
        blockingWait(driver()->download(remote, target));
        QCOMPARE(contents(target), first);
        QFile::remove(target);

        // Changed since, same size, at a time the listing shows alike: 5 s later within one
        // minute of a recent file, or later the same day for a file two years old (the listing
        // shows its day alone). Fetched whole, never old bytes and new under one name.
        QByteArray second = first;
        const QDateTime minute = QDateTime::currentDateTimeUtc().addDays(-1);
        const QDateTime recent = minute.addSecs(10 - minute.time().second());
        const QDateTime longAgo(QDate::currentDate().addYears(-2), QTime(10, 0), Qt::UTC);
        for (const auto &[before, after] : {std::pair{recent, recent.addSecs(5)}, std::pair{longAgo, longAgo.addSecs(3600)}}) {
            QFile::remove(target);
            write(remote, first);
            setModified(remote, before);
            QVERIFY(cutOff(true, remote, target, 256 << 10) > 0);
            second.replace(0, 4096, QByteArray(4096, char('A' + before.date().year() % 20)));
            write(remote, second);
            setModified(remote, after);
            blockingWait(driver()->download(remote, target));
            QCOMPARE(contents(target), second);
        }

        // An upload of a local file changed since: sent whole.
        const QString source = local.makeFile(QStringLiteral("up.bin"), first);
        const QString uploaded = files(QStringLiteral("resume/up.bin"));
        QVERIFY(cutOff(false, uploaded, source, 256 << 10) > 0);
        local.makeFile(QStringLiteral("up.bin"), second);
        blockingWait(driver()->upload(source, uploaded));
        QCOMPARE(contents(uploaded), second);
        QCOMPARE(everything(files(QStringLiteral("resume"))), (QStringList{QStringLiteral("file.bin"), QStringLiteral("up.bin")}));
    }

    // A file rewritten all through with the same size and the same time (to the second there,
    // to the nanosecond here) passes every check of its partial's record: samples of the
    // partial compared with the same bytes of the other side tell the versions apart, and the
    // transfer starts over instead of appending the new version to the old one's beginning.
    // (SFTPResumeSamplesTest: a rewrite in one place of the file.)
    void aRewriteOfTheSameSizeAndTimeStartsOver_data() { addTransferDirections(); }
    void aRewriteOfTheSameSizeAndTimeStartsOver()
    {
        QFETCH(QString, direction);
        const bool download = direction == QLatin1String("download");
        PelkTest::TempTree local;
        const QString folder = files(QStringLiteral("rewrite-") + direction);
        QDir().mkpath(folder);
        const QString remote = folder + QStringLiteral("/file.bin");
        const QString here = local.path(QStringLiteral("file.bin"));
        const QString source = download ? remote : here;
        const QByteArray first = randomBytes(4 << 20);
        QByteArray second = first;
        std::reverse(second.begin(), second.end());
        write(source, first);
        if (download)
            setModified(remote, QDateTime::currentDateTimeUtc().addSecs(-3600));
        const struct timespec when = modified(source);

        QVERIFY2(cutOff(download, remote, here, 256 << 10) > 0, "the transfer was not cut off half-way");
        rewriteKeepingTime(source, second, when);
        if (download)
            blockingWait(driver()->download(remote, here));
        else
            blockingWait(driver()->upload(here, remote));
        QCOMPARE(contents(download ? here : remote), second);
        QCOMPARE(everything(download ? local.root() : folder),
                 QStringList{QFileInfo(download ? here : remote).fileName()});
    }
};

PELK_TEST_CLASS(SFTPResumeTest)
#include "SFTPResumeTest.moc"
