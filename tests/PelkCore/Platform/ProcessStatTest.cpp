/*
 * Checks the parsing of Linux process status lines, first on fixed text and then on live
 * processes. ProcessStat::parse() must give state, process group and start time or nothing at all,
 * while ProcessStatLine also yields the name and parent. The live test compares the reader with
 * what the system calls report and follows a forked child from zombie to reaped.
 */
#include "TestRegistry.h"

#include "Platform/ProcessStat.h"
#include "Platform/ProcessStatLine.h"

#include <QTest>

#include <sys/wait.h>
#include <unistd.h>

using namespace Pelk;

// The one reader of /proc/PID/stat, which tells the owners of partial items and of ssh
// masters whether they still run, and a run's end whether its process group still does.
class ProcessStatTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void readsTheFieldsAfterTheName_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<bool>("read");
        QTest::addColumn<char>("state");
        QTest::addColumn<qint64>("group");
        QTest::addColumn<quint64>("start");
        // Everything after the state letter, with its leading blank: parent 1, group 77 and, as
        // the nineteenth number, the start time 123456.
        const QByteArray tail = " 1 77 0 0 -1 4194560 0 0 0 0 0 0 0 0 20 0 1 0 123456 0 0\n";
        QTest::newRow("plain") << "42 (pelk) S" + tail << true << 'S' << qint64(77) << quint64(123456);
        // The name may itself contain ") Z 9 (", so it ends at the last closing parenthesis.
        // Stopping at the first would read the state as Z instead of R.
        QTest::newRow("a name with blanks and parentheses") << "42 (a) Z 9 (b c)) R" + tail << true << 'R' << qint64(77)
                                                            << quint64(123456);
        QTest::newRow("a zombie") << "42 (sh) Z" + tail << true << 'Z' << qint64(77) << quint64(123456);
        // Ends before the start time. State and group are readable, but a partial line must give
        // no result.
        QTest::newRow("cut short") << QByteArray("42 (sh) S 1 77 0 0 -1") << false << char(0) << qint64(0) << quint64(0);
        QTest::newRow("no name") << "42 S" + tail << false << char(0) << qint64(0) << quint64(0);
        QTest::newRow("no state") << "42 (sh) " + tail << false << char(0) << qint64(0) << quint64(0);
        QTest::newRow("a start that is no number") << QByteArray(tail).replace("123456", "12x").prepend("42 (sh) S")
                                                   << false << char(0) << qint64(0) << quint64(0);
    }
    void readsTheFieldsAfterTheName()
    {
        QFETCH(QByteArray, text);
        QFETCH(bool, read);
        const std::optional<ProcessStat> stat = ProcessStat::parse(text);
        QCOMPARE(stat.has_value(), read);
        // The zeros in the rejected rows are fillers and are not compared.
        if (!stat)
            return;
        QTEST(stat->state, "state");
        QTEST(stat->processGroup, "group");
        QTEST(stat->startTime, "start");
    }

    // The askpass helper walks up from the ssh that asks by these two fields.
    void readsTheParentAndTheName()
    {
        // Parent 17 and group 77 differ, so mixing up these two neighbouring fields would show.
        const std::optional<ProcessStatLine> line
            = ProcessStatLine::parse("42 (a) Z 9 (b c)) R 17 77 0 0 -1 4194560 0 0 0 0 0 0 0 0 20 0 1 0 123456 0 0\n");
        QVERIFY(line);
        QCOMPARE(QByteArray::fromStdString(line->name), QByteArray("a) Z 9 (b c)"));
        QCOMPARE(line->parent, 17LL);
        const std::optional<ProcessStatLine> self = ProcessStatLine::read(::getpid());
        QVERIFY(self);
        QCOMPARE(self->parent, (long long)::getppid());
        QVERIFY(!self->name.empty());
    }

    // This process runs; a child that has ended runs no more, before and after it is reaped.
    void tellsWhetherAProcessRuns()
    {
        const std::optional<ProcessStat> self = ProcessStat::of(::getpid());
        QVERIFY(self);
        QVERIFY(!self->hasEnded());
        QCOMPARE(self->processGroup, qint64(::getpgrp()));
        QVERIFY(self->startTime > 0);
        QCOMPARE(ProcessStat::startTimeOfRunning(::getpid()), std::optional(self->startTime));

        // The child leaves through _exit, which skips exit handlers and destructors that belong to
        // the test process it was copied from.
        const pid_t child = ::fork();
        if (child == 0)
            ::_exit(0);
        QVERIFY(child > 0);
        // An ended child keeps its entry until its parent waits for it, so the status can still be
        // read and must say that the process has ended.
        QTRY_VERIFY(ProcessStat::of(child) && ProcessStat::of(child)->hasEnded()); // a zombie
        // Being readable is not enough: a zombie has a status entry but no start time as a running
        // process.
        QVERIFY(!ProcessStat::startTimeOfRunning(child));
        int status = 0;
        // Reaping removes the entry, after which the lookup finds nothing.
        QCOMPARE(::waitpid(child, &status, 0), child);
        QVERIFY(!ProcessStat::of(child));
        // Zero and negative numbers are not the pid of a single process, so they must yield
        // nothing.
        QVERIFY(!ProcessStat::of(0));
        QVERIFY(!ProcessStat::of(-1));
    }
};

PELK_TEST_CLASS(ProcessStatTest)
#include "ProcessStatTest.moc"
