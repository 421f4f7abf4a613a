/*
 * Feeds the queue panel's list and handles the drawing of its rows and the clicks on them. The
 * model keeps a filtered copy of the view model's jobs and renews it on jobsChanged or a filter
 * change. The delegate reads a job back through JobRole and builds a short-lived TransferRowView
 * for each paint, size, click or tooltip. Rows keep no state between these calls, so painting and
 * hit testing agree only because both lay the row out on the same rectangle.
 */
#include "QueueJobList.h"

#include "TransferRowView.h"
#include "Views/DesignSystem/PelkColor.h"
#include "Views/DesignSystem/PlainLabel.h"

#include <QAbstractItemView>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>

namespace Pelk {

namespace {
// The callbacks hold a copy of the id rather than a reference to the job, so a press still names
// the right job whatever becomes of the model's list.
TransferRowView rowFor(QueueViewModel &vm, const TransferJob &job)
{
    const QUuid id = job.id;
    QueueViewModel *model = &vm;
    return TransferRowView(
        job, false, [model, id] { model->pause(id); }, [model, id] { model->resume(id); }, [model, id] { model->cancel(id); });
}

TransferJob jobAt(const QModelIndex &index)
{
    // Gives a copy that survives a model reset; an invalid index yields a default-built job rather
    // than an error.
    return index.data(QueueJobsModel::JobRole).value<TransferJob>();
}
} // namespace

QueueJobsModel::QueueJobsModel(QueueViewModel &vm, QObject *parent) : QAbstractListModel(parent), m_vm(vm)
{
    m_jobs = m_vm.filteredJobs(m_filter);
    connect(&m_vm, &QueueViewModel::jobsChanged, this, &QueueJobsModel::refresh);
}

void QueueJobsModel::setFilter(QueueViewModel::Filter filter)
{
    if (filter == m_filter)
        return;
    m_filter = filter;
    beginResetModel();
    m_jobs = m_vm.filteredJobs(m_filter);
    endResetModel();
}

void QueueJobsModel::refresh()
{
    QList<TransferJob> jobs = m_vm.filteredJobs(m_filter);
    // Rows count as the same only when the ids agree in order: A, B with new progress is repainted
    // in place, while B, A or A alone makes the views start over. The size test comes first
    // because this form of std::equal would read past the end of a shorter m_jobs.
    const bool sameRows = jobs.size() == m_jobs.size()
        && std::equal(jobs.begin(), jobs.end(), m_jobs.begin(), [](const TransferJob &a, const TransferJob &b) { return a.id == b.id; });
    if (!sameRows) {
        beginResetModel();
        m_jobs = std::move(jobs);
        endResetModel();
        return;
    }
    m_jobs = std::move(jobs);
    if (!m_jobs.isEmpty())
        Q_EMIT dataChanged(index(0), index(int(m_jobs.size()) - 1));
}

int QueueJobsModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_jobs.size());
}

QVariant QueueJobsModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_jobs.size())
        return {};
    const TransferJob &job = m_jobs[index.row()];
    if (role == JobRole)
        return QVariant::fromValue(job);
    if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole) {
        QString text = TransferRowView::sourceName(job) + QStringLiteral(", ") + TransferRowView::badgeText(job.status)
            + QStringLiteral(", ") + TransferRowView::progressLabel(job);
        const QString note = TransferRowView::note(job);
        if (!note.isEmpty())
            text += QStringLiteral(", ") + note;
        return text;
    }
    if (role == Qt::ToolTipRole) {
        const QString note = TransferRowView::note(job);
        return note.isEmpty() ? QVariant() : QVariant(plainRichText(note));
    }
    return {};
}

TransferRowDelegate::TransferRowDelegate(QueueViewModel &vm, QObject *parent) : QStyledItemDelegate(parent), m_vm(vm) {}

void TransferRowDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const TransferRowView row = rowFor(m_vm, jobAt(index));
    // The item is one pixel taller than the row: at a row height of 50, sizeHint() gives 51, the
    // row covers offsets 0 to 49 and the divider falls on offset 50.
    const QRect rowRect(option.rect.left(), option.rect.top(), option.rect.width(), row.height());
    row.paint(painter, rowRect, option.palette, option.font);
    painter->save();
    painter->setPen(PelkColor::withAlpha(PelkColor::divider(option.palette), 0.3));
    painter->drawLine(option.rect.left(), option.rect.bottom(), option.rect.right(), option.rect.bottom());
    painter->restore();
}

// Rows take the list's width, never more: no sideways scrolling.
QSize TransferRowDelegate::sizeHint(const QStyleOptionViewItem &, const QModelIndex &index) const
{
    return QSize(1, TransferRowView(jobAt(index), false).height() + 1);
}

bool TransferRowDelegate::editorEvent(QEvent *event, QAbstractItemModel *, const QStyleOptionViewItem &option, const QModelIndex &index)
{
    if (event->type() != QEvent::MouseButtonRelease)
        return false;
    const auto *mouse = static_cast<QMouseEvent *>(event);
    if (mouse->button() != Qt::LeftButton)
        return false;
    // Built with the callbacks that press() needs. The rectangle must match the one in paint(), or
    // clicks would miss the drawn buttons.
    const TransferRowView row = rowFor(m_vm, jobAt(index));
    const QRect rowRect(option.rect.left(), option.rect.top(), option.rect.width(), row.height());
    if (const auto button = row.buttonAt(rowRect, mouse->position().toPoint())) {
        row.press(*button);
        return true;
    }
    return false;
}

bool TransferRowDelegate::helpEvent(QHelpEvent *event, QAbstractItemView *view, const QStyleOptionViewItem &option, const QModelIndex &index)
{
    const TransferRowView row(jobAt(index), false);
    const QRect rowRect(option.rect.left(), option.rect.top(), option.rect.width(), row.height());
    if (const auto button = row.buttonAt(rowRect, event->pos())) {
        QToolTip::showText(event->globalPos(), TransferRowView::help(*button), view);
        return true;
    }
    // Elsewhere on the row its note in full: a failure's reason, what a restored job waits for.
    const QString note = TransferRowView::note(row.job());
    if (!note.isEmpty() && rowRect.contains(event->pos())) {
        QToolTip::showText(event->globalPos(), plainRichText(note), view);
        return true;
    }
    // Hides a tip left over from elsewhere and still reports the event as handled, so the base
    // class is not asked for a tip from ToolTipRole.
    QToolTip::hideText();
    return true;
}

} // namespace Pelk
