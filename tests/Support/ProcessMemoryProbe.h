#pragma once

#include <QtGlobal>

#include <functional>

namespace PelkTest {

// The resident memory of a process (this one by default); 0 when it cannot be read.
qint64 residentBytes(qint64 pid = 0);

// How far this process's resident memory rose above what it held before fn ran, at its peak,
// in bytes (the kernel's peak mark reset first); -1 where the kernel does not allow that.
qint64 peakGrowth(const std::function<void()> &fn);

} // namespace PelkTest
