#pragma once

// The crash tests' child: this same test program started with --class TransferCrashChild,
// which runs transfers through a queue with a file (or holds a journaled partial item) until
// the parent kills it. See TransferCrashChild for the modes.

#include "SpawnedProcess.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcessEnvironment>

#include <csignal>

namespace PelkTest {

struct CrashFixture
{
    QString queueFile;
    QString source;
    QString destination;
    // "copy", "move", "aside", "hold", "batch-copy", "batch-move", "churn" (journal entries made
    // and settled one after another), "journaled-copy" (a copy through a queue without a file
    // whose partials are journaled, as pelk-bench copies); actions outside the queue, which
    // kill themselves half-way: "duplicate" (of source), "new-folder" (destination, made to
    // hold source), "template" (a new file at destination holding source's text), "archive" (a
    // tar archive of source at destination), "rename" (a bulk rename in the folder source); limit is the bytes of partial output, or the moves, at
    // which they do; "start" sweeps what ended runs left as the application's start does
    QString mode;
    qint64 limit = 0;
    // A single copy's or move's conflict policy (its raw value).
    QString policy = QStringLiteral("replace");
    // With a value, the child ends itself (SIGKILL) once that many entries of the source were
    // removed: a move killed during its source's removal.
    int killAfterRemovals = 0;
    // The child ends itself (SIGKILL) as the complete copy takes the destination's name: a move
    // killed between its commit and the note of its phase.
    bool killOnCommit = false;
};

inline QStringList hiddenPartials(const QString &folder)
{
    return QDir(folder).entryList({QStringLiteral(".pelk-partial-*")}, QDir::AllEntries | QDir::Hidden | QDir::System);
}

// Sorted relative paths with their contents' hash; the identity of a whole tree or file.
inline QByteArray fingerprint(const QString &path)
{
    QCryptographicHash hash(QCryptographicHash::Md5);
    const QFileInfo top(path);
    if (!top.exists())
        return "missing";
    if (top.isFile()) {
        QFile file(path);
        file.open(QIODevice::ReadOnly);
        hash.addData(file.readAll());
        return hash.result().toHex();
    }
    QStringList entries;
    QDirIterator it(path, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext())
        entries << it.next();
    entries.sort();
    for (const QString &entry : entries) {
        hash.addData(QDir(path).relativeFilePath(entry).toUtf8());
        QFile file(entry);
        if (file.open(QIODevice::ReadOnly))
            hash.addData(file.readAll());
    }
    return hash.result().toHex();
}

inline qint64 partialProgress(const QString &folder)
{
    qint64 total = 0;
    for (const QString &name : hiddenPartials(folder)) {
        const QString path = folder + QLatin1Char('/') + name;
        if (QFileInfo(path).isFile()) {
            total += QFileInfo(path).size();
            continue;
        }
        QDirIterator it(path, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            it.next();
            total += it.fileInfo().size();
        }
    }
    return total;
}

inline bool startCrashChild(SpawnedProcess &child, const CrashFixture &fixture)
{
    SpawnedProcess::Options options;
    options.environment = QProcessEnvironment::systemEnvironment();
    options.environment.insert(QStringLiteral("PELK_CRASH_QUEUE_FILE"), fixture.queueFile);
    options.environment.insert(QStringLiteral("PELK_CRASH_SOURCE"), fixture.source);
    options.environment.insert(QStringLiteral("PELK_CRASH_DESTINATION"), fixture.destination);
    options.environment.insert(QStringLiteral("PELK_CRASH_MODE"), fixture.mode);
    options.environment.insert(QStringLiteral("PELK_CRASH_LIMIT"), QString::number(fixture.limit));
    options.environment.insert(QStringLiteral("PELK_CRASH_POLICY"), fixture.policy);
    options.environment.insert(QStringLiteral("PELK_CRASH_KILL_AFTER_REMOVALS"), QString::number(fixture.killAfterRemovals));
    options.environment.insert(QStringLiteral("PELK_CRASH_KILL_ON_COMMIT"), fixture.killOnCommit ? QStringLiteral("1") : QStringLiteral("0"));
    options.output = fixture.mode == QLatin1String("hold") ? SpawnedProcess::Stream::pipe : SpawnedProcess::Stream::null;
    // What the child says on its way out (a failed check, a sanitizer report) belongs in this log.
    options.errors = SpawnedProcess::Stream::inherit;
    // Never outlives the test, whatever ends it.
    options.parentDeathSignal = SIGKILL;
    return child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--class"), QStringLiteral("TransferCrashChild")}, options);
}

} // namespace PelkTest
