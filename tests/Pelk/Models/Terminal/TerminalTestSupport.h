#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QList>
#include <QString>

// Helpers of the terminal tests: the processes a process has started, read from /proc.
namespace TerminalTest {

struct ProcessInfo
{
    qint64 pid = 0;
    qint64 parent = 0;
    QByteArray name;
    char state = 0;
    qint64 group = 0;
    qint64 terminalGroup = 0; // the foreground group of its terminal
    // Runs in the foreground of its terminal: a Ctrl+C typed there reaches it.
    bool inForeground() const { return group != 0 && group == terminalGroup; }
};

inline QList<ProcessInfo> processes()
{
    QList<ProcessInfo> found;
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &entry : entries) {
        bool ok = false;
        const qint64 pid = entry.toLongLong(&ok);
        if (!ok)
            continue;
        QFile file(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const QByteArray text = file.readAll();
        const qsizetype open = text.indexOf('(');
        const qsizetype close = text.lastIndexOf(')');
        if (open < 0 || close < open || close + 4 >= text.size())
            continue;
        const QList<QByteArray> rest = text.mid(close + 2).split(' ');
        if (rest.size() < 6)
            continue;
        found.append({pid, rest.at(1).toLongLong(), text.mid(open + 1, close - open - 1), rest.at(0).at(0),
                      rest.at(2).toLongLong(), rest.at(5).toLongLong()});
    }
    return found;
}

// The children of pid, zombies included (a zombie is a child nobody reaped).
inline QList<ProcessInfo> childrenOf(qint64 pid)
{
    QList<ProcessInfo> children;
    for (const ProcessInfo &process : processes()) {
        if (process.parent == pid)
            children.append(process);
    }
    return children;
}

inline QString workingFolderOfProcess(qint64 pid)
{
    return QFile::symLinkTarget(QStringLiteral("/proc/%1/cwd").arg(pid));
}

inline bool exists(qint64 pid)
{
    return QFile::exists(QStringLiteral("/proc/%1").arg(pid));
}

} // namespace TerminalTest
