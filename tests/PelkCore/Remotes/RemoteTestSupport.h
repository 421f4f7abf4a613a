#pragma once

#include "ProcessMemoryProbe.h"

#include "Platform/BlockingWait.h"
#include "Platform/CancellationToken.h"
#include "Platform/PelkError.h"

#include <QCoro/QCoroTask>

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <exception>
#include <functional>
#include <memory>
#include <optional>

// What the remote drivers' tests share: the error a task ends with, test data, files on the
// servers' side of the loopback, and whether a tool's process is still about.
namespace PelkTest {

template<typename Error, typename Task>
std::optional<Error> errorOf(Task task)
{
    try {
        Pelk::blockingWait(std::move(task));
    } catch (const Error &error) {
        return error;
    }
    return std::nullopt;
}

// A transfer run while the test waits at most `limitMs` for it to end (a limit derived from the
// work): `ended` says whether it did, `failure` what it threw. One still running then is
// cancelled through `cancel` (whose token it was given) and waited for before this returns,
// so that a test whose check then fails ends at once and holds nothing up.
struct BoundedRun
{
    bool ended = false;
    std::exception_ptr failure;

    // The failure as `Error`, if it is one.
    template<typename Error>
    std::optional<Error> error() const
    {
        try {
            if (failure)
                std::rethrow_exception(failure);
        } catch (const Error &caught) {
            return caught;
        } catch (...) {
        }
        return std::nullopt;
    }
};
BoundedRun runWithin(QCoro::Task<> task, Pelk::CancellationSource cancel, int limitMs);
// The same in two steps, for a test that acts while the transfer runs: started, then waited
// for as runWithin waits. `givenUp`, looked at while it waits, ends the wait at once as the
// limit would: a download that writes far past what it may (its bound broken) is stopped as
// soon as that shows, never left to run to its end.
std::shared_ptr<BoundedRun> startRun(QCoro::Task<> task);
BoundedRun finishWithin(const std::shared_ptr<BoundedRun> &run, Pelk::CancellationSource cancel, int limitMs,
                        const std::function<bool()> &givenUp = {});
// The bytes of the regular files in `folder` (hidden ones too, not below it): what a download
// wrote there.
qint64 bytesIn(const QString &folder);

// One transfer through a kind's driver, for a helper process that a test then kills:
// "download" (remote to local) or "upload" (local to remote); 0 once it completed, 1 when it
// failed.
template<typename Driver>
int transferThrough(Driver &driver, const QString &direction, const QString &remote, const QString &local)
{
    try {
        if (direction == QLatin1String("download"))
            Pelk::blockingWait(driver.download(remote, local));
        else
            Pelk::blockingWait(driver.upload(local, remote));
    } catch (const Pelk::PelkError &) {
        return 1;
    }
    return 0;
}

// What became of a download, as a helper run reports it on its standard output: "whole" once
// it completed, the kind of a RemoteDownloadError ("pastAnnouncedSize", "pastFreeSpace"), or
// any other error's sentence. Returns 0.
int reportDownload(const std::function<void()> &download);

// A helper of this test executable (PELK_TEST_HELPER) run where its destination has little
// room: in a mount namespace of its own, with a tmpfs of `mebibytes` at `mountPoint` (gone with
// the run). `mounted` is false where this machine gives no private mounts; `report` is what the
// helper printed (reportDownload's line). The test's event loop runs meanwhile (for peers it
// serves).
struct SmallVolumeRun
{
    bool mounted = false;
    QByteArray report;
};
SmallVolumeRun runOnSmallVolume(const QString &mountPoint, int mebibytes, const QString &helper,
                                const QStringList &arguments);

// The data of a test run once for each direction: the column "direction", rows "download"
// and "upload".
void addTransferDirections();

// size bytes of noise, the same for the same size.
QByteArray randomBytes(int size);
// The whole file, or nothing when it cannot be read.
QByteArray contents(const QString &path);
// Writes the file, making its folders; a failure fails the test.
void write(const QString &path, const QByteArray &data);
// Whether a live process (not a zombie) has this text in its command line.
bool processMentions(const QString &text);

} // namespace PelkTest
