#include "TestRegistry.h"
#include "DiscoveryFixture.h"

#include "Models/Repositories/RepoActions.h"
#include "Platform/BlockingWait.h"

#include <QDir>
#include <QFile>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

using namespace Pelk;
using namespace PelkTest;
using namespace std::chrono_literals;

namespace {

// A work tree on main tracking a bare repository, and a second clone that pushes to it.
struct Remote
{
    explicit Remote(DiscoveryRig &rig)
        : bare(rig.tree.path("remote.git"), true)
        , work(GitRepo::withFirstCommit(rig.tree.path("code/work")))
    {
        work.git({"remote", "add", "origin", bare.path()});
        work.git({"push", "-q", "-u", "origin", "main"});
        QCOMPARE(runTool(realGit(), {"clone", "-q", bare.path(), rig.tree.path("other")}), 0);
    }
    // A commit made elsewhere and pushed to the remote.
    void pushFromElsewhere(DiscoveryRig &rig) const
    {
        GitRepo other(rig.tree.path("other"));
        other.write("theirs.txt", "theirs\n");
        other.commitAll("theirs");
        other.git({"push", "-q", "origin", "main"});
    }

    GitRepo bare;
    GitRepo work;
};

// Answers every request with 401: a remote that wants a user name and password.
class PasswordServer : public QObject
{
public:
    PasswordServer()
    {
        m_server.listen(QHostAddress::LocalHost);
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *socket = m_server.nextPendingConnection()) {
                connect(socket, &QTcpSocket::readyRead, socket, [socket] {
                    socket->readAll();
                    socket->write("HTTP/1.1 401 Unauthorized\r\nWWW-Authenticate: Basic realm=\"pelk\"\r\n"
                                  "Content-Length: 0\r\nConnection: close\r\n\r\n");
                    socket->disconnectFromHost();
                });
                connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
    }
    QString url() const { return QStringLiteral("http://127.0.0.1:%1/repo.git").arg(m_server.serverPort()); }

private:
    QTcpServer m_server;
};

} // namespace

class RepoActionsTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        setGitIdentity();
        // Nothing may answer a prompt here, as in a desktop session without a helper.
        qunsetenv("GIT_ASKPASS");
        qunsetenv("SSH_ASKPASS");
    }

    // Fetch, pull and push against a bare repository; each refreshes the row's counts.
    void pullPushFetch()
    {
        DiscoveryRig rig({"code"});
        const Remote remote(rig);
        blockingWait(rig.discovery->refresh(false));
        QCOMPARE(rig.row("code/work")->behindCount, 0);
        remote.pushFromElsewhere(rig);

        blockingWait(RepoActions::fetch(*rig.row("code/work"), rig.discovery.get()));
        QCOMPARE(rig.row("code/work")->behindCount, 1);
        QCOMPARE(rig.row("code/work")->aheadCount, 0);

        blockingWait(RepoActions::pull(*rig.row("code/work"), rig.discovery.get()));
        QCOMPARE(rig.row("code/work")->behindCount, 0);
        QVERIFY(QFile::exists(remote.work.filePath("theirs.txt")));

        remote.work.write("mine.txt", "mine\n");
        remote.work.commitAll("mine");
        blockingWait(RepoActions::refreshStatus(*rig.row("code/work"), rig.discovery.get()));
        QCOMPARE(rig.row("code/work")->aheadCount, 1);
        blockingWait(RepoActions::push(*rig.row("code/work"), rig.discovery.get()));
        QCOMPARE(rig.row("code/work")->aheadCount, 0);
        QCOMPARE(remote.bare.git({"rev-parse", "main"}), remote.work.git({"rev-parse", "HEAD"}));
    }

    // A pull that fails (no upstream) reports nothing, and the row is still read again.
    void aFailedPullStillRefreshes()
    {
        DiscoveryRig rig({"code"});
        GitRepo::withFirstCommit(rig.tree.path("code/solo"));
        blockingWait(rig.discovery->refresh(false));
        const QDateTime before = *rig.row("code/solo")->lastStatusUpdate;
        rig.clock->advance(5s);
        blockingWait(RepoActions::pull(*rig.row("code/solo"), rig.discovery.get()));
        QCOMPARE(rig.row("code/solo")->lastStatusUpdate, std::optional<QDateTime>(before.addSecs(5)));
        QCOMPARE(rig.row("code/solo")->branch, std::optional<QString>("main"));
    }

    // A remote that asks for a password fails at once: git may prompt no one.
    void aRemoteWantingAPasswordFailsAtOnce()
    {
        PasswordServer server;
        DiscoveryRig rig({"code"});
        const GitRepo work = GitRepo::withFirstCommit(rig.tree.path("code/work"));
        work.git({"remote", "add", "origin", server.url()});
        blockingWait(rig.discovery->refresh(false));

        const auto error = failureOf(rig.discovery->git().fetch(work.url()));
        QVERIFY(error);
        QVERIFY2(error->exitCode() != -1, "git sat out its time limit");
        QVERIFY2(error->stderrText().contains(QStringLiteral("terminal prompts disabled")), qPrintable(error->stderrText()));

        rig.clock->advance(1s);
        blockingWait(RepoActions::fetch(*rig.row("code/work"), rig.discovery.get()));
        QCOMPARE(rig.row("code/work")->lastStatusUpdate, std::optional<QDateTime>(rig.clock->now()));
    }

    // The desktop's terminal, started by argument vector in the repository folder (a path
    // with blanks and quotes stays one folder), with the user's shell.
    void openInTerminal()
    {
        TempTree bin;
        const QString log = bin.path("log");
        const QString terminal = bin.makeFile("x-terminal-emulator",
            "#!/bin/sh\n{ pwd; for a in \"$@\"; do echo \"$a\"; done; } > '" + QFile::encodeName(log) + ".tmp'\n"
            "mv '" + QFile::encodeName(log) + ".tmp' '" + QFile::encodeName(log) + "'\n");
        QFile::setPermissions(terminal, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        const QByteArray path = qgetenv("PATH");
        qputenv("PATH", QFile::encodeName(bin.root()) + ':' + path);

        DiscoveryRig rig;
        rig.tree.makeDir("my repo's \"folder\"/.git");
        const DiscoveredRepo repo = DiscoveredRepo::unread(rig.folder("my repo's \"folder\""), true);
        RepoActions::openInTerminal(repo);
        qputenv("PATH", path);
        QTRY_VERIFY(QFile::exists(log));
        const QStringList lines = QString::fromUtf8(readFile(log)).split('\n', Qt::SkipEmptyParts);
        QCOMPARE(lines.size(), 3);
        QCOMPARE(lines.at(0), rig.tree.path("my repo's \"folder\""));
        QCOMPARE(lines.at(1), QStringLiteral("-e"));
        QVERIFY2(QFileInfo(lines.at(2)).isExecutable(), qPrintable(lines.at(2)));
    }
};

PELK_TEST_CLASS(RepoActionsTest)
#include "RepoActionsTest.moc"
