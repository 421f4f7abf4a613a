/*
 * Turns a hunk's body into a flat list of rows once, at construction, and afterwards changes only
 * the set of picked ids. Row text is kept as views into the model's own hunk and is decoded when a
 * view asks for it. Both ways to change the picks, setData for one row and setPicked for the whole
 * set, send dataChanged for the views and then pickedChanged, and do neither when nothing changes.
 */
#include "HunkLinesModel.h"

#include "DiffRowsModel.h"

namespace Pelk {

namespace {

// Sorts a line by its first byte and cuts that marker off: "+int a;" with id 3 becomes an addition
// with the text "int a;". The header is known by its position alone, so id 0 is tested first.
HunkLinesModel::Row rowOf(int id, QByteArrayView line)
{
    using Kind = HunkLinesModel::Row::Kind;
    if (id == 0)
        return {id, Kind::header, line};
    if (line.startsWith('+'))
        return {id, Kind::addition, line.sliced(1)};
    if (line.startsWith('-'))
        return {id, Kind::deletion, line.sliced(1)};
    if (line.startsWith(' '))
        return {id, Kind::context, line.sliced(1)};
    return {id, Kind::context, line}; // git's "\" notice among them, shown whole
}

} // namespace

HunkLinesModel::HunkLinesModel(const DiffHunk &hunk, QObject *parent)
    : QAbstractListModel(parent), m_hunk(hunk), m_picked(allChangeLineIDs(hunk))
{
    // The lines are cut from m_hunk, not from the argument: the rows hold views, which must not
    // outlive the bytes they point to.
    const QList<QByteArrayView> lines = diffTextLines(m_hunk.body());
    m_rows.reserve(lines.size());
    for (int id = 0; id < lines.size(); ++id)
        m_rows.push_back(rowOf(id, lines.at(id)));
}

void HunkLinesModel::setPicked(const QSet<int> &ids)
{
    if (m_picked == ids)
        return;
    m_picked = ids;
    // With no rows the last index would be -1, so only pickedChanged is sent then.
    if (!m_rows.isEmpty())
        Q_EMIT dataChanged(index(0), index(int(m_rows.size()) - 1), {Qt::CheckStateRole});
    Q_EMIT pickedChanged();
}

bool HunkLinesModel::isPickable(int row) const
{
    if (row < 0 || row >= m_rows.size())
        return false;
    const Row::Kind kind = m_rows.at(row).kind;
    return kind == Row::Kind::addition || kind == Row::Kind::deletion;
}

int HunkLinesModel::rowCount(const QModelIndex &parent) const
{
    // A list has no children, so any valid parent has zero rows.
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant HunkLinesModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size())
        return {};
    const Row &row = m_rows.at(index.row());
    switch (role) {
    case Qt::DisplayRole: {
        QByteArrayView text = row.bytes;
        if (text.endsWith('\r'))
            text.chop(1);
        return DiffRowsModel::expandTabs(QString::fromUtf8(text));
    }
    case Qt::CheckStateRole:
        // An invalid value, unlike Unchecked, tells the view that this row has no checkbox at all.
        if (!isPickable(index.row()))
            return {};
        return m_picked.contains(row.id) ? Qt::Checked : Qt::Unchecked;
    case KindRole: return int(row.kind);
    case SignRole:
        switch (row.kind) {
        case Row::Kind::addition: return QStringLiteral("+");
        case Row::Kind::deletion: return QStringLiteral("-");
        case Row::Kind::header: return QStringLiteral("@");
        case Row::Kind::context: return QStringLiteral(" ");
        }
        return {};
    default: return {};
    }
}

bool HunkLinesModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (role != Qt::CheckStateRole || !isPickable(index.row()))
        return false;
    const int id = m_rows.at(index.row()).id;
    const bool on = value.toInt() == Qt::Checked;
    // Asking for the state a row already has counts as success but sends no signals.
    if (m_picked.contains(id) == on)
        return true;
    if (on)
        m_picked.insert(id);
    else
        m_picked.remove(id);
    Q_EMIT dataChanged(index, index, {Qt::CheckStateRole});
    Q_EMIT pickedChanged();
    return true;
}

Qt::ItemFlags HunkLinesModel::flags(const QModelIndex &index) const
{
    Qt::ItemFlags flags = QAbstractListModel::flags(index);
    if (isPickable(index.row()))
        flags |= Qt::ItemIsUserCheckable;
    return flags;
}

} // namespace Pelk
