#pragma once

#include <QByteArray>
#include <QString>

#include <sys/stat.h>

namespace PelkTest {

// Helpers of the tests that change a file inside the time stamp tick of its read, where its
// times alone cannot show the change (a coarse-time volume, see ScratchVolume).

// The item's own status (its link's, for a link); zeroed when it cannot be read.
struct stat statOf(const QString &path);

// Whether both modification and change times are the same to the nanosecond.
bool sameTimes(const struct stat &a, const struct stat &b);

// Waits for the start of a second, so that what follows has most of it to land in.
bool waitForFreshSecond();

// Writes data over the start of the file, its size kept, as a program saving in place does.
bool writeInPlace(const QString &path, const QByteArray &data);

} // namespace PelkTest
