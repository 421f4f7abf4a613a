// TerminalSession: the command history, in memory and in its file.
#include "TerminalSession.h"

#include "Platform/FileNameCodec.h"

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
}

std::optional<QString> TerminalSession::historyEntry(int stepsBack, const QString &prefix) const
{
    return ShellHistory::entry(m_commandHistory, stepsBack, prefix);
}

std::optional<QString> TerminalSession::reverseSearch(const QString &query)
{
    if (query.isEmpty())
        return std::nullopt;
    refreshSearchRecords();
    if (m_searchRecords) {
        if (std::optional<QString> best = ShellHistory::bestMatch(*m_searchRecords, query, nowSeconds(), pathOf(m_cwd)))
            return best;
    }
    return ShellHistory::newestContaining(m_commandHistory, query);
}

// Every command, built-ins included: into the recall list (a repeat of the newest entry
// once) and, repeats included, into the file and the search's records.
void TerminalSession::recordCommand(const QString &command)
{
    const QStringList before = m_commandHistory;
    ShellHistory::remember(m_commandHistory, command);
    if (m_commandHistory != before)
        Q_EMIT commandHistoryChanged();

    const HistoryRecord record{command, pathOf(m_cwd), nowSeconds()};
    m_recordedSinceRead.push_back(record);
    if (m_searchRecords) {
        auto records = std::make_shared<std::vector<HistoryRecord>>(*m_searchRecords);
        records->push_back(record);
        if (records->size() > std::size_t(ShellHistory::searchLines))
            records->erase(records->begin());
        m_searchRecords = std::move(records);
    }
    m_historyQueue.post([path = m_historyPath, record] { ShellHistory::append(resolvedPath(path), record); });
}

// Seeds the recall list from the file's newest lines (and the search's records with them),
// keeping the commands entered while it was read.
QCoro::Task<> TerminalSession::loadHistory(quint64 generation)
{
    m_historyLoading = true;
    m_recordedSinceRead.clear();
    QPointer<TerminalSession> self(this);
    QFuture<ShellHistory::Tail> reading = m_historyQueue.run(
        [path = m_historyPath] { return ShellHistory::readTail(resolvedPath(path), ShellHistory::searchLines); });
    const ShellHistory::Tail tail = co_await reading;
    if (!self || generation != m_historyGeneration)
        co_return;
    m_historyLoading = false;
    adoptSearchRecords(tail);
    if (tail.stamp == HistoryFileStamp())
        co_return; // no file to read: the recall list stays as it is
    const std::size_t first = tail.records.size() > std::size_t(ShellHistory::recallLines)
                                  ? tail.records.size() - std::size_t(ShellHistory::recallLines)
                                  : 0;
    QStringList list = ShellHistory::recallList({tail.records.begin() + std::ptrdiff_t(first), tail.records.end()});
    for (const HistoryRecord &record : m_recordedSinceRead)
        ShellHistory::remember(list, record.cmd);
    if (list != m_commandHistory) {
        m_commandHistory = list;
        Q_EMIT commandHistoryChanged();
    }
}

// The search reads the file again only when it changed (its size, time or identity), off the
// main thread; the answer being looked for now uses what is known.
void TerminalSession::refreshSearchRecords()
{
    if (m_searchRefreshing || m_historyLoading)
        return;
    m_searchRefreshing = true;
    m_recordedSinceRead.clear();
    readSearchRecords(m_historyPath, m_searchStamp);
}

QCoro::Task<> TerminalSession::readSearchRecords(QString path, HistoryFileStamp known)
{
    QPointer<TerminalSession> self(this);
    QFuture<std::optional<ShellHistory::Tail>> reading =
        m_historyQueue.run([path, known]() -> std::optional<ShellHistory::Tail> {
            const QString file = resolvedPath(path);
            if (ShellHistory::stamp(file) == known)
                return std::nullopt;
            return ShellHistory::readTail(file, ShellHistory::searchLines);
        });
    const std::optional<ShellHistory::Tail> tail = co_await reading;
    if (!self)
        co_return;
    m_searchRefreshing = false;
    if (tail && path == m_historyPath)
        adoptSearchRecords(*tail);
}

// The file's newest records, and after them those recorded since they were asked for.
void TerminalSession::adoptSearchRecords(const ShellHistory::Tail &tail)
{
    auto records = std::make_shared<std::vector<HistoryRecord>>(tail.records);
    records->insert(records->end(), m_recordedSinceRead.begin(), m_recordedSinceRead.end());
    if (records->size() > std::size_t(ShellHistory::searchLines))
        records->erase(records->begin(), records->end() - ShellHistory::searchLines);
    m_searchRecords = std::move(records);
    m_searchStamp = tail.stamp;
}

} // namespace Pelk
