/*
 * Keeps the recall list in memory and passes all access to the history file to m_queue, whose jobs
 * run one after another. record changes the list at once and posts the append; search and reload
 * queue a read, wait for it and then merge in the commands recorded since. The merge rests on the
 * running number each record gets: an append queued before a read is seen by that read, so only
 * records with a higher number than the one noted when asking are added.
 */
#include "TerminalRecall.h"

#include "Platform/PoolAwaiter.h"

#include <QCoro/QCoroFuture>
#include <QDateTime>
#include <QPointer>

namespace Pelk {

namespace {

// Called inside the queued jobs, because finding the default path touches the disk.
QString resolvedPath(const QString &path)
{
    return path.isEmpty() ? ShellHistory::defaultPath() : path;
}

double nowSeconds()
{
    return double(QDateTime::currentMSecsSinceEpoch()) / 1000.0;
}

} // namespace

TerminalRecall::TerminalRecall(QObject *parent) : QObject(parent), m_queue(QStringLiteral("pelk.terminal.history"))
{
}

void TerminalRecall::setPath(const QString &path)
{
    m_path = path;
    // With no known stamp the next search reads the new file. Record numbers start at 1, so 0
    // counts every recorded command as not yet read.
    m_searchRecords.reset();
    m_searchStamp = {};
    m_searchAskedAt = 0;
}

std::optional<QString> TerminalRecall::entry(int stepsBack, const QString &prefix) const
{
    return ShellHistory::entry(m_commands, stepsBack, prefix);
}

// Every query looks at the file as it is now (read again only when it changed, off the main
// thread): a command another tab ran a moment ago is found at once.
QCoro::Task<std::optional<QString>> TerminalRecall::search(QString query, QString folder)
{
    if (query.isEmpty())
        co_return std::nullopt;
    // Noted before the read is queued: the appends of records up to this number are already ahead
    // of it.
    const quint64 askedAt = m_recordCount;
    QPointer<TerminalRecall> self(this);
    QFuture<std::optional<ShellHistory::Tail>> reading =
        m_queue.run([path = m_path, known = m_searchStamp]() -> std::optional<ShellHistory::Tail> {
            const QString file = resolvedPath(path);
            // An empty result means the records already held are still current. A default stamp
            // never skips the read, as it stands for nothing read yet or no file found.
            if (known != HistoryFileStamp() && ShellHistory::stamp(file) == known)
                return std::nullopt;
            return ShellHistory::readTail(file, ShellHistory::searchLines);
        });
    const std::optional<ShellHistory::Tail> tail = co_await WorkPool::joining(reading);
    // The object may have been destroyed during the wait, so no member is touched before this
    // check.
    if (!self)
        co_return std::nullopt;
    if (tail)
        adoptSearchRecords(*tail, askedAt);
    // The file as read, then this session's records it could not hold yet.
    std::vector<HistoryRecord> records = m_searchRecords ? *m_searchRecords : std::vector<HistoryRecord>();
    for (const auto &[order, record] : m_recorded) {
        // If the read was asked for at number 7 and commands 8 and 9 followed, just those two are
        // added; 7 and earlier would count twice.
        if (order > m_searchAskedAt)
            records.push_back(record);
    }
    if (records.size() > std::size_t(ShellHistory::searchLines))
        records.erase(records.begin(), records.end() - ShellHistory::searchLines);
    if (std::optional<QString> best = ShellHistory::bestMatch(records, query, nowSeconds(), folder))
        co_return best;
    co_return ShellHistory::newestContaining(m_commands, query);
}

// Every command, built-ins included.
void TerminalRecall::record(const QString &command, const QString &folder)
{
    const QStringList before = m_commands;
    ShellHistory::remember(m_commands, command);
    // The size alone would not show a change: a full list gains one entry and loses its oldest.
    if (m_commands != before)
        Q_EMIT commandsChanged();

    const HistoryRecord record{command, folder, nowSeconds()};
    m_recorded.emplace_back(++m_recordCount, record);
    if (m_recorded.size() > std::size_t(ShellHistory::searchLines))
        m_recorded.erase(m_recorded.begin());
    // Path and record are copied into the job, so a later setPath does not redirect this append.
    m_queue.post([path = m_path, record] { ShellHistory::append(resolvedPath(path), record); });
}

// The file's last 1,000 lines (those that do not decode skipped).
QCoro::Task<> TerminalRecall::reload()
{
    const quint64 generation = ++m_generation;
    const quint64 askedAt = m_recordCount;
    QPointer<TerminalRecall> self(this);
    QFuture<ShellHistory::Tail> reading =
        m_queue.run([path = m_path] { return ShellHistory::readTail(resolvedPath(path), ShellHistory::recallLines); });
    const ShellHistory::Tail tail = co_await WorkPool::joining(reading);
    // A newer reload has raised the number meanwhile, and its result is the one to keep.
    if (!self || generation != m_generation)
        co_return;
    // An empty file has a real stamp and passes, which can leave the list empty.
    if (tail.stamp == HistoryFileStamp())
        co_return; // no file to read: the recall list stays as it is
    QStringList list = ShellHistory::recallList(tail.records);
    for (const auto &[order, record] : m_recorded) {
        // Commands entered during the read go after those from the file.
        if (order > askedAt)
            ShellHistory::remember(list, record.cmd);
    }
    if (list != m_commands) {
        m_commands = list;
        Q_EMIT commandsChanged();
    }
}

void TerminalRecall::adoptSearchRecords(const ShellHistory::Tail &tail, quint64 askedAt)
{
    // These three describe the same read and must change together: a newer number with older
    // records would make search lose the commands in between.
    m_searchRecords = std::make_shared<const std::vector<HistoryRecord>>(tail.records);
    m_searchStamp = tail.stamp;
    m_searchAskedAt = askedAt;
}

} // namespace Pelk
