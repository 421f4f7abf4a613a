// Interrupted SFTP transfers against a real OpenSSH server on loopback: what is continued, and
// what starts over.
#include "SSHServer.h"
#include "TempTree.h"
#include "../RemoteTestSupport.h"
#include "TestRegistry.h"

#include "Platform/BlockingWait.h"
#include "Platform/FileNameCodec.h"
#include "Remotes/SFTP/SFTPDriver.h"
#include "Remotes/SFTP/SFTPError.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>

#include <algorithm>
#include <fcntl.h>
#include <sys/stat.h>

using namespace Pelk;
using namespace PelkTest;
using PelkTest::SSHServer;

namespace {

QStringList everything(const QString &folder)
{
    QStringList names = QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    names.sort();
    return names;
}

// Whether a hidden partial in `folder` has received bytes.
bool partialHasBytes(const QString &folder)
{
    const QFileInfoList found = QDir(folder).entryInfoList({QStringLiteral(".pelk-partial-*")}, QDir::Files | QDir::Hidden);
    return std::any_of(found.begin(), found.end(), [](const QFileInfo &info) { return info.size() > 0; });
}

void setModified(const QString &path, const QDateTime &when)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadWrite));
    QVERIFY(file.setFileTime(when, QFileDevice::FileModificationTime));
}

// The file's modification time to the nanosecond.
struct timespec modified(const QString &path)
{
    struct stat info {};
    ::stat(FileNameCodec::encode(path).constData(), &info);
    return info.st_mtim;
}

// Writes the file anew and sets its time back to `when`, to the nanosecond: a rewrite nothing
// but its bytes tells from the file it replaced (cp -p, rsync -t, two writes within a second).
void rewriteKeepingTime(const QString &path, const QByteArray &data, const struct timespec &when)
{
    write(path, data);
    const struct timespec times[2] = {{0, UTIME_OMIT}, when};
    QCOMPARE(::utimensat(AT_FDCWD, FileNameCodec::encode(path).constData(), times, 0), 0);
}

} // namespace

class SFTPResumeTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<SSHServer> m_server;

    SFTPCredentials credentials() const
    {
        return SFTPCredentials(QStringLiteral("127.0.0.1"), m_server->port(), m_server->user(), m_server->identityFile());
    }

    std::shared_ptr<SFTPDriver> driver() const
    {
        return SFTPDriver::create(credentials(), SFTPDriverConfig(), m_server->sftpPath(), m_server->sshPath());
    }

    // A driver whose transfers move about 8 KB a second and end at their time limit after
    // three seconds: each leaves a partial that holds part of its file.
    std::shared_ptr<SFTPDriver> interruptingDriver()
    {
        SFTPDriverConfig slowly;
        slowly.transferTimeout = 3;
        const QString slow = m_server->makeSftpWrapper(QStringLiteral("slow-sftp"), {}, "-l 64 -B 4096 -o ConnectionAttempts=1");
        return SFTPDriver::create(credentials(), slowly, slow, m_server->sshPath());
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

    // A transfer interrupted half-way (here at its time limit) is continued only while its
    // source is what it was: a remote or a local file changed since arrives whole.
    void interruptedTransfersContinueOnlyTheSameFile()
    {
        PelkTest::TempTree local;
        QDir().mkpath(files(QStringLiteral("resume")));
        const QString remote = files(QStringLiteral("resume/file.bin"));
        const QString target = local.path(QStringLiteral("file.bin"));
        const std::shared_ptr<SFTPDriver> interrupted = interruptingDriver();

        // Unchanged: continued, and byte for byte the file.
        const QByteArray first = randomBytes(256 * 1024);
        write(remote, first);
        const std::optional<SFTPError> cut = errorOf<SFTPError>(interrupted->download(remote, target));
        QVERIFY2(cut && cut->kind() == SFTPError::Kind::timeout, qPrintable(cut ? cut->message() : QString()));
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
            const std::optional<SFTPError> again = errorOf<SFTPError>(interrupted->download(remote, target));
            QVERIFY2(again && again->kind() == SFTPError::Kind::timeout, qPrintable(again ? again->message() : QString()));
            QVERIFY(partialHasBytes(local.root()));
            second.replace(0, 4096, QByteArray(4096, char('A' + before.date().year() % 20)));
            write(remote, second);
            setModified(remote, after);
            blockingWait(driver()->download(remote, target));
            QCOMPARE(contents(target), second);
        }

        // An upload of a local file changed since: sent whole.
        const QString source = local.makeFile(QStringLiteral("up.bin"), first);
        const QString uploaded = files(QStringLiteral("resume/up.bin"));
        const std::optional<SFTPError> cutUpload = errorOf<SFTPError>(interrupted->upload(source, uploaded));
        QVERIFY2(cutUpload && cutUpload->kind() == SFTPError::Kind::timeout, qPrintable(cutUpload ? cutUpload->message() : QString()));
        local.makeFile(QStringLiteral("up.bin"), second);
        blockingWait(driver()->upload(source, uploaded));
        QCOMPARE(contents(uploaded), second);
        QCOMPARE(everything(files(QStringLiteral("resume"))), (QStringList{QStringLiteral("file.bin"), QStringLiteral("up.bin")}));
    }

    // A file rewritten with the same size and the same time (to the second there, to the
    // nanosecond here) passes every check of its partial's record: the partial's last bytes,
    // compared with the same bytes of the other side, tell the versions apart, and the transfer
    // starts over instead of appending the new version to the old one's beginning.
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
        const QByteArray first = randomBytes(256 * 1024);
        QByteArray second = first;
        std::reverse(second.begin(), second.end());
        write(source, first);
        if (download)
            setModified(remote, QDateTime::currentDateTimeUtc().addSecs(-3600));
        const struct timespec when = modified(source);

        const std::shared_ptr<SFTPDriver> interrupted = interruptingDriver();
        const std::optional<SFTPError> cut = download ? errorOf<SFTPError>(interrupted->download(remote, here))
                                                      : errorOf<SFTPError>(interrupted->upload(here, remote));
        QVERIFY2(cut && cut->kind() == SFTPError::Kind::timeout, qPrintable(cut ? cut->message() : QString()));
        QVERIFY(partialHasBytes(download ? local.root() : folder));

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
