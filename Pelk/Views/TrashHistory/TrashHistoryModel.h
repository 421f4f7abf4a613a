#pragma once

#include "Models/TrashLog/TrashRecord.h"

#include <QAbstractListModel>
#include <QDateTime>
#include <QList>

#include <functional>

namespace Pelk {

class TrashLog;

// The trash log's records for the history list, newest first (a stable sort: records trashed
// at the same moment keep the log's order). Follows the log live.
class TrashHistoryModel : public QAbstractListModel
{
    Q_OBJECT
public:
    enum Role { NameRole = Qt::UserRole + 1, PathRole, SizeTextRole, TimeTextRole };

    explicit TrashHistoryModel(TrashLog &log, QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    const TrashRecord &recordAt(int row) const { return m_sorted.at(row); }
    // The clock the relative times are measured from (tests pin it).
    void setClock(std::function<QDateTime()> clock) { m_clock = std::move(clock); }

    static QList<TrashRecord> sortedRecords(const QList<TrashRecord> &records);

private:
    void reload();

    TrashLog &m_log;
    QList<TrashRecord> m_sorted;
    std::function<QDateTime()> m_clock;
};

} // namespace Pelk
