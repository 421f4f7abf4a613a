/*
 * Serves the launcher's rows to a view, with the selection as one more role beside the texts.
 * setRows swaps the whole list in a model reset, while setSelected announces just the two rows
 * whose highlight changes, so moving the selection does not rebuild the view.
 */
#include "LauncherListModel.h"

#include "Platform/ChordText.h"

namespace Pelk {

LauncherListModel::LauncherListModel(QObject *parent) : QAbstractListModel(parent) {}

int LauncherListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

QString LauncherListModel::quickSelectLabel(int row)
{
    // Rows count from 0, so row 8 is the ninth and last with a digit key.
    if (row < 0 || row > 8)
        return {};
    return ChordText::chord(1, QString::number(row + 1));
}

QVariant LauncherListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size())
        return {};
    const LauncherResult &row = m_rows.at(index.row());
    switch (role) {
    case Qt::DisplayRole: return row.title;
    case SubtitleRole: return row.subtitle ? QVariant(*row.subtitle) : QVariant();
    case IconRole: return row.icon;
    case BadgeRole: return row.badge.value_or(LauncherResultCategories::label(row.category));
    case QuickSelectRole: return quickSelectLabel(index.row());
    case SelectedRole: return index.row() == m_selected;
    case Qt::AccessibleTextRole:
        return QString(row.badge.value_or(LauncherResultCategories::label(row.category)) + QStringLiteral(": ") + row.title);
    case Qt::AccessibleDescriptionRole: return row.subtitle.value_or(QString());
    default: return {};
    }
}

void LauncherListModel::setRows(QList<LauncherResult> rows)
{
    beginResetModel();
    // The selected row number stays as it was, so it can lie past the end of a shorter list.
    m_rows = std::move(rows);
    endResetModel();
}

void LauncherListModel::setSelected(int row)
{
    if (row == m_selected)
        return;
    const int previous = m_selected;
    m_selected = row;
    for (const int changed : {previous, row}) {
        // The earlier selection may no longer exist after setRows; an index for it would be
        // invalid.
        if (changed >= 0 && changed < m_rows.size())
            Q_EMIT dataChanged(index(changed), index(changed), {SelectedRole});
    }
}

} // namespace Pelk
