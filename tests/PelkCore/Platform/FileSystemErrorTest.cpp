#include "TestRegistry.h"

#include "Platform/FileOps.h"
#include "Platform/FileSystemError.h"
#include "Platform/Paths.h"

#include <QDir>
#include <QFileInfo>
#include <QTest>

#include <cerrno>

using namespace Pelk;
using Op = FileSystemError::Operation;

class FileSystemErrorTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void sentences_data()
    {
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("path");
        QTest::addColumn<int>("operation");
        QTest::addColumn<QString>("expected");
        const QString notes = QStringLiteral("/home/ann/Documents/notes.txt");
        QTest::newRow("open missing") << ENOENT << notes << int(Op::Open)
                                      << QStringLiteral("The file “notes.txt” couldn’t be opened because there is no such file.");
        QTest::newRow("read refused") << EACCES << notes << int(Op::Read)
                                      << QStringLiteral("The file “notes.txt” couldn’t be opened because you don’t have permission to view it.");
        QTest::newRow("move taken") << EEXIST << notes << int(Op::Move)
                                    << QStringLiteral("“notes.txt” couldn’t be moved because an item with the same name already exists.");
        QTest::newRow("move over full folder") << ENOTEMPTY << notes << int(Op::Move)
                                               << QStringLiteral("“notes.txt” couldn’t be moved because an item with the same name already exists.");
        QTest::newRow("copy refused") << EPERM << notes << int(Op::Copy)
                                      << QStringLiteral("“notes.txt” couldn’t be copied because you don’t have permission to access it.");
        QTest::newRow("remove refused") << EACCES << notes << int(Op::Remove)
                                        << QStringLiteral("“notes.txt” couldn’t be removed because you don’t have permission to access it.");
        QTest::newRow("save refused") << EACCES << notes << int(Op::Write)
                                      << QStringLiteral("You don’t have permission to save the file “notes.txt” in the folder “Documents”.");
        QTest::newRow("create taken") << EEXIST << notes << int(Op::Create)
                                      << QStringLiteral("The file “notes.txt” couldn’t be saved in the folder “Documents” because a file with the same name already exists.");
        QTest::newRow("save full") << ENOSPC << notes << int(Op::Write)
                                   << QStringLiteral("The file “notes.txt” couldn’t be saved because there isn’t enough space.");
        QTest::newRow("copy full") << ENOSPC << QStringLiteral("/media/big.iso") << int(Op::Copy)
                                   << QStringLiteral("“big.iso” couldn’t be copied because there isn’t enough space.");
        QTest::newRow("read only volume") << EROFS << notes << int(Op::Remove)
                                          << QStringLiteral("“notes.txt” couldn’t be removed because the volume is read only.");
        QTest::newRow("folder missing") << ENOENT << QStringLiteral("/home/ann/Gone/") << int(Op::List)
                                        << QStringLiteral("The folder “Gone” doesn’t exist.");
        QTest::newRow("into itself") << EINVAL << QStringLiteral("/home/ann/Projects") << int(Op::Move)
                                     << QStringLiteral("“Projects” couldn’t be moved because the destination is inside it.");
        QTest::newRow("special file") << EOPNOTSUPP << QStringLiteral("/tmp/pipe") << int(Op::Copy)
                                      << QStringLiteral("“pipe” couldn’t be copied because items of this kind can’t be copied.");
        QTest::newRow("other volume") << EXDEV << notes << int(Op::Move)
                                      << QStringLiteral("“notes.txt” couldn’t be moved because the destination is on a different volume.");
        QTest::newRow("no plain words") << EPROTO << notes << int(Op::Move)
                                        << QStringLiteral("“notes.txt” couldn’t be moved (Protocol error).");
        QTest::newRow("root") << EACCES << QStringLiteral("/") << int(Op::List)
                              << QStringLiteral("The folder “/” couldn’t be opened because you don’t have permission to view it.");
    }

    void sentences()
    {
        QFETCH(int, code);
        QFETCH(QString, path);
        QFETCH(int, operation);
        QFETCH(QString, expected);
        const FileSystemError error(code, path, Op(operation));
        QCOMPARE(error.message(), expected);
        QCOMPARE(QString::fromUtf8(error.what()), expected);
    }

    void errnoIsTaken()
    {
        errno = ENOENT;
        const FileSystemError error = FileSystemError::fromErrno(QStringLiteral("/x/a.txt"), Op::Stat);
        QCOMPARE(error.code(), ENOENT);
        QCOMPARE(error.path(), QStringLiteral("/x/a.txt"));
        QCOMPARE(error.operation(), Op::Stat);
    }

    void nonFileUrlsAreRefused_data()
    {
        QTest::addColumn<QUrl>("url");
        QTest::addColumn<QString>("expected");
        QTest::newRow("sftp") << QUrl(QStringLiteral("pelk-sftp://host/srv/notes.txt"))
                              << QStringLiteral("The address “pelk-sftp://host/srv/notes.txt” isn’t a file on this computer.");
        QTest::newRow("password never shown") << QUrl(QStringLiteral("ftp://ann:secret@host/x"))
                                              << QStringLiteral("The address “ftp://host/x” isn’t a file on this computer.");
        QTest::newRow("file on another host") << QUrl(QStringLiteral("file://server/share/x"))
                                              << QStringLiteral("The address “file://server/share/x” isn’t a file on this computer.");
        QTest::newRow("empty") << QUrl() << QStringLiteral("An empty address isn’t a file on this computer.");
    }

    void nonFileUrlsAreRefused()
    {
        QFETCH(QUrl, url);
        QFETCH(QString, expected);
        try {
            FileOps::localPath(url);
            QFAIL("accepted a non-file URL");
        } catch (const NotLocalFileError &error) {
            QCOMPARE(error.message(), expected);
        }
    }

    void fileUrlsGiveTheirPath()
    {
        QCOMPARE(FileOps::localPath(QUrl::fromLocalFile(QStringLiteral("/tmp/a b/ü#1.txt"))), QStringLiteral("/tmp/a b/ü#1.txt"));
        QCOMPARE(FileOps::localPath(QUrl(QStringLiteral("file://localhost/tmp/x"))), QStringLiteral("/tmp/x"));
    }

    void pathsFollowXdgAndAreMadeOnDemand()
    {
        const QByteArray data = qgetenv("XDG_DATA_HOME");
        const QByteArray cache = qgetenv("XDG_CACHE_HOME");
        const QByteArray config = qgetenv("XDG_CONFIG_HOME");
        QCOMPARE(Paths::dataDir(), QFile::decodeName(data) + QStringLiteral("/Pelk"));
        QCOMPARE(Paths::cacheDir(), QFile::decodeName(cache) + QStringLiteral("/Pelk"));
        QCOMPARE(Paths::configDir(), QFile::decodeName(config) + QStringLiteral("/Pelk"));
        QVERIFY(QFileInfo(Paths::dataDir()).isDir());
        QCOMPARE(Paths::dataFile(QStringLiteral("shortcuts.json")), Paths::dataDir() + QStringLiteral("/shortcuts.json"));
        QCOMPARE(Paths::cacheFile(QStringLiteral("t")), Paths::cacheDir() + QStringLiteral("/t"));
        QCOMPARE(QFileInfo(Paths::dataDir()).permissions() & 0x0077, QFileDevice::Permissions());

        // A relative value is invalid by the XDG rules and falls back to the home default;
        // a removed folder is made again.
        qputenv("XDG_CACHE_HOME", "relative/cache");
        QCOMPARE(Paths::cacheDir(), QDir::homePath() + QStringLiteral("/.cache/Pelk"));
        QVERIFY(QFileInfo(QDir::homePath() + QStringLiteral("/.cache/Pelk")).isDir());
        qputenv("XDG_CACHE_HOME", cache);
        QDir(Paths::cacheDir()).removeRecursively();
        QVERIFY(QFileInfo(Paths::cacheDir()).isDir());
    }
};

PELK_TEST_CLASS(FileSystemErrorTest)
#include "FileSystemErrorTest.moc"
