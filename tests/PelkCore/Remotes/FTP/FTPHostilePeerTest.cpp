// The FTP location driver against a peer that lists what it likes: names that no folder can
// hold reach no row, whichever way they would lead.
#include "ScriptedFtpServer.h"
#include "TempTree.h"
#include "TestRegistry.h"

#include "Platform/BlockingWait.h"
#include "Remotes/FTP/FTPDriver.h"
#include "Remotes/FTP/FTPFilesystemDriver.h"

#include <QFile>
#include <QTest>

#include <sys/stat.h>

using namespace Pelk;
using namespace PelkTest;

class FTPHostilePeerTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void namesThatAreNoNameGiveNoRow()
    {
        const QByteArray names[] = {"../../../../tmp/x", "sub/inner.txt", "/etc/passwd", "../..", "..", ".",
                                    QByteArray("nul\0name", 8), "fine.txt"};
        QByteArray list;
        QByteArray nlst;
        for (const QByteArray &name : names) {
            list += "-rw-r--r--    1 0        0               5 Jan 01  2020 " + name + "\r\n";
            nlst += name + "\r\n";
        }
        ScriptedFtpServer peer(list, nlst);
        FTPFilesystemDriver location(QUuid::createUuid(), FTPDriver::create(peer.credentials()));
        ListingOptions options;
        options.showHidden = true;
        ListingStream stream = location.list(location.locationURL(QStringLiteral("/pub")), options);
        QStringList rows;
        QString failure;
        while (const std::optional<ListingEvent> event = blockingWait(stream.next())) {
            if (event->kind == ListingEvent::Kind::failed)
                failure = event->errorMessage();
            for (const FileEntry &entry : event->entries)
                rows << entry.url().toString();
        }
        QCOMPARE(failure, QString());
        QCOMPARE(rows, QStringList{location.locationURL(QStringLiteral("/pub/fine.txt")).toString()});
        QVERIFY(peer.commands.contains("LIST") && peer.commands.contains("NLST"));
    }

    // A file is fetched as the server sends it, whatever size it said beforehand: one that
    // grew since (a log being written) or a server whose SIZE is wrong never leaves a file cut
    // to that size behind a download reported as done.
    void aFileArrivesAsSentWhateverItsSizeSaid_data()
    {
        QTest::addColumn<qint64>("announced"); // -1: SIZE refused
        QTest::newRow("said less") << qint64(5);
        QTest::newRow("said more") << qint64(40);
        QTest::newRow("said nothing") << qint64(-1);
        QTest::newRow("said zero") << qint64(0);
    }
    void aFileArrivesAsSentWhateverItsSizeSaid()
    {
        QFETCH(qint64, announced);
        ScriptedFtpServer peer({}, {});
        peer.file = "0123456789abcdefghij";
        peer.announcedSize = announced;
        TempTree tree;
        const QString local = tree.path(QStringLiteral("got.txt"));
        blockingWait(FTPDriver::create(peer.credentials())->download(QStringLiteral("/pub/log.txt"), local));
        QCOMPARE(tree.read(QStringLiteral("got.txt")), peer.file);
    }

    // A download is placed as any new file of the user is made, 0666 less the umask, as the
    // other kinds' downloads are, not with the private mode its partial had while it was
    // written.
    void aDownloadHasTheModeOfANewFile()
    {
        const mode_t umask = processUmask();
        if ((0666 & ~umask) == 0600)
            QSKIP("this process's umask makes a new file 0600 anyway");
        ScriptedFtpServer peer({}, {});
        peer.file = "contents";
        TempTree tree;
        const QString local = tree.path(QStringLiteral("got.txt"));
        blockingWait(FTPDriver::create(peer.credentials())->download(QStringLiteral("/pub/got.txt"), local));
        struct stat info {};
        QCOMPARE(::stat(QFile::encodeName(local).constData(), &info), 0);
        QCOMPARE(info.st_mode & 0777, 0666 & ~umask);
    }

private:
    // The umask, as the kernel reports it (umask(2) would change it to read it).
    static mode_t processUmask()
    {
        QFile status(QStringLiteral("/proc/self/status"));
        if (status.open(QIODevice::ReadOnly)) {
            for (const QByteArray &line : status.readAll().split('\n')) {
                if (line.startsWith("Umask:"))
                    return mode_t(line.mid(6).trimmed().toUInt(nullptr, 8));
            }
        }
        return 022;
    }
};

PELK_TEST_CLASS(FTPHostilePeerTest)
#include "FTPHostilePeerTest.moc"
