#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace Pelk {

// One line of the terminal's history file.
struct HistoryRecord
{
    QString cmd;
    QString cwd; // in FileNameCodec's form, kept as StoredPath writes it
    double ts = 0; // seconds since 1970-01-01 UTC
    bool operator==(const HistoryRecord &) const = default;
};

// What identifies one state of the history file: when it changes, its tail is read again.
struct HistoryFileStamp
{
    qint64 device = -1;
    qint64 inode = -1;
    qint64 size = -1;
    qint64 modifiedNs = -1;
    bool operator==(const HistoryFileStamp &) const = default;
};

// The terminal's command history: the file "shell_history.jsonl" shared by every session and
// run (one compact JSON object per line with exactly "cmd", "cwd" and "ts", only ever
// appended), the in-memory recall list and the ranking of the reverse search. The file is
// someone else's input as much as ours: only a regular file is read or written (a link, FIFO
// or device in its place is left alone), only its tail is read, and a line that does not
// decode is skipped by itself.
namespace ShellHistory {

constexpr int maxRecallEntries = 500;
constexpr int recallLines = 1000;
constexpr int searchLines = 5000;
// The most of the file's end read to find those lines.
constexpr qint64 maxTailBytes = 16 << 20;

// The file's place in the cache folder (made 0700 on first use). Touches the disk.
QString defaultPath();

QByteArray encode(const HistoryRecord &record); // one line, LF included
std::optional<HistoryRecord> decode(QByteArrayView line);

// Appends one record in one write to the regular file at path, made 0600 (atomically, through
// a temporary sibling) when there is none. False when it could not.
bool append(const QString &path, const HistoryRecord &record);

struct Tail
{
    std::vector<HistoryRecord> records; // oldest first, repeats included
    HistoryFileStamp stamp;
};
// The records of the last `lines` lines (blank and undecodable ones skipped); nothing when
// the file is missing or is not a regular file.
Tail readTail(const QString &path, int lines);
HistoryFileStamp stamp(const QString &path);

// The recall list from the file's records: each command once, at its first use among them,
// at most maxRecallEntries, the newest kept.
QStringList recallList(const std::vector<HistoryRecord> &records);
// The in-memory step after a command: appended unless it repeats the newest entry.
void remember(QStringList &history, const QString &command);
// The entry stepsBack places back from the newest among those beginning with prefix.
std::optional<QString> entry(const QStringList &history, int stepsBack, const QString &prefix);

// The reverse search's score of one command: frequency (capped), recency (halving weekly) and
// whether it was last used in this folder.
double score(int count, double lastTs, const QString &lastCwd, double now, const QString &here);
// The best-ranked command among the records containing query (letter case ignored).
std::optional<QString> bestMatch(const std::vector<HistoryRecord> &records, const QString &query, double now,
                                 const QString &here);
// The newest history entry containing query (letter case ignored).
std::optional<QString> newestContaining(const QStringList &history, const QString &query);

} // namespace ShellHistory

} // namespace Pelk
