// TerminalSession: the command history, in memory and in its file.
#include "TerminalSession.h"

#include "Platform/FileNameCodec.h"
#include "Platform/PoolAwaiter.h"

#include <QCoro/QCoroFuture>
#include <QDateTime>
#include <QPointer>

namespace Pelk {

namespace {

QString resolvedPath(const QString &path)
{
    return path.isEmpty() ? ShellHistory::defaultPath() : path;
}

double nowSeconds()
{
    return double(QDateTime::currentMSecsSinceEpoch()) / 1000.0;
}

QString pathOf(const QUrl &url)
{
    return url.isLocalFile() ? FileNameCodec::localPath(url) : url.path();
}

} // namespace

void TerminalSession::setHistoryPath(const QString &path)
{
    m_historyPath = path;
    m_searchRecords.reset();
    m_searchStamp = {};
    m_searchAskedAt = 0;
}

std::optional<QString> TerminalSession::historyEntry(int stepsBack, const QString &prefix) const
{
    return ShellHistory::entry(m_commandHistory, stepsBack, prefix);
}

// Every query looks at the file as it is now (read again only when it changed, off the main
// thread): a command another tab ran a moment ago is found at once.
QCoro::Task<std::optional<QString>> TerminalSession::reverseSearch(QString query)
{
    if (query.isEmpty())
        co_return std::nullopt;
    const quint64 askedAt = m_recordCount;
    QPointer<TerminalSession> self(this);
    QFuture<std::optional<ShellHistory::Tail>> reading =
        m_historyQueue.run([path = m_historyPath, known = m_searchStamp]() -> std::optional<ShellHistory::Tail> {
            const QString file = resolvedPath(path);
            if (known != HistoryFileStamp() && ShellHistory::stamp(file) == known)
                return std::nullopt;
            return ShellHistory::readTail(file, ShellHistory::searchLines);
        });
    const std::optional<ShellHistory::Tail> tail = co_await WorkPool::joining(reading);
    if (!self)
        co_return std::nullopt;
    if (tail)
        adoptSearchRecords(*tail, askedAt);
    // The file as read, then this session's records it could not hold yet.
    std::vector<HistoryRecord> records = m_searchRecords ? *m_searchRecords : std::vector<HistoryRecord>();
    for (const auto &[order, record] : m_recorded) {
        if (order > m_searchAskedAt)
            records.push_back(record);
    }
    if (records.size() > std::size_t(ShellHistory::searchLines))
        records.erase(records.begin(), records.end() - ShellHistory::searchLines);
    if (std::optional<QString> best = ShellHistory::bestMatch(records, query, nowSeconds(), pathOf(m_cwd)))
        co_return best;
    co_return ShellHistory::newestContaining(m_commandHistory, query);
}

// Every command, built-ins included: into the recall list (a repeat of the newest entry
// once) and, repeats included, into the file.
void TerminalSession::recordCommand(const QString &command)
{
    const QStringList before = m_commandHistory;
    ShellHistory::remember(m_commandHistory, command);
    if (m_commandHistory != before)
        Q_EMIT commandHistoryChanged();

    const HistoryRecord record{command, pathOf(m_cwd), nowSeconds()};
    m_recorded.emplace_back(++m_recordCount, record);
    if (m_recorded.size() > std::size_t(ShellHistory::searchLines))
        m_recorded.erase(m_recorded.begin());
    m_historyQueue.post([path = m_historyPath, record] { ShellHistory::append(resolvedPath(path), record); });
}

// Seeds the recall list from the file's last 1,000 lines (those that do not decode skipped),
// keeping the commands entered while it was read.
QCoro::Task<> TerminalSession::loadHistory(quint64 generation)
{
    const quint64 askedAt = m_recordCount;
    QPointer<TerminalSession> self(this);
    QFuture<ShellHistory::Tail> reading = m_historyQueue.run(
        [path = m_historyPath] { return ShellHistory::readTail(resolvedPath(path), ShellHistory::recallLines); });
    const ShellHistory::Tail tail = co_await WorkPool::joining(reading);
    if (!self || generation != m_historyGeneration)
        co_return;
    if (tail.stamp == HistoryFileStamp())
        co_return; // no file to read: the recall list stays as it is
    QStringList list = ShellHistory::recallList(tail.records);
    for (const auto &[order, record] : m_recorded) {
        if (order > askedAt)
            ShellHistory::remember(list, record.cmd);
    }
    if (list != m_commandHistory) {
        m_commandHistory = list;
        Q_EMIT commandHistoryChanged();
    }
}

void TerminalSession::adoptSearchRecords(const ShellHistory::Tail &tail, quint64 askedAt)
{
    m_searchRecords = std::make_shared<const std::vector<HistoryRecord>>(tail.records);
    m_searchStamp = tail.stamp;
    m_searchAskedAt = askedAt;
}

} // namespace Pelk
