#include "TempTree.h"
#include "TestRegistry.h"
#include "ScriptedHttpServer.h"
#include "SSHServer.h"
#include "../../../PelkCore/Git/GitFixture.h"
#include "../../Models/ModelTestSupport.h"

#include "AI/HTTPAISummariser.h"
#include "AppServices.h"
#include "Git/GitService.h"
#include "Models/AppState/AppState.h"
#include "Models/AppState/PaneState.h"
#include "Models/AppState/TabState.h"
#include "Models/Connections/ConnectionStore.h"
#include "Models/Queue/QueueViewModel.h"
#include "Models/Remotes/RemoteDrivers.h"
#include "Models/Remotes/RemoteSession.h"
#include "Models/Repositories/RepoDiscovery.h"
#include "Models/SnippetsStore/SnippetsStore.h"
#include "Platform/BlockingWait.h"
#include "Platform/Paths.h"
#include "Platform/UserDefaults.h"
#include "Remotes/SFTP/SFTPDriverConfig.h"
#include "Transfers/TransferQueue.h"
#include "Views/Commands/ActionRegistry.h"
#include "Views/FileViews/ThumbnailCache.h"
#include "Views/MainWindow.h"
#include "Views/Sheets/FileOperations/ScanSheet.h"
#include "Views/Sheets/SearchSheet/SearchSheet.h"
#include "Views/Sheets/SheetHost.h"
#include "Models/AppState/SheetState.h"
#include "Views/Shell/ApplicationShell.h"

#include <QApplication>
#include <QColor>
#include <QDir>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QScopeGuard>
#include <QTest>

#include <functional>
#include <memory>
#include <optional>

using namespace Pelk;
using namespace PelkTest;

namespace {

// How many times each kind of work is quit: PELK_QUIT_ROUNDS for a long run (a sanitizer
// build's, say).
int rounds()
{
    bool ok = false;
    const int asked = qEnvironmentVariableIntValue("PELK_QUIT_ROUNDS", &ok);
    return ok && asked > 0 ? asked : 4;
}

} // namespace

// The application quits, as the tray's "Quit Pelk" ends it (the windows and their models, then
// the process's services), while each kind of background work is under way, after a second
// window was closed with the same work running in it. Over and over, at different moments:
// right after the work was asked for, once it has shown itself, a few turns of the event loop
// later. Nothing may touch what has ended (the sanitizer build turns any such use into a
// failure), and what continuations are left in the main thread's queue must find their owners
// gone. A store's change made just before the quit is on disk, whole.
class QuitWhileBusyTest : public QObject
{
    Q_OBJECT

    // What one round starts, in each window or once for the process, and how it shows that it
    // is under way.
    struct Round
    {
        ApplicationShell &shell;
        MainWindow *first;
        MainWindow *second;
    };
    using Start = std::function<void(QuitWhileBusyTest &, Round &)>;

    TempTree m_tree;
    std::unique_ptr<SSHServer> m_ssh;

    // The ssh clients still running, as their command lines, for a failure's message.
    QString clientsLeft() const
    {
        QStringList left;
        for (const qint64 pid : m_ssh->clientsRunning()) {
            QFile cmdline(QStringLiteral("/proc/%1/cmdline").arg(pid));
            left << (cmdline.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(cmdline.readAll().replace('\0', ' ')) : QString::number(pid));
        }
        return QStringLiteral("still running: ") + left.join(QStringLiteral("; "));
    }
    std::unique_ptr<ScriptedHttpServer> m_peer;
    QString m_sshProblem;

    QString path(const QString &relative) const { return m_tree.path(relative); }
    QUrl url(const QString &relative) const { return QUrl::fromLocalFile(m_tree.path(relative)); }

    // The sheet the window presents (a sheet is presented on the next turn of the loop).
    static QDialog *sheetOf(MainWindow *window)
    {
        if (!QTest::qWaitFor([window] { return window->sheetHost()->currentSheet() != nullptr; }, 10000))
            return nullptr;
        return window->sheetHost()->currentSheet();
    }

