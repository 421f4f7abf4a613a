#pragma once

#include "Transfers/SyncPlan.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <optional>

namespace Pelk {

class TransferQueue;

// The state of one showing of the folder sync sheet: the two folders, the direction, the plan
// and what became of planning and applying. Planning runs off the main thread; applying
// removes the plan's deletions and hands its copies to the transfer queue. Main thread only.
//
// The plan always belongs to the folders and direction on screen: choosing another folder or
// another direction drops it (and the ticks), so Apply never carries out a plan the user no
// longer sees described.
class FolderSyncModel : public QObject
{
    Q_OBJECT
public:
    enum class Direction { leftToRight, rightToLeft, twoWay };
    enum class Schedule { none, daily, weekly }; // held while the sheet is open, nothing more
    static QList<Direction> allDirections();
    static QString label(Direction direction); // "One-way: Left → Right", ...
    static QList<Schedule> allSchedules();
    static QString label(Schedule schedule);   // "Don't schedule", ...

    // The queue takes the copies; it must outlive the model's apply.
    explicit FolderSyncModel(TransferQueue &queue, QObject *parent = nullptr);

    const std::optional<QUrl> &leftURL() const { return m_left; }
    const std::optional<QUrl> &rightURL() const { return m_right; }
    Direction direction() const { return m_direction; }
    Schedule schedule() const { return m_schedule; }
    const std::optional<SyncPlan> &plan() const { return m_plan; }
    const QString &planError() const { return m_planError; }
    bool isPlanning() const { return m_isPlanning; }
    bool isApplying() const { return m_isApplying; }
    const QString &applyError() const { return m_applyError; }
    // The items an apply could not remove, as full paths.
    const QStringList &failedRemovals() const { return m_failedRemovals; }
    // The items the last apply left alone because they changed since the plan, as full paths.
    const QStringList &changedSincePlan() const { return m_changedSincePlan; }
    bool applyDidSucceed() const { return m_applyDidSucceed; }
    const QSet<int> &includedConflictIndices() const { return m_ticked; }
    // Changes whenever the plan is dropped or a new one is asked for.
    quint64 planRevision() const { return m_planGeneration; }

    // The starting folders: each only while still unset.
    void takeStartingFolders(const QUrl &left, const QUrl &right);
    void setLeftURL(const QUrl &url);
    void setRightURL(const QUrl &url);
    void setDirection(Direction direction);
    void setSchedule(Schedule schedule);
    void setConflictTicked(int index, bool ticked);

    bool canPlan() const;
    bool canApply() const;

    // The plan's lists as the sheet's own Left and Right folders see them: a "Right → Left"
    // plan is made with the Right folder as its left root, so its copies go Right to Left.
    QStringList copiesLeftToRight() const;
    QStringList copiesRightToLeft() const;
    QStringList deletions() const; // files of the Left folder, then of the Right folder
    // "Left" or "Right": the folder a deletion entry lies in, by its position in deletions().
    QString deletionSide(int index) const;

    QCoro::Task<> runPlan();
    QCoro::Task<> runApply();

Q_SIGNALS:
    void changed();

private:
    void dropPlan();

    TransferQueue &m_queue;
    std::optional<QUrl> m_left;
    std::optional<QUrl> m_right;
    Direction m_direction = Direction::leftToRight;
    Schedule m_schedule = Schedule::none;
    std::optional<SyncPlan> m_plan;
    std::optional<Direction> m_planDirection;
    QString m_planError;
    bool m_isPlanning = false;
    bool m_isApplying = false;
    QString m_applyError;
    QStringList m_failedRemovals;
    QStringList m_changedSincePlan;
    bool m_applyDidSucceed = false;
    QSet<int> m_ticked;
    quint64 m_planGeneration = 0;
};

} // namespace Pelk
