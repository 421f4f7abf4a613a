/*
 * Starts the running test binary again as a helper process, polls its resident memory until it
 * exits or passes a limit, and parses its printed lines into a HelperListing.
 */
#include "BoundedHelperRun.h"

#include "ProcessMemoryProbe.h"
#include "SpawnedProcess.h"

#include <QByteArray>
#include <QDeadlineTimer>
#include <QFileInfo>

#include <limits>

namespace PelkTest {

HelperListing runBoundedHelper(const QString &name, const QStringList &arguments, qint64 bound)
{
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
    // The limit applies to the whole resident size, not to the growth: a bound of 64 MiB ends the
    // helper once it holds more than 128 MiB.
    const qint64 givenUpAt = 2 * bound;
#else
    const qint64 givenUpAt = std::numeric_limits<qint64>::max();
    Q_UNUSED(bound);
#endif
    SpawnedProcess helper;
    HelperListing outcome;
    if (!helper.start(QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath(),
                      QStringList{QStringLiteral("--helper"), name} + arguments))
        return outcome;
    const QDeadlineTimer deadline(240000);
    while (!helper.waitForExitServingEvents(100)) {
        const qint64 held = residentBytes(helper.pid());
        if (deadline.hasExpired() || held > givenUpAt) {
            helper.kill();
            helper.waitForExit(10000);
            // On this path grew is everything the helper held at the last poll, and entries stays
            // -1.
            outcome.grew = held;
            outcome.error = QStringLiteral("the listing was ended from outside while it held %1 MiB").arg(held >> 20);
            return outcome;
        }
    }
    for (const QByteArray &line : helper.output().split('\n')) {
        if (line.startsWith("entries "))
            outcome.entries = line.mid(8).toLongLong();
        else if (line.startsWith("grew "))
            outcome.grew = line.mid(5).toLongLong();
        else if (line.startsWith("error "))
            outcome.error = QString::fromUtf8(line.mid(6));
    }
    return outcome;
}

} // namespace PelkTest