    static void navigate(MainWindow *window, const QUrl &to) { window->appState()->activePane()->activeTab()->navigate(to); }

    static void runScan(MainWindow *window)
    {
        if (auto *sheet = qobject_cast<ScanSheet *>(sheetOf(window)))
            sheet->run();
    }

    void listing(Round &round)
    {
        navigate(round.first, url("wide"));
        navigate(round.second, url("wide"));
    }

    void gitStatus(Round &round)
    {
        navigate(round.first, url("repos/r0"));
        navigate(round.second, url("repos/r0/sub"));
    }

    void repositoryScan(Round &)
    {
        RepoDiscovery::shared().refresh(true);
        RepoDiscovery::shared().noteNavigation(url("tree"));
    }

    void search(Round &round)
    {
        for (MainWindow *window : {round.first, round.second}) {
            window->sheetState()->setSearchQuery(QStringLiteral("f1"));
            window->sheetState()->setSearchScopeURL(url("tree"));
        }
        for (MainWindow *window : {round.first, round.second}) {
            if (auto *sheet = qobject_cast<SearchSheet *>(sheetOf(window)))
                sheet->run();
        }
    }

    void tagSearch(Round &round)
    {
        for (MainWindow *window : {round.first, round.second}) {
            window->sheetState()->setSearchTag(QStringLiteral("Red"));
            window->sheetState()->setSearchScopeURL(url("tree"));
        }
    }

    void discoveries(Round &)
    {
        ConnectionStore::shared().refreshDiscovery();
    }

    void sizes(Round &round)
    {
        round.first->sheetState()->setSizesRoot(url("tree"));
        round.second->sheetState()->setSizesRoot(url("tree"));
        runScan(round.first);
        runScan(round.second);
    }

    void duplicates(Round &round)
    {
        round.first->sheetState()->setDuplicatesRoot(url("tree"));
        round.second->sheetState()->setDuplicatesRoot(url("tree"));
        runScan(round.first);
        runScan(round.second);
    }

    void previews(Round &round)
    {
        round.first->sheetState()->setQuickLookURL(url("notes.txt"));
        round.second->sheetState()->setQuickLookURL(url("pictures/p0.png"));
        round.second->sheetState()->setGetInfoURL(url("tree"));
    }

    void thumbnails(Round &)
    {
        // Dropped at once, as a list row that scrolls away drops its request.
        for (int i = 0; i < 24; ++i)
            ThumbnailCache::shared().thumbnail(url(QStringLiteral("pictures/p%1.png").arg(i)), QSizeF(64, 64), 1.0, QSizeF(64, 64));
    }

    void gitWrites(Round &round)
    {
        QList<QUrl> files;
        for (int i = 0; i < 40; ++i)
            files << url(QStringLiteral("repos/r1/f%1.txt").arg(i));
        GitService::shared().stage(files, url("repos/r1"));
        GitService::shared().unstage(files, url("repos/r1"));
        round.first->sheetState()->setHistoryURL(url("repos/r1/f0.txt"));
    }

    void transfer(Round &)
    {
        TransferQueue &queue = TransferQueue::shared();
        queue.setBandwidthLimit(256 * 1024);
        const QString target = QStringLiteral("copies/%1.bin").arg(QUuid::createUuid().toString(QUuid::WithoutBraces));
        queue.enqueue(TransferJob::make(TransferKind::copy, url("big.bin"), url(target)));
    }

    void terminal(Round &round)
    {
        round.first->sheetState()->setTerminalVisible(true);
        round.second->sheetState()->setTerminalVisible(true);
    }

