#include "SpawnedProcess.h"
#include "TempTree.h"
#include "TestHome.h"
#include "TestRegistry.h"

#include "Platform/PelkError.h"
#include "Platform/ProcessOwner.h"
#include "Platform/ProcessStat.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QLocale>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTest>
#include <QTimeZone>

#include <csignal>
#include <cstdio>
#include <unistd.h>

namespace {

// What a run of the test program is given, as its child reports it: one "key value" a line.
using Report = QHash<QByteArray, QByteArray>;
// The caller's environment a run is started with.
using Environment = QHash<QString, QString>;

Report reportOf(const QByteArray &output)
{
    Report report;
    for (const QByteArray &line : output.split('\n')) {
        if (!line.startsWith("runner-child "))
            continue;
        const QByteArray rest = line.mid(13);
        const qsizetype space = rest.indexOf(' ');
        report.insert(rest.left(space), space < 0 ? QByteArray() : rest.mid(space + 1));
    }
    return report;
}

// Runs the child class in a test program of its own; "crash" kills it by SIGKILL once it has
// left files in its home and temporary folder, as a crash test's child is killed.
Report runChild(const QString &mode, const QHash<QString, QString> &environment = {}, bool *crashed = nullptr)
{
    PelkTest::SpawnedProcess child;
    PelkTest::SpawnedProcess::Options options;
    options.environment = QProcessEnvironment::systemEnvironment();
    options.environment.insert(QStringLiteral("PELK_RUNNER_CHILD"), mode);
    for (auto each = environment.begin(); each != environment.end(); ++each)
        options.environment.insert(each.key(), each.value());
    options.parentDeathSignal = SIGKILL;
    if (!child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--class"), QStringLiteral("TestRunnerChild")}, options)
        || !child.waitForExit(120000))
        return {};
    if (crashed)
        *crashed = child.crashed();
    return reportOf(child.output());
}

} // namespace

// The child side: reports the environment the runner gave it, and in "crash" mode leaves
// files behind and is killed.
class TestRunnerChild : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void report()
    {
        const QString mode = qEnvironmentVariable("PELK_RUNNER_CHILD");
        if (mode.isEmpty())
            QSKIP("started only by TestRunnerTest");
        const QDateTime summer(QDate(2024, 7, 1), QTime(12, 0), Qt::UTC);
        const auto line = [](const char *key, const QByteArray &value) {
            std::printf("runner-child %s %s\n", key, value.constData());
        };
        line("home", qgetenv("HOME"));
        line("tmp", QFile::encodeName(QDir::tempPath()));
        line("tz", qgetenv("TZ"));
        line("lc_all", qgetenv("LC_ALL"));
        line("language", qgetenv("LANGUAGE"));
        line("offset", QByteArray::number(summer.toLocalTime().offsetFromUtc()));
        line("locale", QLocale().name().toUtf8());
        std::fflush(stdout);
        if (mode != QLatin1String("crash"))
            return;
        QFile left(QDir::tempPath() + QStringLiteral("/partial"));
        left.open(QIODevice::WriteOnly);
        left.write("half");
        left.close();
        QDir().mkpath(QDir::homePath() + QStringLiteral("/.config/Pelk"));
        ::raise(SIGKILL);
    }
};

static PelkTest::Registrar s_runnerChild("TestRunnerChild", [] { return std::unique_ptr<QObject>(new TestRunnerChild); });

// A class whose middle function throws, as a failed login inside a case does.
class TestRunnerThrowingChild : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        if (qEnvironmentVariable("PELK_RUNNER_CHILD") != QLatin1String("throw"))
            QSKIP("started only by TestRunnerTest");
    }
    void before() {}
    void throws() { throw Pelk::PelkError(QStringLiteral("The login failed.")); }
    void afterIt() {}
};

static PelkTest::Registrar s_throwingChild("TestRunnerThrowingChild",
                                           [] { return std::unique_ptr<QObject>(new TestRunnerThrowingChild); });

