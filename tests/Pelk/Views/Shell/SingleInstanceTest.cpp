#include "TestRegistry.h"
#include "SpawnedProcess.h"
#include "TempTree.h"

#include "Models/URLScheme/URLSchemeActions.h"
#include "Platform/FileNameCodec.h"
#include "Platform/SingleInstance.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTest>
#include <QThread>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <grp.h>
#include <poll.h>
#include <pwd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <vector>

using namespace Pelk;

namespace {

// How a squatter lies in wait (the helper's third argument).
const QString onSocket = QStringLiteral("socket");     // listens at the place itself
const QString inFolder = QStringLiteral("folder");     // makes the place a folder open to all, listens inside
const QString throughLink = QStringLiteral("link");    // makes the place a link to a folder of its own, listens there
const QString boundByRoot = QStringLiteral("rootBound"); // bound at the place by root, then listening as the user

int listenAt(const QByteArray &path)
{
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (fd < 0 || path.size() >= qsizetype(sizeof(address.sun_path)))
        return -1;
    std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
    ::unlink(path.constData());
    if (::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof(address)) != 0)
        return -1;
    ::chmod(path.constData(), 0777);
    return fd;
}

bool becomeUser(uid_t uid, gid_t gid)
{
    return ::setgroups(0, nullptr) == 0 && ::setresgid(gid, gid, gid) == 0 && ::setresuid(uid, uid, uid) == 0;
}

} // namespace

// Another local user lying in wait for Pelk's hand-over: arguments uid, gid, how, place and
// the socket's file name. Started as root; it becomes that user (a root-bound socket is bound
// first), says "ready", accepts and reads every connection, and when its standard input ends
// prints "received N" (the bytes it was sent) and tidies up.
PELK_TEST_HELPER(socketSquatter)
{
    const uid_t uid = uid_t(arguments.value(0).toUInt());
    const gid_t gid = gid_t(arguments.value(1).toUInt());
    const QString how = arguments.value(2);
    const QByteArray place = QFile::encodeName(arguments.value(3));
    const QByteArray socketName = QFile::encodeName(arguments.value(4));
    int listener = -1;
    QByteArray socketPath = place;
    QByteArray ownFolder;
    if (how == boundByRoot) {
        listener = listenAt(place);
        if (listener < 0 || !becomeUser(uid, gid))
            return 2;
    } else {
        if (!becomeUser(uid, gid))
            return 2;
        if (how == inFolder) {
            if (::mkdir(place.constData(), 0777) != 0 || ::chmod(place.constData(), 0777) != 0)
                return 3;
            socketPath = place + '/' + socketName;
        } else if (how == throughLink) {
            ownFolder = QFile::encodeName(QDir::tempPath()) + "/pelk-squatter-XXXXXX";
            if (!::mkdtemp(ownFolder.data()) || ::chmod(ownFolder.constData(), 0777) != 0
                || ::symlink(ownFolder.constData(), place.constData()) != 0)
                return 3;
            socketPath = ownFolder + '/' + socketName;
        }
        listener = listenAt(socketPath);
    }
    if (listener < 0 || ::listen(listener, 16) != 0)
        return 4;
    std::printf("ready\n");
    std::fflush(stdout);
    std::vector<pollfd> watched{{STDIN_FILENO, POLLIN, 0}, {listener, POLLIN, 0}};
    qint64 received = 0;
    for (bool open = true; open;) {
        if (::poll(watched.data(), watched.size(), -1) < 0 && errno != EINTR)
            break;
        char buffer[4096];
        for (size_t i = 0; i < watched.size(); ++i) {
            if (watched[i].revents == 0)
                continue;
            if (i == 0) {
                open = ::read(STDIN_FILENO, buffer, sizeof(buffer)) > 0;
            } else if (watched[i].fd == listener) {
                const int client = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
                if (client >= 0)
                    watched.push_back({client, POLLIN, 0});
            } else {
                const ssize_t got = ::read(watched[i].fd, buffer, sizeof(buffer));
                if (got > 0) {
                    received += got;
                } else {
                    ::close(watched[i].fd);
                    watched[i].fd = -1; // poll skips it from now on
                }
            }
        }
    }
    ::unlink(socketPath.constData());
    if (how == inFolder)
        ::rmdir(place.constData());
    if (how == throughLink) {
        ::unlink(place.constData());
        ::rmdir(ownFolder.constData());
    }
    std::printf("received %lld\n", static_cast<long long>(received));
    std::fflush(stdout);
    return 0;
}