    void remoteSession(Round &round)
    {
        // The file list lists the server's folder through the session, as a click on an SSH
        // host does (with tools that trust this server's key).
        SSHHost host;
        host.alias = QStringLiteral("quit-box");
        host.hostname = QStringLiteral("127.0.0.1");
        host.port = m_ssh->port();
        host.user = m_ssh->user();
        host.identityFile = m_ssh->identityFile();
        RemoteDrivers::Tools tools;
        tools.sftp = m_ssh->sftpPath();
        tools.ssh = m_ssh->sshPath();
        for (MainWindow *window : {round.first, round.second})
            openSession(window->appState(), ConnectionStore::makeConnection(host), tools, m_ssh->files());
    }

    static QCoro::Task<> openSession(QPointer<AppState> app, Connection connection, RemoteDrivers::Tools tools, QString path)
    {
        QCoro::Task<std::shared_ptr<RemoteSession>> making = RemoteSession::make(connection, &ConnectionStore::shared(), tools);
        const std::shared_ptr<RemoteSession> session = co_await std::move(making);
        if (app)
            app->activePane()->newRemoteTab(session, path);
    }

    void aiRequest(Round &)
    {
        // An answer that trickles in: the request is under way when the process's HTTP
        // session ends.
        auto summariser = std::make_shared<HTTPAISummariser>(AIProviderKind::local, m_peer->url(), QStringLiteral("model"),
                                                             QString(), &AppServices::current().networkSession());
        summariser->summariseDiff(QStringLiteral("diff --git a/x b/x\n"));
    }

    void storeWrites(Round &)
    {
        SnippetsStore &snippets = SnippetsStore::shared();
        for (int i = 0; i < 120; ++i) {
            Snippet snippet;
            snippet.id = QUuid::createUuid();
            snippet.trigger = QStringLiteral(";q%1").arg(i);
            snippet.body = QStringLiteral("body %1").arg(i);
            snippets.upsert(snippet);
            UserDefaults::standard().setValue(QStringLiteral("quitWhileBusy.last"), i);
        }
    }

