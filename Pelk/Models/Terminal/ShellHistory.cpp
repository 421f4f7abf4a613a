/*
 * Stores commands as JSON lines in a file that several sessions append to, and picks entries out
 * of them for recall and search. append encodes a record and adds it at the end of the file, or
 * creates the file when there is none; readTail collects blocks from the end, cuts them into lines
 * and decodes these back into records. The stamp it returns can be compared with a later stamp()
 * to tell whether the file has changed. The list and ranking functions work on memory alone, and
 * no state is kept between calls: paths and lists belong to the caller.
 */
#include "ShellHistory.h"

#include "Platform/FileNameCodec.h"
#include "Platform/FileOps.h"
#include "Platform/JsonFile.h"
#include "Platform/Paths.h"
#include "Platform/StoredPath.h"
#include "Platform/UniqueFd.h"

#include <QHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringDecoder>

#include <algorithm>
#include <cerrno>
#include <cmath>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Pelk::ShellHistory {

namespace {

constexpr qint64 kBlock = 64 * 1024;
// Opening never blocks (a FIFO), never follows a link and never makes a terminal ours.
constexpr int kOpenFlags = O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;

// Device and inode tell a replaced file from the same one grown. A real size is never -1, so no
// result equals a default stamp, which stands for "no file".
HistoryFileStamp stampOf(const struct stat &st)
{
    return {qint64(st.st_dev), qint64(st.st_ino), qint64(st.st_size),
            qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec};
}

// The file at path opened for `flags` when it is a regular file; invalid otherwise.
UniqueFd openRegular(const QByteArray &path, int flags)
{
    UniqueFd fd(::open(path.constData(), flags | kOpenFlags));
    struct stat st {};
    // The type is checked on the open descriptor, not on the path, so the file that was checked is
    // the file that gets used.
    if (fd.isValid() && (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)))
        fd.reset();
    return fd;
}

// The line goes out in one write on purpose: split over several, lines of two sessions could mix.
// It is repeated only after a signal stopped it before any byte went out; a short count is
// reported as failure, not continued.
bool writeLine(int fd, const QByteArray &line)
{
    ssize_t written;
    do {
        written = ::write(fd, line.constData(), size_t(line.size()));
    } while (written < 0 && errno == EINTR);
    return written == line.size();
}

// A new file holding just the line, put in place only if there still is none.
bool createWith(const QString &path, const QByteArray &line)
{
    const QString temporary = FileOps::temporarySiblingPath(path);
    const QByteArray temporaryBytes = FileNameCodec::encode(temporary);
    UniqueFd fd(::open(temporaryBytes.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600));
    if (!fd.isValid())
        return false;
    // The order matters: the line is written, synced and the descriptor closed before the rename,
    // so the final name never shows a half-written file. Each step runs only if the one before it
    // succeeded.
    const bool written = writeLine(fd.get(), line) && ::fsync(fd.get()) == 0 && fd.closeChecked() == 0;
    try {
        if (written) {
            FileOps::renameNoReplace(temporary, path);
            // After the rename the temporary name is gone, so this return skips the unlink below.
            // A failed write and a refused rename both fall through to it.
            return true;
        }
    } catch (const FileSystemError &) {
    }
    ::unlink(temporaryBytes.constData());
    return false;
}

} // namespace

QString defaultPath()
{
    return Paths::cacheFile(QStringLiteral("shell_history.jsonl"));
}

QByteArray encode(const HistoryRecord &record)
{
    const QJsonObject object{{QStringLiteral("cmd"), record.cmd},
                             {QStringLiteral("cwd"), StoredPath::text(record.cwd)},
                             {QStringLiteral("ts"), record.ts}};
    JsonWriteOptions options;
    // One record must stay on one line, as readTail splits at each LF. JSON escapes a line break
    // inside a string, so a command of several lines still fits.
    options.pretty = false;
    return JsonFile::serialize(object, options) + '\n';
}

