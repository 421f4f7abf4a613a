#pragma once

#include "Platform/BlockingWait.h"
#include "Platform/PelkError.h"

#include <QByteArray>
#include <QString>

#include <functional>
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
// How far this process's resident memory rose above what it held before fn ran, at its peak,
// in bytes (the kernel's peak mark reset first); -1 where the kernel does not allow that.
qint64 peakGrowth(const std::function<void()> &fn);

} // namespace PelkTest
