#pragma once

#include "Models/Queue/QueueViewModel.h"

#include <QAbstractListModel>
#include <QStyledItemDelegate>

namespace Pelk {

// The jobs of the queue panel under one filter, one row per job, following the view model:
// a list with the same jobs in the same order only refreshes its rows, anything else resets.
class QueueJobsModel : public QAbstractListModel
{
    Q_OBJECT
public:
    static constexpr int JobRole = Qt::UserRole + 1;

    explicit QueueJobsModel(QueueViewModel &vm, QObject *parent = nullptr);

    void setFilter(QueueViewModel::Filter filter);
    QueueViewModel::Filter filter() const { return m_filter; }
    const QList<TransferJob> &jobs() const { return m_jobs; }

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;

private:
    void refresh();

    QueueViewModel &m_vm;
    QueueViewModel::Filter m_filter = QueueViewModel::Filter::all;
    QList<TransferJob> m_jobs;
};

// Draws each job as a full TransferRowView followed by a faint divider, and turns presses on
// its buttons into the view model's pause, resume and cancel for that job.
class TransferRowDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    explicit TransferRowDelegate(QueueViewModel &vm, QObject *parent = nullptr);

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    bool editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option, const QModelIndex &index) override;
    bool helpEvent(QHelpEvent *event, QAbstractItemView *view, const QStyleOptionViewItem &option, const QModelIndex &index) override;

private:
    QueueViewModel &m_vm;
};

} // namespace Pelk
