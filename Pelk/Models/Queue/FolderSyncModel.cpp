#include "FolderSyncModel.h"

#include "Transfers/FolderSync.h"
#include "Transfers/SyncError.h"

#include "Platform/PelkError.h"
#include "Platform/PoolAwaiter.h"

#include <QCoro/QCoroFuture>
#include <QPointer>

namespace Pelk {

QList<FolderSyncModel::Direction> FolderSyncModel::allDirections()
{
    return {Direction::leftToRight, Direction::rightToLeft, Direction::twoWay};
}

QString FolderSyncModel::label(Direction direction)
{
    switch (direction) {
    case Direction::leftToRight: return QStringLiteral("One-way: Left \u2192 Right");
    case Direction::rightToLeft: return QStringLiteral("One-way: Right \u2192 Left");
    case Direction::twoWay: return QStringLiteral("Two-way");
    }
    return {};
}

QList<FolderSyncModel::Schedule> FolderSyncModel::allSchedules()
{
    return {Schedule::none, Schedule::daily, Schedule::weekly};
}

QString FolderSyncModel::label(Schedule schedule)
{
    switch (schedule) {
    case Schedule::none: return QStringLiteral("Don't schedule");
    case Schedule::daily: return QStringLiteral("Schedule daily (UI only)");
    case Schedule::weekly: return QStringLiteral("Schedule weekly (UI only)");
    }
    return {};
}

FolderSyncModel::FolderSyncModel(TransferQueue &queue, QObject *parent) : QObject(parent), m_queue(queue) {}

void FolderSyncModel::takeStartingFolders(const QUrl &left, const QUrl &right)
{
    if (!m_left && !left.isEmpty())
        m_left = left;
    if (!m_right && !right.isEmpty())
        m_right = right;
    Q_EMIT changed();
}

void FolderSyncModel::dropPlan()
{
    m_plan.reset();
    m_planDirection.reset();
    m_ticked.clear();
    m_changedSincePlan.clear(); // what an apply of that plan left alone
    ++m_planGeneration; // a plan still being made belongs to the old choice
    m_isPlanning = false;
}

void FolderSyncModel::setLeftURL(const QUrl &url)
{
    m_left = url;
    dropPlan();
    Q_EMIT changed();
}

void FolderSyncModel::setRightURL(const QUrl &url)
{
    m_right = url;
    dropPlan();
    Q_EMIT changed();
}

void FolderSyncModel::setDirection(Direction direction)
{
    if (direction == m_direction)
        return;
    m_direction = direction;
    dropPlan();
    Q_EMIT changed();
}

void FolderSyncModel::setSchedule(Schedule schedule)
{
    m_schedule = schedule;
    Q_EMIT changed();
}

void FolderSyncModel::setConflictTicked(int index, bool ticked)
{
    if (ticked)
        m_ticked.insert(index);
    else
        m_ticked.remove(index);
    Q_EMIT changed();
}

bool FolderSyncModel::canPlan() const
{
    return m_left && m_right && !m_isPlanning && !m_isApplying;
}

bool FolderSyncModel::canApply() const
{
    return m_plan && !m_plan->isEmpty() && !m_isApplying && !m_isPlanning;
}

QStringList FolderSyncModel::copiesLeftToRight() const
{
    if (!m_plan)
        return {};
    return m_planDirection == Direction::rightToLeft ? m_plan->toCopyRightToLeft : m_plan->toCopyLeftToRight;
}

QStringList FolderSyncModel::copiesRightToLeft() const
{
    if (!m_plan)
        return {};
    return m_planDirection == Direction::rightToLeft ? m_plan->toCopyLeftToRight : m_plan->toCopyRightToLeft;
}

QStringList FolderSyncModel::deletions() const
{
    if (!m_plan)
        return {};
    if (m_planDirection == Direction::rightToLeft)
        return m_plan->toDeleteRight + m_plan->toDeleteLeft;
    return m_plan->toDeleteLeft + m_plan->toDeleteRight;
}

QString FolderSyncModel::deletionSide(int index) const
{
    if (!m_plan)
        return {};
    const bool swapped = m_planDirection == Direction::rightToLeft;
    const qsizetype leftCount = swapped ? m_plan->toDeleteRight.size() : m_plan->toDeleteLeft.size();
    return index < leftCount ? QStringLiteral("Left") : QStringLiteral("Right");
}

QCoro::Task<> FolderSyncModel::runPlan()
{
    if (!m_left || !m_right)
        co_return;
    QPointer<FolderSyncModel> self(this);
    const Direction direction = m_direction;
    m_isPlanning = true;
    m_planError.clear();
    m_plan.reset();
    m_ticked.clear();
    m_changedSincePlan.clear();
    const quint64 generation = ++m_planGeneration;
    Q_EMIT changed();
    const SyncDirection request = direction == Direction::leftToRight ? SyncDirection::oneWay(*m_left, *m_right)
                                  : direction == Direction::rightToLeft ? SyncDirection::oneWay(*m_right, *m_left)
                                                                        : SyncDirection::twoWay(*m_left, *m_right);
    std::optional<SyncPlan> result;
    QString failure;
    try {
        QFuture<SyncPlan> planning = FolderSync::plan(request);
        result = co_await WorkPool::joining(planning);
    } catch (const PelkError &error) {
        failure = error.message();
    } catch (const std::exception &error) {
        failure = QString::fromLocal8Bit(error.what());
    }
    if (!self || self->m_planGeneration != generation)
        co_return; // the folders or the direction changed meanwhile
    self->m_isPlanning = false;
    if (result) {
        self->m_plan = std::move(result);
        self->m_planDirection = direction;
        for (int i = 0; i < self->m_plan->conflicts.size(); ++i)
            self->m_ticked.insert(i);
    } else {
        self->m_planError = failure;
    }
    Q_EMIT self->changed();
}

QCoro::Task<> FolderSyncModel::runApply()
{
    if (!m_plan)
        co_return;
    QPointer<FolderSyncModel> self(this);
    m_isApplying = true;
    m_applyError.clear();
    m_failedRemovals.clear();
    m_changedSincePlan.clear();
    m_applyDidSucceed = false;
    Q_EMIT changed();
    QString failure;
    QStringList failedRemovals;
    QStringList changedSincePlan;
    try {
        QFuture<QStringList> applying = FolderSync::apply(*m_plan, &m_queue);
        changedSincePlan = co_await WorkPool::joining(applying);
    } catch (const SyncError &error) {
        failure = error.message();
        if (error.kind() == SyncError::Kind::removalsFailed) {
            failedRemovals = error.paths();
            changedSincePlan = error.changedSincePlan();
        }
    } catch (const PelkError &error) {
        failure = error.message();
    } catch (const std::exception &error) {
        failure = QString::fromLocal8Bit(error.what());
    }
    if (!self)
        co_return;
    self->m_isApplying = false;
    self->m_applyError = failure;
    self->m_failedRemovals = failedRemovals;
    self->m_changedSincePlan = changedSincePlan;
    self->m_applyDidSucceed = failure.isEmpty();
    Q_EMIT self->changed();
}

} // namespace Pelk
