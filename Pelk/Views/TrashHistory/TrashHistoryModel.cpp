/*
 * Holds a sorted copy of the log's records and serves it to the list by role. Every recordsChanged
 * rebuilds the copy inside a model reset, so row numbers and indexes taken earlier no longer hold.
 */
#include "TrashHistoryModel.h"

#include "Models/TrashLog/TrashLog.h"
#include "Views/DesignSystem/PlainLabel.h"
#include "Views/FileList/FileRowTexts.h"
#include "Platform/RelativeTimeFormatter.h"

#include <algorithm>

namespace Pelk {

TrashHistoryModel::TrashHistoryModel(TrashLog &log, QObject *parent)
    : QAbstractListModel(parent), m_log(log), m_clock([] { return QDateTime::currentDateTimeUtc(); })
{
    reload();
    connect(&log, &TrashLog::recordsChanged, this, &TrashHistoryModel::reload);
}

QList<TrashRecord> TrashHistoryModel::sortedRecords(const QList<TrashRecord> &records)
{
    QList<TrashRecord> sorted = records;
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const TrashRecord &a, const TrashRecord &b) { return a.trashedAt > b.trashedAt; });
    return sorted;
}

void TrashHistoryModel::reload()
{
    beginResetModel();
    m_sorted = sortedRecords(m_log.records());
    endResetModel();
}

int TrashHistoryModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_sorted.size());
}

QVariant TrashHistoryModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_sorted.size())
        return {};
    const TrashRecord &record = m_sorted.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
    case NameRole:
        return record.displayName;
    case Qt::ToolTipRole:
        // Qt tooltips render text that looks like HTML as HTML, so the path is not passed raw.
        return plainRichText(record.originalPath);
    case PathRole:
        return record.originalPath;
    case SizeTextRole:
        // The size is optional; an empty text tells the delegate to draw the time alone.
        return record.sizeBytes ? FileRowText::byteCount(*record.sizeBytes) : QString();
    case TimeTextRole:
        // Measured anew at each request, so the text ages with the clock without a reload.
        return RelativeTimeFormatter::format(record.trashedAt, m_clock());
    default:
        return {};
    }
}

} // namespace Pelk