namespace {

// A local user made for the test class, and removed with it.
class LocalUser
{
public:
    // The reason when no user can be made here.
    QString make()
    {
        if (::geteuid() != 0)
            return QStringLiteral("making a second local user needs root");
        const QString useradd = QStringLiteral("/usr/sbin/useradd");
        if (!QFile::exists(useradd))
            return QStringLiteral("useradd is not installed");
        m_name = QStringLiteral("pelksq%1").arg(::getpid());
        QByteArray output;
        // Another process may hold the account files' lock for a moment.
        for (int attempt = 0; attempt < 5; ++attempt) {
            const int code = PelkTest::runTool(useradd, {QStringLiteral("--system"), QStringLiteral("--no-create-home"),
                                                         QStringLiteral("--shell"), QStringLiteral("/usr/sbin/nologin"),
                                                         QStringLiteral("--user-group"), m_name},
                                               &output);
            if (code == 0)
                break;
            if (code != 10 && code != 1) // 10: cannot lock the group file, 1: cannot lock the password file
                return QStringLiteral("useradd failed: ") + QString::fromUtf8(output);
            QThread::msleep(200);
        }
        const passwd *entry = ::getpwnam(m_name.toLocal8Bit().constData());
        if (!entry)
            return QStringLiteral("useradd made no user: ") + QString::fromUtf8(output);
        m_uid = entry->pw_uid;
        m_gid = entry->pw_gid;
        m_made = true;
        return {};
    }
    ~LocalUser()
    {
        if (m_made)
            PelkTest::runTool(QStringLiteral("/usr/sbin/userdel"), {m_name});
    }

    uid_t uid() const { return m_uid; }
    gid_t gid() const { return m_gid; }

private:
    QString m_name;
    uid_t m_uid = 0;
    gid_t m_gid = 0;
    bool m_made = false;
};

// The squatter helper of one test, ended (and asked what it got) by received().
class Squatter
{
public:
    bool start(const LocalUser &user, const QString &how, const QString &place, const QString &socketName)
    {
        // Its input stays open until received(): the squatter ends when it closes.
        PelkTest::SpawnedProcess::Options options;
        options.input = PelkTest::SpawnedProcess::Stream::pipe;
        options.keepInputOpen = true;
        if (!m_process.start(QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath(),
                             {QStringLiteral("--helper"), QStringLiteral("socketSquatter"), QString::number(user.uid()),
                              QString::number(user.gid()), how, place, socketName},
                             options))
            return false;
        return m_process.readLine(60000) == "ready";
    }
    // The bytes the squatter was sent; -1 when it did not say.
    qint64 received()
    {
        m_process.closeInput();
        if (!m_process.waitForExit(60000))
            return -1;
        const QByteArray last = m_process.output().trimmed();
        if (!last.startsWith("received "))
            return -1;
        return last.mid(9).toLongLong();
    }
    ~Squatter()
    {
        if (m_process.isRunning()) {
            m_process.kill();
            m_process.waitForExit(10000);
        }
    }

private:
    PelkTest::SpawnedProcess m_process;
};

// XDG_RUNTIME_DIR as a test wants it, put back afterwards.
class RuntimeFolder
{
public:
    explicit RuntimeFolder(const QByteArray &value) : m_saved(qgetenv("XDG_RUNTIME_DIR"))
    {
        if (value.isEmpty())
            qunsetenv("XDG_RUNTIME_DIR");
        else
            qputenv("XDG_RUNTIME_DIR", value);
    }
    ~RuntimeFolder() { qputenv("XDG_RUNTIME_DIR", m_saved); }

private:
    QByteArray m_saved;
};

} // namespace