    // The next start: the copy the quit stopped is back, waiting, interrupted; its Resume
    // copies it whole.
    void resumeAfterRestart(const QString &queueFile, const TransferJob &job, const QString &target)
    {
        QVERIFY(readFile(queueFile).contains(R"("interrupted":true)"));
        AppServices services;
        QueueViewModel &vm = QueueViewModel::shared();
        QTRY_COMPARE_WITH_TIMEOUT(vm.interruptedCount(), 1, 20000);
        QCOMPARE(vm.jobs().first().status.kind(), TransferStatus::Kind::queued);
        QVERIFY(!m_tree.exists(target));
        vm.resume(job.id);
        QTRY_COMPARE_WITH_TIMEOUT(vm.completedCount(), 1, 60000);
        QCOMPARE(m_tree.read(target), m_tree.read(QStringLiteral("big.bin")));
        QCOMPARE(vm.interruptedCount(), 0);
    }

private Q_SLOTS:
    void initTestCase()
    {
        setGitIdentity();
        // A folder of many entries; a tree of folders with some equal files; pictures; git
        // work trees with changes; a file a transfer copies slowly.
        for (int i = 0; i < 3000; ++i)
            m_tree.makeFile(QStringLiteral("wide/f%1.txt").arg(i), QByteArray::number(i));
        for (int d = 0; d < 12; ++d) {
            for (int f = 0; f < 120; ++f)
                m_tree.makeFile(QStringLiteral("tree/d%1/f%2.txt").arg(d).arg(f), QByteArray::number(f % 40).repeated(64));
        }
        m_tree.makeFile(QStringLiteral("notes.txt"), QByteArray("a line of text\n").repeated(20000));
        QImage picture(256, 256, QImage::Format_RGB32);
        for (int i = 0; i < 24; ++i) {
            picture.fill(QColor::fromHsv(i * 15, 200, 200));
            m_tree.makeDir(QStringLiteral("pictures"));
            QVERIFY(picture.save(path(QStringLiteral("pictures/p%1.png").arg(i))));
        }
        for (const QString &name : {QStringLiteral("r0"), QStringLiteral("r1"), QStringLiteral("r2")}) {
            GitRepo repo = GitRepo::withFirstCommit(path(QStringLiteral("repos/") + name));
            for (int i = 0; i < 40; ++i)
                repo.write(QStringLiteral("f%1.txt").arg(i), QByteArray::number(i));
            repo.write(QStringLiteral("sub/inner.txt"), "inner");
        }
        m_tree.makeFile(QStringLiteral("big.bin"), QByteArray(2 << 20, 'x'));
        m_tree.makeDir(QStringLiteral("copies"));

        // The user's own SSH hosts and AWS profiles, for the discoveries.
        QString hosts;
        for (int i = 0; i < 30; ++i)
            hosts += QStringLiteral("Host box%1\n  HostName 127.0.0.%2\n  User u%1\n").arg(i).arg(i + 1);
        QDir().mkpath(Paths::homeDir() + QStringLiteral("/.ssh"));
        QDir().mkpath(Paths::homeDir() + QStringLiteral("/.aws"));
        QFile ssh(Paths::homeDir() + QStringLiteral("/.ssh/config"));
        QVERIFY(ssh.open(QIODevice::WriteOnly) && ssh.write(hosts.toUtf8()) > 0);
        ssh.close();
        QString profiles;
        for (int i = 0; i < 30; ++i)
            profiles += QStringLiteral("[p%1]\naws_access_key_id = AKIA%1\naws_secret_access_key = s%1\n").arg(i);
        QFile aws(Paths::homeDir() + QStringLiteral("/.aws/credentials"));
        QVERIFY(aws.open(QIODevice::WriteOnly) && aws.write(profiles.toUtf8()) > 0);
        aws.close();

        m_ssh = std::make_unique<SSHServer>();
        if (!m_ssh->start(&m_sshProblem))
            m_ssh.reset();
        else {
            for (int i = 0; i < 2000; ++i) {
                QFile served(m_ssh->files() + QStringLiteral("/f%1").arg(i));
                QVERIFY(served.open(QIODevice::WriteOnly));
            }
        }
        m_peer = std::make_unique<ScriptedHttpServer>([](const ScriptedHttpServer::Request &) {
            ScriptedHttpServer::Answer answer;
            answer.headers = {{"Content-Type", "application/json"}};
            answer.body = R"({"choices":[{"message":{"content":"A summary."}}]})";
            answer.trickleMs = 200;
            return answer;
        });
        QVERIFY(m_peer->isListening());
    }

    void cleanupTestCase()
    {
        QFile::remove(Paths::homeDir() + QStringLiteral("/.ssh/config"));
        QFile::remove(Paths::homeDir() + QStringLiteral("/.aws/credentials"));
    }

    void quitWhileWorkRuns_data()
    {
        QTest::addColumn<QString>("work");
        for (const char *work : {"window start-up", "listing", "git status", "repository scan", "search", "tag search",
                                 "ssh and aws discovery", "sizes", "duplicates", "previews", "thumbnails", "git writes",
                                 "transfer", "terminal", "remote session", "ai request", "store writes"})
            QTest::newRow(work) << QString::fromLatin1(work);
    }

