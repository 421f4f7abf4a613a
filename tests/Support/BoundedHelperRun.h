#pragma once

#include <QString>
#include <QStringList>

namespace PelkTest {

// What a listing run by a helper run of the test executable said: the entries it listed, how
// much its memory grew, or the sentence of its failure.
struct HelperListing
{
    qsizetype entries = -1;
    qint64 grew = -1;
    QString error;
};

// Runs `--helper NAME ARGUMENTS` of this executable, serving this thread's events meanwhile (the
// peer may live on it). The helper prints "entries N", "grew N" and "error TEXT" lines. One that
// holds more than twice `bound` (its limits broken), or runs past four minutes, is ended as soon
// as that shows, and the outcome says how much it held, instead of the test waiting for the
// memory to run out. Under a sanitizer, whose shadow would count as the helper's, only the time
// ends it.
HelperListing runBoundedHelper(const QString &name, const QStringList &arguments, qint64 bound);

} // namespace PelkTest
