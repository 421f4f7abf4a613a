/*
 * Reads and compares a file's exact time stamps, waits for an early point in a second, and
 * overwrites bytes without truncating.
 */
#include "SameTickWrites.h"

#include <QFile>
#include <QTest>

#include <ctime>

namespace PelkTest {

struct stat statOf(const QString &path)
{
    struct stat st{};
    ::lstat(QFile::encodeName(path).constData(), &st);
    return st;
}

bool sameTimes(const struct stat &a, const struct stat &b)
{
    return a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec && a.st_ctim.tv_sec == b.st_ctim.tv_sec
        && a.st_ctim.tv_nsec == b.st_ctim.tv_nsec;
}

bool waitForFreshSecond()
{
    return QTest::qWaitFor([] {
        timespec now{};
        ::clock_gettime(CLOCK_REALTIME, &now);
        // True in the first fifth of a second, so at least 0.8 s of it remain.
        return now.tv_nsec < 200'000'000;
    }, 3000);
}

bool writeInPlace(const QString &path, const QByteArray &data)
{
    // ReadWrite leaves the old content in place, where WriteOnly alone would truncate it.
    QFile file(path);
    return file.open(QIODevice::ReadWrite) && file.write(data) == data.size();
}

} // namespace PelkTest
