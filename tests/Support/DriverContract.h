#pragma once

#include "Filesystem/FilesystemDriver.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <memory>

namespace PelkTest {

// What a driver's test provides to the table every FilesystemDriver runs: a driver over a
// fresh, empty root, and the means to put folders and files there (directly on the served
// disk, or through the server's own tool).
class DriverFixture
{
public:
    virtual ~DriverFixture() = default;

    virtual std::shared_ptr<Pelk::FilesystemDriver> driver() = 0;
    // The driver's location of a path below the root ("" is the root itself).
    virtual QUrl url(const QString &relative) const = 0;
    virtual void makeFolder(const QString &relative) = 0;
    virtual void makeFile(const QString &relative, const QByteArray &data) = 0;
    virtual Pelk::DriverCapabilities expectedCapabilities() const = 0;
    // False where a missing folder and a file list as an empty folder (object stores).
    virtual bool tellsMissingFolders() const { return true; }
};

// The driver test table: listing, errors, capabilities and the operations they promise. Each
// check returns an empty text when the driver keeps the contract, else what went wrong, or
// "skip: <reason>" when the check does not apply to the fixture. A driver's test class runs it
// as a data-driven slot:
//
//     void contract_data() { PelkTest::DriverContract::addRows(); }
//     void contract() { PELK_DRIVER_CONTRACT(MyFixture()); }
namespace DriverContract {

QStringList checks();
void addRows(); // one row per check, in the column "check"
QString run(const QString &check, DriverFixture &fixture);

} // namespace DriverContract

} // namespace PelkTest

#define PELK_DRIVER_CONTRACT(makeFixture)                                                          \
    do {                                                                                           \
        QFETCH(QString, check);                                                                    \
        auto contractFixture = makeFixture;                                                        \
        const QString violation = PelkTest::DriverContract::run(check, contractFixture);          \
        if (violation.startsWith(QLatin1String("skip: ")))                                         \
            QSKIP(qPrintable(violation.mid(6)));                                                   \
        QVERIFY2(violation.isEmpty(), qPrintable(violation));                                      \
    } while (false)