// The single-instance hand-over against another local user who got to its names first.
class SingleInstanceTest : public QObject
{
    Q_OBJECT

    LocalUser m_other;
    QString m_whyNoUser;

    static QString uniqueName() { return QStringLiteral("pelk-squat-%1").arg(::getpid()); }
    static QString temporaryPlace(const QString &name) { return QDir::tempPath() + QLatin1Char('/') + name; }

    // What a row's squatter or first instance left in the temporary folder, also after a
    // failure: the next row starts from nothing.
    static void removeLeftovers()
    {
        const QString uid = QString::number(::geteuid());
        const QString folder = temporaryPlace(uniqueName() + QLatin1Char('-') + uid);
        if (const QFileInfo link(folder); link.isSymLink()) {
            if (QFileInfo(link.symLinkTarget()).fileName().startsWith(QLatin1String("pelk-squatter-")))
                QDir(link.symLinkTarget()).removeRecursively();
            QFile::remove(folder);
        } else
            QDir(folder).removeRecursively();
        QFile::remove(folder + QStringLiteral(".socket"));
    }

private Q_SLOTS:
    void initTestCase() { m_whyNoUser = m_other.make(); }
    void init() { removeLeftovers(); }
    void cleanup() { removeLeftovers(); }

    // Whatever another user set up, a launch sends them nothing and starts; where its own
    // folder is still free it also keeps handing later launches over to itself.
    void anotherUsersListenerGetsNothing_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<bool>("withRuntimeFolder");
        QTest::addColumn<bool>("handsOver");
        QTest::newRow("the old socket name in the temporary folder") << onSocket << false << true;
        QTest::newRow("the fallback folder made first, open to all") << inFolder << false << false;
        QTest::newRow("the fallback folder a link to theirs") << throughLink << false << false;
        QTest::newRow("a listener in the runtime folder") << boundByRoot << true << true;
    }
    void anotherUsersListenerGetsNothing()
    {
        QFETCH(QString, how);
        QFETCH(bool, withRuntimeFolder);
        QFETCH(bool, handsOver);
        if (!m_whyNoUser.isEmpty())
            QSKIP(qPrintable(m_whyNoUser));
        PelkTest::TempTree tree;
        const QString runtime = tree.makeDir(QStringLiteral("run"));
        QVERIFY(QFile::setPermissions(runtime, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
        const RuntimeFolder environment(withRuntimeFolder ? QFile::encodeName(runtime) : QByteArray());
        const QString name = uniqueName();
        const QString uid = QString::number(::geteuid());
        QString place;
        if (how == onSocket)
            place = temporaryPlace(name + QLatin1Char('-') + uid + QStringLiteral(".socket"));
        else if (how == boundByRoot)
            place = runtime + QLatin1Char('/') + name + QStringLiteral(".socket");
        else
            place = temporaryPlace(name + QLatin1Char('-') + uid);

        Squatter squatter;
        QVERIFY(squatter.start(m_other, how, place, name + QStringLiteral(".socket")));
        {
            SingleInstance first(name);
            QVERIFY(!first.sendToRunning({QStringLiteral("pelk://open?path=/secret")}, 5000));
            QCOMPARE(first.listen(), handsOver);
            if (handsOver) {
                QSignalSpy received(&first, &SingleInstance::messageReceived);
                SingleInstance later(name);
                QVERIFY(later.sendToRunning({QStringLiteral("pelk://open?path=/mine")}, 5000));
                QTRY_COMPARE(received.count(), 1);
                QCOMPARE(received.at(0).at(0).toString(), QStringLiteral("pelk://open?path=/mine"));
            }
        }
        QCOMPARE(squatter.received(), 0);
    }

    // `pelk FOLDER` from a shell opens that folder: a relative name is the caller's, a file
    // opens the folder holding it, and what names nothing (or is an option) is left alone.
    void aFolderOnTheCommandLineIsOpened()
    {
        QTemporaryDir scratch;
        QVERIFY(scratch.isValid());
        const QByteArray root = QFile::encodeName(scratch.path());
        QVERIFY(QDir().mkpath(scratch.filePath(QStringLiteral("plain dir"))));
        const QByteArray latin1 = root + QByteArray("/caf\xe9");
        QVERIFY(::mkdir(latin1.constData(), 0700) == 0);
        QFile file(scratch.filePath(QStringLiteral("plain dir/notes")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();

        const QString previous = QDir::currentPath();
        QVERIFY(QDir::setCurrent(scratch.path()));
        const QByteArray absolute = root + "/plain dir";
        const QByteArray inPlace = root + "/plain dir/notes";
        const char *const argv[] = {"pelk", "--verbose", absolute.constData(), "caf\xe9", inPlace.constData(), "missing", "-"};
        const QStringList messages = SingleInstance::launchMessages(7, argv);
        QVERIFY(QDir::setCurrent(previous));
        ::rmdir(latin1.constData()); // a name the temporary folder's own clean-up cannot spell

        QCOMPARE(messages.size(), 3);
        const QString plain = scratch.path() + QStringLiteral("/plain dir");
        const QStringList paths = {plain, FileNameCodec::decode(latin1), plain};
        for (int i = 0; i < 3; ++i) {
            const auto request = URLSchemeActions::parse(messages.at(i));
            QVERIFY2(request, qPrintable(messages.at(i)));
            QCOMPARE(request->host, QStringLiteral("open"));
            QCOMPARE(request->argument(QStringLiteral("path")), std::optional<QString>(paths.at(i)));
        }
    }

    // A launch's path that is not UTF-8 reaches the running instance as the same bytes: the
    // argument's stray bytes travel as %XX, which the URL's reader decodes to those bytes.
    void aPathThatIsNotUtf8IsHandedOverWhole()
    {
        const char *const argv[] = {"pelk", "--verbose", "pelk://open?path=/tmp/caf\xe9 menu", "pelk://reveal?path=/\xff"};
        const QStringList messages = SingleInstance::launchMessages(4, argv);
        QCOMPARE(messages, (QStringList{QStringLiteral("pelk://open?path=/tmp/caf%E9 menu"), QStringLiteral("pelk://reveal?path=/%FF")}));

        SingleInstance running(uniqueName());
        QVERIFY(running.listen());
        QSignalSpy received(&running, &SingleInstance::messageReceived);
        SingleInstance later(uniqueName());
        // Also a message that holds the bytes themselves, as the codec carries them.
        QVERIFY(later.sendToRunning({messages.at(0), FileNameCodec::decode("pelk://open?path=/tmp/d\xfe")}, 5000));
        QTRY_COMPARE(received.count(), 2);
        const std::optional<URLSchemeActions::Request> first = URLSchemeActions::parse(received.at(0).at(0).toString());
        QVERIFY(first);
        QCOMPARE(FileNameCodec::encode(first->argument(QStringLiteral("path")).value_or(QString())), QByteArray("/tmp/caf\xe9 menu"));
        const std::optional<URLSchemeActions::Request> second = URLSchemeActions::parse(received.at(1).at(0).toString());
        QVERIFY(second);
        QCOMPARE(FileNameCodec::encode(second->argument(QStringLiteral("path")).value_or(QString())), QByteArray("/tmp/d\xfe"));
    }

    // A message longer than a launch may send is dropped whole, never acted on cut short.
    void anOversizedMessageIsDroppedWhole()
    {
        SingleInstance running(uniqueName());
        QVERIFY(running.listen());
        QSignalSpy received(&running, &SingleInstance::messageReceived);
        SingleInstance later(uniqueName());
        const QString tooLong = QStringLiteral("pelk://open?path=/") + QString(SingleInstance::maximumMessageBytes, QLatin1Char('a'));
        later.sendToRunning({tooLong}, 5000);
        QVERIFY(later.sendToRunning({QStringLiteral("pelk://open?path=/after")}, 5000));
        QTRY_COMPARE(received.count(), 1);
        QCOMPARE(received.at(0).at(0).toString(), QStringLiteral("pelk://open?path=/after"));
    }
};

PELK_TEST_CLASS(SingleInstanceTest)
#include "SingleInstanceTest.moc"