std::optional<HistoryRecord> decode(QByteArrayView line)
{
    // The decoded text is dropped; this pass only looks for bytes that are not UTF-8. Being
    // stateless, the decoder also reports a sequence cut off at the end of the line instead of
    // waiting for the rest.
    QStringDecoder strict(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    (void)strict.decode(line);
    if (strict.hasError())
        return std::nullopt;
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(line.toByteArray(), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    const QJsonObject object = document.object();
    const QJsonValue cmd = object.value(QLatin1String("cmd"));
    const QJsonValue cwd = object.value(QLatin1String("cwd"));
    const QJsonValue ts = object.value(QLatin1String("ts"));
    // A missing key yields an undefined value and fails here as well. Further keys are ignored.
    if (!cmd.isString() || !cwd.isString() || !ts.isDouble())
        return std::nullopt;
    return HistoryRecord{cmd.toString(), StoredPath::path(cwd.toString()), ts.toDouble()};
}

bool append(const QString &path, const HistoryRecord &record)
{
    const QByteArray line = encode(record);
    const QByteArray pathBytes = FileNameCodec::encode(path);
    // Twice at most: another session may make the file between our look and our creating it.
    for (int attempt = 0; attempt < 2; ++attempt) {
        UniqueFd fd(::open(pathBytes.constData(), O_WRONLY | O_APPEND | kOpenFlags));
        if (fd.isValid()) {
            struct stat st {};
            if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode))
                return false;
            return writeLine(fd.get(), line);
        }
        // Only a missing file leads to creating one. A link at the path fails the open with
        // another error (O_NOFOLLOW) and ends here.
        if (errno != ENOENT)
            return false;
        if (createWith(path, line))
            return true;
    }
    return false;
}

HistoryFileStamp stamp(const QString &path)
{
    struct stat st {};
    // lstat does not follow a link, so a link counts as no file here, in step with the O_NOFOLLOW
    // of the reads and appends.
    if (::lstat(FileNameCodec::encode(path).constData(), &st) != 0 || !S_ISREG(st.st_mode))
        return {};
    return stampOf(st);
}

Tail readTail(const QString &path, int lines)
{
    Tail tail;
    const UniqueFd fd = openRegular(FileNameCodec::encode(path), O_RDONLY);
    struct stat st {};
    if (!fd.isValid() || ::fstat(fd.get(), &st) != 0)
        return tail;
    // Taken before the blocks are read: a line appended during the read then leaves the file with
    // a different stamp, and a later comparison notices it.
    tail.stamp = stampOf(st);

    // Blocks from the end until they hold enough line breaks (or the cap is reached).
    std::vector<QByteArray> blocks;
    qint64 position = st.st_size;
    qint64 gathered = 0;
    qsizetype breaks = 0;
    // One break more than the lines asked for is needed. For 2 lines, a block ending in "b\nc\n"
    // has 2 breaks, but "b" may be the end of a longer line; a third break before it proves it
    // whole.
    while (position > 0 && breaks <= lines && gathered < maxTailBytes) {
        // A file of 150 KiB is read as blocks of 64, 64 and 22 KiB, the last being what is left at
        // the front.
        const qint64 size = std::min({kBlock, position, maxTailBytes - gathered});
        QByteArray block(size, Qt::Uninitialized);
        const ssize_t count = ::pread(fd.get(), block.data(), size_t(size), off_t(position - size));
        // A failed or short read (the file may have shrunk) ends the gathering; the blocks already
        // read are still used.
        if (count != size)
            break;
        position -= size;
        gathered += size;
        breaks += block.count('\n');
        blocks.push_back(std::move(block));
    }
    QByteArray text;
    text.reserve(gathered);
    // The blocks were collected from the end of the file backwards, so they are joined in reverse.
    for (auto it = blocks.rbegin(); it != blocks.rend(); ++it)
        text.append(*it);
    if (position > 0) // the first line was cut: it is not a line of its own
        text.remove(0, text.indexOf('\n') + 1);

    // These are views into text, which must stay unchanged until the lines are decoded.
    std::vector<QByteArrayView> found;
    qsizetype start = 0;
    while (start < text.size()) {
        qsizetype end = text.indexOf('\n', start);
        if (end < 0)
            end = text.size();
        if (end > start)
            found.push_back(QByteArrayView(text).sliced(start, end - start));
        start = end + 1;
    }
    // The limit applies before decoding, so a line that fails to decode still uses up a place;
    // blank ones were left out above. With 7 lines found and 5 wanted, decoding starts at index 2.
    const std::size_t first = found.size() > std::size_t(lines) ? found.size() - std::size_t(lines) : 0;
    for (std::size_t i = first; i < found.size(); ++i) {
        if (std::optional<HistoryRecord> record = decode(found[i]))
            tail.records.push_back(std::move(*record));
    }
    return tail;
}

