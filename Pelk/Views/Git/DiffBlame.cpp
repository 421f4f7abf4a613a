/*
 * Awaits a file's blame from the git service and indexes it by line number, using a generation
 * count to discard a read that drop() overtook.
 */
#include "DiffBlame.h"

#include "Git/GitService.h"
#include "Platform/Logging.h"
#include "Platform/PoolAwaiter.h"
#include "Platform/WorkPool.h"

#include <QCoro/QCoroFuture>
#include <QPointer>

namespace Pelk {

DiffBlame::DiffBlame(QObject *parent)
    : QObject(parent)
{
}

void DiffBlame::drop()
{
    // Outdates a read under way; clearing the loading flag too lets a new one start before it
    // ends.
    ++m_generation;
    m_loading = false;
    m_byNewLine.clear();
}

QCoro::Task<> DiffBlame::loadIfNeeded(QUrl file, QUrl root)
{
    // An empty or failed result isn't remembered, so the next call asks git again.
    if (!m_byNewLine.isEmpty() || m_loading)
        co_return;
    QPointer<DiffBlame> self(this);
    m_loading = true;
    const quint64 generation = m_generation;
    QFuture<QList<BlameLine>> blame = GitService::shared().blame(file, root);
    QList<BlameLine> lines;
    bool failed = false;
    try {
        lines = co_await WorkPool::joining(blame);
    } catch (...) {
        qCInfo(lcGit) << "the diff's blame unread:" << droppedFailure();
        failed = true; // an untracked file, a folder, the time limit: the rows keep their look
    }
    // An outdated read leaves m_loading alone: it may now belong to a newer read.
    if (!self || generation != m_generation)
        co_return;
    m_loading = false;
    if (failed)
        co_return;
    QHash<int, BlameLine> byLine;
    byLine.reserve(lines.size());
    for (BlameLine &line : lines)
        byLine.insert(line.line, std::move(line));
    m_byNewLine = std::move(byLine);
    Q_EMIT loaded();
}

} // namespace Pelk
