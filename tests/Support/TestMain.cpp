// The runner shared by every test executable: pins the environment (locale, time zone, private
// folder for the run with its home, XDG and temporary folders, offscreen platform) and runs the
// registered classes, all of them or
// the one named by --class.
#include "TestHome.h"
#include "TestRegistry.h"

#include "AppServices.h"
#include "Platform/PelkError.h"
#include "Platform/PlatformServices.h"
#include "Platform/ProcessMemory.h"
#include "Remotes/SFTP/SFTPAskpass.h"
#include "Remotes/SFTP/SFTPMasterSweep.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMetaMethod>
#include <QRegularExpression>
#include <QLocale>
#include <QStandardPaths>
#include <QTest>

#include <cstdio>
#include <cstdlib>
#include <vector>

namespace PelkTest {
std::vector<TestClassInfo> &registeredClasses()
{
    static std::vector<TestClassInfo> classes;
    return classes;
}

std::map<QString, TestHelper> &registeredHelpers()
{
    static std::map<QString, TestHelper> helpers;
    return helpers;
}
} // namespace PelkTest

namespace {

// QTest::qExec in its three steps. Between the last test function and the end of QtTest's log,
// the work the class left to the process's services (the cache's watch of a folder the class
// removed, a store's write it asked for) ends: QtTest takes its log down without a lock, and a
// line logged by a pool thread at that moment would reach a logger being deleted. An exception
// that escapes a test function leaves qRun after QtTest has logged it as that function's
// failure and taken its log down itself.
int runOnce(QObject *object, const QStringList &arguments)
{
    QList<QByteArray> bytes;
    for (const QString &argument : arguments)
        bytes << argument.toLocal8Bit();
    std::vector<char *> argv;
    for (QByteArray &argument : bytes)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    QTest::qInit(object, int(bytes.size()), argv.data());
    const int failures = QTest::qRun();
    Pelk::PlatformServices::current().waitForIdle();
    QTest::qCleanup();
    return failures;
}

// The test functions of a class in the order QtTest runs them: its private slots that take
// nothing, save the fixtures and the data functions.
QStringList testFunctions(const QMetaObject *meta)
{
    static const QStringList fixtures{QStringLiteral("initTestCase"), QStringLiteral("cleanupTestCase"), QStringLiteral("init"),
                                      QStringLiteral("cleanup")};
    QStringList names;
    for (int i = 0; i < meta->methodCount(); ++i) {
        const QMetaMethod method = meta->method(i);
        const QString name = QString::fromLatin1(method.name());
        if (method.access() == QMetaMethod::Private && method.methodType() == QMetaMethod::Slot && method.parameterCount() == 0
            && !name.endsWith(QLatin1String("_data")) && !fixtures.contains(name))
            names << name;
    }
    return names;
}

// Whether the caller chose QtTest's log itself (a format or a file).
bool choosesLog(const QStringList &arguments)
{
    static const QStringList options{QStringLiteral("-o"), QStringLiteral("-txt"), QStringLiteral("-csv"), QStringLiteral("-xml"),
                                     QStringLiteral("-lightxml"), QStringLiteral("-junitxml"), QStringLiteral("-teamcity"),
                                     QStringLiteral("-tap")};
    for (const QString &argument : arguments) {
        if (options.contains(argument))
            return true;
    }
    return false;
}

// The function QtTest last logged as failed by an exception ("FAIL!  : Class::name(tag) Caught
// unhandled exception"); empty when none is.
QString thrownIn(const QString &logFile)
{
    QFile file(logFile);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    static const QRegularExpression failed(QStringLiteral("^FAIL!\\s*: [^:]+::(\\w+)\\(.*\\) Caught unhandled exception"),
                                           QRegularExpression::MultilineOption);
    QString function;
    QRegularExpressionMatchIterator matches = failed.globalMatch(QString::fromUtf8(file.readAll()));
    while (matches.hasNext())
        function = matches.next().captured(1);
    return function;
}

QString exceptionText(const std::exception_ptr &error)
{
    return Pelk::messageOf(error, QStringLiteral("an exception that is no std::exception"));
}

// Runs a class. An exception that escapes a test function fails that function by name, with
// what it says, and the class goes on (in a new instance) with the functions after it: a
// login that fails inside one case must not take the rest of the class with it.
int runClass(const PelkTest::TestClassInfo &info, const QStringList &arguments)
{
    const QStringList all = testFunctions(info.make()->metaObject());
    QStringList named;
    QStringList options;
    for (qsizetype i = 1; i < arguments.size(); ++i)
        (all.contains(arguments[i].section(QLatin1Char(':'), 0, 0)) ? named : options) << arguments[i];
    const bool traced = !choosesLog(arguments);
    const QString trace = QDir::tempPath() + QStringLiteral("/qtest-trace.txt");
    QStringList functions = named;
    int failures = 0;
    for (;;) {
        QStringList run = QStringList{arguments.value(0)} + options;
        if (traced)
            run << QStringLiteral("-o") << trace + QStringLiteral(",txt") << QStringLiteral("-o") << QStringLiteral("-,txt");
        run << functions;
        std::exception_ptr error;
        try {
            const std::unique_ptr<QObject> object = info.make();
            return failures + runOnce(object.get(), run);
        } catch (...) {
            error = std::current_exception();
        }
        ++failures;
        const QString function = traced ? thrownIn(trace) : QString();
        std::printf("FAIL!  : %s::%s() threw: %s\n", qPrintable(info.name), qPrintable(function.isEmpty() ? QStringLiteral("?") : function),
                    qPrintable(exceptionText(error)));
        std::fflush(stdout);
        // The functions after it, of those named or of all.
        const QStringList order = named.isEmpty() ? all : named;
        qsizetype at = -1;
        for (qsizetype i = 0; i < order.size(); ++i) {
            if (order[i].section(QLatin1Char(':'), 0, 0) == function)
                at = i;
        }
        if (at < 0 || at + 1 >= order.size())
            return failures;
        functions = order.mid(at + 1);
    }
}

// The test programs sit in the build's "tests" folder; ssh's password helper, which an
// installed pelk finds beside itself, is in its "Pelk" folder.
void pointAtBuiltAskpass()
{
    Pelk::SFTPAskpass::setHelperPathForTesting(QDir::cleanPath(QCoreApplication::applicationDirPath() + QStringLiteral("/../Pelk/pelk-askpass")));
}

} // namespace