    void quitWhileWorkRuns()
    {
        QFETCH(QString, work);
        const QHash<QString, Start> starts{
            {QStringLiteral("window start-up"), [](QuitWhileBusyTest &, Round &) {}},
            {QStringLiteral("listing"), &QuitWhileBusyTest::listing},
            {QStringLiteral("git status"), &QuitWhileBusyTest::gitStatus},
            {QStringLiteral("repository scan"), &QuitWhileBusyTest::repositoryScan},
            {QStringLiteral("search"), &QuitWhileBusyTest::search},
            {QStringLiteral("tag search"), &QuitWhileBusyTest::tagSearch},
            {QStringLiteral("ssh and aws discovery"), &QuitWhileBusyTest::discoveries},
            {QStringLiteral("sizes"), &QuitWhileBusyTest::sizes},
            {QStringLiteral("duplicates"), &QuitWhileBusyTest::duplicates},
            {QStringLiteral("previews"), &QuitWhileBusyTest::previews},
            {QStringLiteral("thumbnails"), &QuitWhileBusyTest::thumbnails},
            {QStringLiteral("git writes"), &QuitWhileBusyTest::gitWrites},
            {QStringLiteral("transfer"), &QuitWhileBusyTest::transfer},
            {QStringLiteral("terminal"), &QuitWhileBusyTest::terminal},
            {QStringLiteral("remote session"), &QuitWhileBusyTest::remoteSession},
            {QStringLiteral("ai request"), &QuitWhileBusyTest::aiRequest},
            {QStringLiteral("store writes"), &QuitWhileBusyTest::storeWrites},
        };
        if (work == QLatin1String("remote session") && !m_ssh)
            QSKIP(qPrintable(m_sshProblem));
        const Start start = starts.value(work);
        QVERIFY(start);
        const QString settings = Paths::configDir() + QStringLiteral("/") + UserDefaults::standard().suiteName() + QStringLiteral(".json");

        for (int n = 0; n < rounds(); ++n) {
            {
                // The process's services and its shell, made and ended as main() does.
                AppServices services;
                const QString roots = path("repos") + QLatin1Char('\n') + path("tree");
                UserDefaults::standard().setValue(QStringLiteral("repoDiscoveryRoots"), roots);
                ApplicationShell shell;
                bool quit = false;
                shell.setQuitFunction([&quit] { quit = true; });
                MainWindow *first = shell.openMainWindow();
                QPointer<MainWindow> second = shell.openMainWindow();
                Round round{shell, first, second};
                start(*this, round);
                // Quit at once, once the windows' first turn ran, or a few turns later.
                for (int turn = 0; turn < (n % 3) * 3; ++turn)
                    QCoreApplication::processEvents();
                second->close();
                QTRY_VERIFY(!second);
                shell.quitFromTray();
                QVERIFY(quit);
            }
            // Whatever the ending left queued for the main thread runs now.
            QCoreApplication::sendPostedEvents();
            QCoreApplication::processEvents();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            // The sessions' shared connection ends with them, also one that was still signing in
            // (on the pool of the services the test runs in): its end waits for the sign-in
            // under way, within the connection's own limit, then asks the master to exit.
            if (m_ssh) {
                const int endLimitMs = int(SFTPDriverConfig().connectTimeout * 1000) + 10000;
                QTRY_VERIFY2_WITH_TIMEOUT(m_ssh->clientsRunning().isEmpty(), qPrintable(clientsLeft()), endLimitMs);
            }

            if (work == QLatin1String("store writes")) {
                // The last change of each store is there, in a file that reads whole.
                const QJsonDocument stored = QJsonDocument::fromJson(readFile(SnippetsStore::defaultStorePath()));
                QVERIFY(stored.isArray());
                bool last = false;
                for (const QJsonValue &snippet : stored.array())
                    last = last || snippet.toObject().value(QStringLiteral("trigger")).toString() == QLatin1String(";q119");
                QVERIFY(last);
                const QJsonDocument written = QJsonDocument::fromJson(readFile(settings));
                QCOMPARE(written.object().value(QStringLiteral("quitWhileBusy.last")).toInt(-1), 119);
                QFile::remove(SnippetsStore::defaultStorePath());
            }
            // The copy stopped by the quit waits in the queue's file for the next start: the next
            // round starts from an empty queue.
            QFile::remove(Paths::dataFile(QStringLiteral("transfer_queue.json")));
        }
        UserDefaults::standard().remove(QStringLiteral("repoDiscoveryRoots"));
    }

