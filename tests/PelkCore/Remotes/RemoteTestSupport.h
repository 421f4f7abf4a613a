#pragma once

#include "Platform/BlockingWait.h"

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