int main(int argc, char **argv)
{
    Pelk::ProcessMemory::applyPolicy();
    QString only;
    bool list = false;
    QStringList passOn;
    // A helper run keeps the environment its parent test set up (home, locale, time zone).
    if (argc >= 3 && qstrcmp(argv[1], "--helper") == 0) {
        const auto helper = PelkTest::registeredHelpers().find(QString::fromLocal8Bit(argv[2]));
        if (helper == PelkTest::registeredHelpers().end())
            return 126;
        QStringList arguments;
        for (int i = 3; i < argc; ++i)
            arguments << QString::fromLocal8Bit(argv[i]);
        QCoreApplication app(argc, argv);
        pointAtBuiltAskpass();
        Pelk::AppServices services;
        return helper->second(arguments);
    }
    for (int i = 0; i < argc; ++i) {
        const QString arg = QString::fromLocal8Bit(argv[i]);
        if (arg == QLatin1String("--class") && i + 1 < argc) {
            only = QString::fromLocal8Bit(argv[++i]);
        } else if (arg == QLatin1String("--list")) {
            list = true;
        } else {
            passOn << arg;
        }
    }
    if (list) {
        for (const auto &info : PelkTest::registeredClasses())
            std::printf("%s\n", qPrintable(info.name));
        return 0;
    }

    // Nothing a test does may touch the real user's files or settings, nor leave anything
    // behind: the run's folder takes every temporary file of the run, and a test program
    // started as a child of this one makes its own folder inside it.
    PelkTest::TestHome home(QDir::tempPath());
    if (!home.isValid()) {
        std::fprintf(stderr, "no folder for the test run could be made in %s\n", qPrintable(QDir::tempPath()));
        return 2;
    }
    home.enter();
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Dates, numbers and sorting read the same whatever the caller's environment says.
    qputenv("TZ", "America/Los_Angeles");
    qputenv("LC_ALL", "C.UTF-8");
    qunsetenv("LANGUAGE");
    qputenv("GIT_CONFIG_NOSYSTEM", "1");
    qputenv("PELK_NO_FIRST_RUN_SHEETS", "1"); // main windows of tests start without the first-run sheets
    QStandardPaths::setTestModeEnabled(false);

    QApplication app(argc, argv);
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    pointAtBuiltAskpass();

    int failures = 0;
    bool ran = false;
    {
        // The process's services, as main() makes them; they end (in order) before the app.
        Pelk::AppServices services;
        for (const auto &info : PelkTest::registeredClasses()) {
            if (!only.isEmpty() && info.name != only)
                continue;
            ran = true;
            failures += runClass(info, passOn);
        }
        // A shared ssh connection outlives the ssh that started it: whatever one a test left
        // ends with the run, with the server's session behind it.
        Pelk::SFTPMasterSweep::endOwnMasters(QStringLiteral("/usr/bin/ssh"));
        // The test programs this run started and killed (a crash test's child, a helper) made
        // theirs in /tmp where the runtime folder's path was too long for a socket: they go too.
        Pelk::SFTPMasterSweep::endLeftMasters(QStringLiteral("/usr/bin/ssh"), QStringLiteral("/tmp"));
    }
    if (!ran) {
        std::fprintf(stderr, "no test class named %s\n", qPrintable(only));
        return 2;
    }
    return failures == 0 ? 0 : 1;
}