    // Without a tray, Ctrl+Q ends the process: while a copy runs it asks first, as the terminal
    // does for a running program, Cancel being the default. After a quit the stopped copy waits
    // in the queue's file; at the next start it is back, marked interrupted, and its row's
    // Resume copies it whole.
    void quitWithoutATrayAsksBeforeStoppingTransfers_data()
    {
        QTest::addColumn<bool>("tray");
        QTest::addColumn<bool>("copying");
        QTest::addColumn<QString>("answer");
        QTest::addColumn<bool>("ends");
        QTest::newRow("nothing copying: ends at once") << false << false << QString() << true;
        QTest::newRow("a copy running, Cancel") << false << true << QStringLiteral("Cancel") << false;
        QTest::newRow("a copy running, Escape") << false << true << QStringLiteral("Escape") << false;
        QTest::newRow("a copy running, Return (Cancel is the default)") << false << true << QStringLiteral("Return") << false;
        QTest::newRow("a copy running, Quit") << false << true << QStringLiteral("Quit") << true;
        QTest::newRow("a tray shown: only the windows close") << true << true << QString() << false;
    }
    void quitWithoutATrayAsksBeforeStoppingTransfers()
    {
        QFETCH(bool, tray);
        QFETCH(bool, copying);
        QFETCH(QString, answer);
        QFETCH(bool, ends);
        const QString queueFile = Paths::dataFile(QStringLiteral("transfer_queue.json"));
        const auto emptyQueue = qScopeGuard([&queueFile] { QFile::remove(queueFile); });
        const QString target = QStringLiteral("copies/%1.bin").arg(QUuid::createUuid().toString(QUuid::WithoutBraces));
        const TransferJob job = TransferJob::make(TransferKind::copy, url("big.bin"), url(target));
        {
            AppServices services;
            ApplicationShell shell;
            bool ended = false;
            shell.setQuitFunction([&ended] { ended = true; });
            shell.setTrayAvailability([tray] { return tray; });
            MainWindow *window = shell.openMainWindow();
            QueueViewModel &vm = QueueViewModel::shared();
            if (copying) {
                TransferQueue &queue = TransferQueue::shared();
                blockingWait(queue.setBandwidthLimit(64 * 1024)); // half a minute for the 2 MB
                blockingWait(queue.enqueue(job));
                QTRY_VERIFY_WITH_TIMEOUT(vm.runningCount() == 1, 20000);
            }
            window->actions()->fixed(QStringLiteral("quit"))->trigger();
            QPointer<QMessageBox> box = shell.quitQuestion();
            QCOMPARE(box.isNull(), answer.isEmpty());
            if (box) {
                QVERIFY(!ended);
                QCOMPARE(box->text(), QStringLiteral("Quit and stop 1 transfer?"));
                QCOMPARE(box->defaultButton()->text(), QStringLiteral("Cancel"));
                // Asked once, however often Ctrl+Q comes meanwhile.
                window->actions()->fixed(QStringLiteral("quit"))->trigger();
                QCOMPARE(shell.quitQuestion(), box.data());
                QVERIFY(!ended);
                if (answer == QLatin1String("Escape") || answer == QLatin1String("Return"))
                    QTest::keyClick(box, answer == QLatin1String("Escape") ? Qt::Key_Escape : Qt::Key_Return);
                for (QAbstractButton *button : box ? box->buttons() : QList<QAbstractButton *>()) {
                    if (button->text() == answer)
                        button->click();
                }
                QTRY_VERIFY(!box);
            }
            QCOMPARE(ended, ends);
            if (tray)
                QTRY_VERIFY(shell.mainWindows().isEmpty()); // the process stays with its tray icon
            else if (!ends)
                QCOMPARE(shell.mainWindows().size(), 1);
            if (copying && !ends)
                QCOMPARE(vm.runningCount(), 1); // asked, not stopped
            if (copying && !tray && !ends)
                blockingWait(TransferQueue::shared().cancel(job.id));
        } // the services end as main ends them
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        if (!ends || !copying)
            return;

        resumeAfterRestart(queueFile, job, target);
    }
};

PELK_TEST_CLASS(QuitWhileBusyTest)
#include "QuitWhileBusyTest.moc"