// The runner that every test program starts from: what it pins whatever the caller's
// environment, and that a run leaves nothing behind, also when it is killed.
class TestRunnerTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void pinsTimeZoneAndLocale_data()
    {
        QTest::addColumn<Environment>("caller");
        QTest::newRow("nothing set") << Environment{{QStringLiteral("TZ"), QString()}};
        QTest::newRow("another zone and locale")
            << Environment{{QStringLiteral("TZ"), QStringLiteral("Asia/Tokyo")},
                                       {QStringLiteral("LC_ALL"), QStringLiteral("de_DE.UTF-8")},
                                       {QStringLiteral("LANG"), QStringLiteral("de_DE.UTF-8")},
                                       {QStringLiteral("LANGUAGE"), QStringLiteral("de")}};
        QTest::newRow("a zone as a file") << Environment{{QStringLiteral("TZ"), QStringLiteral(":/etc/localtime")}};
    }

    void pinsTimeZoneAndLocale()
    {
        QFETCH(Environment, caller);
        const Report report = runChild(QStringLiteral("report"), caller);
        QVERIFY2(!report.isEmpty(), "the child said nothing");
        QCOMPARE(report.value("tz"), QByteArray("America/Los_Angeles"));
        QCOMPARE(report.value("offset"), QByteArray("-25200")); // Pacific daylight time
        QCOMPARE(report.value("lc_all"), QByteArray("C.UTF-8"));
        QCOMPARE(report.value("language"), QByteArray());
        QCOMPARE(report.value("locale"), QByteArray("en_US"));
    }

    // A test program started by a test (a crash test's child) makes its run's folder inside
    // this run's temporary folder; one that was killed has its folder removed by the next run
    // that starts beside it, and whatever is left goes with this run's own folder. The home and
    // the temporary folder lie side by side in it, never one inside the other.
    void aKilledRunLeavesNoHome()
    {
        const QString ownTemporary = QDir::tempPath();
        const QString ownRun = QFileInfo(ownTemporary).path();
        QCOMPARE(QFileInfo(QDir::homePath()).path(), ownRun);
        QVERIFY(!ownTemporary.startsWith(QDir::homePath() + QLatin1Char('/')));
        bool crashed = false;
        const Report killed = runChild(QStringLiteral("crash"), {}, &crashed);
        QVERIFY(crashed);
        const QString killedRun = QFileInfo(QFile::decodeName(killed.value("home"))).path();
        QVERIFY2(killedRun.startsWith(ownTemporary + QStringLiteral("/pelk-run-")), qPrintable(killedRun));
        // Digits only after the prefix: a fuzzy query never meets letters that change per run.
        static const QRegularExpression runName(QStringLiteral("^pelk-run-\\d{6}$"));
        QVERIFY2(runName.match(QFileInfo(ownRun).fileName()).hasMatch(), qPrintable(ownRun));
        QVERIFY2(runName.match(QFileInfo(killedRun).fileName()).hasMatch(), qPrintable(killedRun));
        QCOMPARE(QFile::decodeName(killed.value("tmp")), killedRun + QStringLiteral("/tmp"));
        QVERIFY(QFileInfo::exists(killedRun + QStringLiteral("/tmp/partial")));

        const Report next = runChild(QStringLiteral("report"));
        const QString nextRun = QFileInfo(QFile::decodeName(next.value("home"))).path();
        QVERIFY(nextRun.startsWith(ownTemporary + QLatin1Char('/')));
        QVERIFY2(!QFileInfo::exists(killedRun), "the killed run's folder is still there");
        QVERIFY2(!QFileInfo::exists(nextRun), "a run that ended left its folder");
    }

    // An exception that escapes a test function fails that function by name, with what it
    // says, and the functions after it still run.
    void anExceptionFailsItsTestByName()
    {
        PelkTest::SpawnedProcess child;
        PelkTest::SpawnedProcess::Options options;
        options.environment = QProcessEnvironment::systemEnvironment();
        options.environment.insert(QStringLiteral("PELK_RUNNER_CHILD"), QStringLiteral("throw"));
        options.parentDeathSignal = SIGKILL;
        QVERIFY(child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--class"), QStringLiteral("TestRunnerThrowingChild")},
                            options));
        QVERIFY(child.waitForExit(120000));
        const QByteArray output = child.output();
        QVERIFY2(!child.crashed(), output.constData());
        QCOMPARE(child.exitCode(), 1);
        QVERIFY2(output.contains("PASS   : TestRunnerThrowingChild::before()"), output.constData());
        QVERIFY2(output.contains("FAIL!  : TestRunnerThrowingChild::throws() Caught unhandled exception"), output.constData());
        QVERIFY2(output.contains("FAIL!  : TestRunnerThrowingChild::throws() threw: The login failed."), output.constData());
        QVERIFY2(output.contains("PASS   : TestRunnerThrowingChild::afterIt()"), output.constData());
    }

    // What the sweep takes: run folders whose run has ended, known by the process their owner
    // file names (boot, id, start time), or an older runner's by the id and start time in the
    // name; nothing of a run still going or being made, nothing of another name.
    void theSweepTakesOnlyEndedRuns_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("owner");
        QTest::addColumn<bool>("swept");
        const Pelk::ProcessOwner self = Pelk::ProcessOwner::thisProcess();
        Pelk::ProcessOwner parentAtAnotherTime{self.bootId, ::getppid(), 1};
        Pelk::ProcessOwner gone{self.bootId, 99999999, 5};
        Pelk::ProcessOwner anotherBoot = self;
        anotherBoot.bootId = "00000000-0000-0000-0000-000000000000";
        QTest::newRow("this run") << QStringLiteral("pelk-run-000001") << self.tag() << false;
        QTest::newRow("a process that runs, started at another time") << QStringLiteral("pelk-run-000001") << parentAtAnotherTime.tag() << true;
        QTest::newRow("a process that is gone") << QStringLiteral("pelk-run-000001") << gone.tag() << true;
        QTest::newRow("a process of another boot") << QStringLiteral("pelk-run-000001") << anotherBoot.tag() << true;
        QTest::newRow("a run still making its folder") << QStringLiteral("pelk-run-000001") << QString() << false;
        QTest::newRow("an older runner's, gone") << QStringLiteral("pelk-run-99999999.5-AbC123") << QString() << true;
        QTest::newRow("an older runner's, running")
            << QStringLiteral("pelk-run-%1.%2-AbC123").arg(self.pid).arg(self.startTime) << QString() << false;
        QTest::newRow("a home of another form") << QStringLiteral("pelk-run-AbC123") << gone.tag() << false;
        QTest::newRow("another name") << QStringLiteral("pelk-test-000001") << gone.tag() << false;
    }

    void theSweepTakesOnlyEndedRuns()
    {
        QFETCH(QString, name);
        QFETCH(QString, owner);
        QFETCH(bool, swept);
        PelkTest::TempTree base;
        base.makeFile(name + QStringLiteral("/tmp/left"), "x");
        if (!owner.isEmpty())
            base.makeFile(name + QStringLiteral("/owner"), owner.toLatin1());
        QCOMPARE(PelkTest::TestHome::sweepEnded(base.root()), swept ? 1 : 0);
        QCOMPARE(base.exists(name), !swept);
    }

    // A run killed outright leaves its servers running (smbd leads a process group of its own
    // and outlives its parent) and what they mounted: the sweep ends the processes that name
    // the run's folder and unmounts what is mounted in it before it removes it.
    void theSweepEndsWhatAnEndedRunLeft()
    {
        PelkTest::TempTree base;
        const QString run = base.makeDir(QStringLiteral("pelk-run-000007"));
        base.makeFile(QStringLiteral("pelk-run-000007/owner"), Pelk::ProcessOwner{Pelk::ProcessOwner::thisProcess().bootId, 99999999, 5}.tag().toLatin1());
        const QString log = base.makeFile(QStringLiteral("pelk-run-000007/tmp/server.log"), "x");
        PelkTest::SpawnedProcess server;
        QVERIFY(server.start(QStringLiteral("/usr/bin/tail"), {QStringLiteral("-f"), log}));
        const QString mounted = base.makeDir(QStringLiteral("pelk-run-000007/tmp/share"));
        const bool mounts = ::geteuid() == 0
            && PelkTest::runTool(QStringLiteral("/usr/bin/mount"), {QStringLiteral("-t"), QStringLiteral("tmpfs"), QStringLiteral("tmpfs"), mounted}) == 0;
        const auto unmount = qScopeGuard([&] {
            if (mounts)
                PelkTest::runTool(QStringLiteral("/usr/bin/umount"), {QStringLiteral("-l"), mounted});
        });
        QCOMPARE(PelkTest::TestHome::sweepEnded(base.root()), 1);
        QVERIFY(server.waitForExit(30000));
        QVERIFY(!QFileInfo::exists(run));
        if (!mounts)
            QSKIP("only root mounts a file system here: the unmounting was not tried");
    }
};

PELK_TEST_CLASS(TestRunnerTest)
#include "TestRunnerTest.moc"