QStringList recallList(const std::vector<HistoryRecord> &records)
{
    QStringList list;
    QSet<QString> seen;
    for (const HistoryRecord &record : records) {
        // A repeat does not move its command: a, b, a gives a, b.
        if (!seen.contains(record.cmd)) {
            seen.insert(record.cmd);
            list.append(record.cmd);
        }
    }
    if (list.size() > maxRecallEntries)
        list.remove(0, list.size() - maxRecallEntries);
    return list;
}

void remember(QStringList &history, const QString &command)
{
    // Only the newest entry is compared, so a, b, a keeps all three.
    if (history.isEmpty() || history.constLast() != command)
        history.append(command);
    if (history.size() > maxRecallEntries)
        history.remove(0, history.size() - maxRecallEntries);
}

std::optional<QString> entry(const QStringList &history, int stepsBack, const QString &prefix)
{
    if (stepsBack < 0)
        return std::nullopt;
    int skipped = 0;
    for (qsizetype i = history.size() - 1; i >= 0; --i) {
        if (!history[i].startsWith(prefix))
            continue;
        // Counts the matches passed so far. With "ls", "git a", "git b", prefix "git" and
        // stepsBack 1, "git b" is passed and "git a" returned. An empty prefix matches every
        // entry.
        if (skipped++ == stepsBack)
            return history[i];
    }
    return std::nullopt;
}

double score(int count, double lastTs, const QString &lastCwd, double now, const QString &here)
{
    // One use gives about 1.11; the cap of 6 is reached from 42 uses on.
    const double frequency = std::min(1.6 * std::log(double(count) + 1), 6.0);
    // 604800 seconds are one week: 5 points for a command run just now, 2.5 after a week. A time
    // in the future counts as now.
    const double recency = 5 * std::pow(2.0, -std::max(now - lastTs, 0.0) / 604800);
    const double place = lastCwd == here ? 2 : 0;
    return frequency + recency + place;
}

std::optional<QString> bestMatch(const std::vector<HistoryRecord> &records, const QString &query, double now,
                                 const QString &here)
{
    if (query.isEmpty())
        return std::nullopt;
    const QString wanted = query.toLower();
    struct Aggregate
    {
        int count = 0;
        double lastTs = 0;
        QString lastCwd;
    };
    QHash<QString, Aggregate> aggregates;
    QStringList order; // first appearance: equal scores go to the command seen first
    for (const HistoryRecord &record : records) {
        if (!record.cmd.toLower().contains(wanted))
            continue;
        // Grouped by the exact text: "Make" and "make" both match the query "make" but are scored
        // apart.
        auto it = aggregates.find(record.cmd);
        if (it == aggregates.end()) {
            it = aggregates.insert(record.cmd, Aggregate());
            order.append(record.cmd);
        }
        ++it->count;
        // The folder is taken along with the newest time, so the place bonus looks at the latest
        // use only. On equal times the earlier record's folder stays.
        if (record.ts > it->lastTs) {
            it->lastTs = record.ts;
            it->lastCwd = record.cwd;
        }
    }
    std::optional<QString> best;
    double bestScore = 0;
    for (const QString &command : std::as_const(order)) {
        const Aggregate &aggregate = aggregates[command];
        const double value = score(aggregate.count, aggregate.lastTs, aggregate.lastCwd, now, here);
        if (!best || value > bestScore) {
            best = command;
            bestScore = value;
        }
    }
    return best;
}

std::optional<QString> newestContaining(const QStringList &history, const QString &query)
{
    if (query.isEmpty())
        return std::nullopt;
    const QString wanted = query.toLower();
    // Goes from the end, so the first hit is the newest.
    for (qsizetype i = history.size() - 1; i >= 0; --i) {
        if (history[i].toLower().contains(wanted))
            return history[i];
    }
    return std::nullopt;
}

} // namespace Pelk::ShellHistory
