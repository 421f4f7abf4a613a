/*
 * Holds the shown rows and one highlighted index, and answers views and the delegate through
 * roles. Headers are worked out from neighbouring rows on each request, so they always fit the
 * current list.
 */
#include "PaletteListModel.h"

#include "PaletteCommands.h"

namespace Pelk {

PaletteListModel::PaletteListModel(QObject *parent) : QAbstractListModel(parent) {}

// The highlight keeps its index across the reset and then marks whichever new row stands there; a
// caller wanting another row must set it.
void PaletteListModel::setRows(QList<PaletteCommand> rows)
{
    beginResetModel();
    m_rows = std::move(rows);
    endResetModel();
}

void PaletteListModel::setHighlight(int row)
{
    if (row == m_highlight)
        return;
    const int before = m_highlight;
    // Stored before the signals, since views may read data() while handling them. Moving from 2 to
    // 5 refreshes just those rows; moving to -1 refreshes only row 2.
    m_highlight = row;
    for (const int changed : {before, row}) {
        if (changed >= 0 && changed < m_rows.size())
            Q_EMIT dataChanged(index(changed), index(changed), {HighlightedRole});
    }
}

int PaletteListModel::rowCount(const QModelIndex &parent) const
{
    // A flat list: rows have no children.
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant PaletteListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size())
        return {};
    const PaletteCommand &row = m_rows.at(index.row());
    switch (role) {
    case Qt::DisplayRole: return row.title;
    case SubtitleRole: return row.subtitle ? QVariant(*row.subtitle) : QVariant();
    case IconRole: return row.icon;
    case CategoryRole: return row.category;
    case HeaderRole: return PaletteCommands::shouldShowCategoryHeader(index.row(), m_rows);
    case HighlightedRole: return index.row() == m_highlight;
    case Qt::AccessibleTextRole:
        return QString(QStringLiteral("Command: ") + row.title
                       + (row.subtitle ? QString(QStringLiteral(", shortcut: ") + *row.subtitle) : QString()));
    case Qt::AccessibleDescriptionRole: return QStringLiteral("Run this command");
    default: return {};
    }
}

} // namespace Pelk
