/*
 * Serves a replaceable list of entries to Qt views as a flat model, handing out the text,
 * accessibility label or whole entry for a row.
 */
#include "FileEntryListModel.h"

#include "FileListModel.h"
#include "FileListRoles.h"

namespace Pelk {

void FileEntryListModel::setEntries(const QList<FileEntry> &entries)
{
    // The swap sits inside the reset, so views drop their old indexes, and with them selection and
    // current row.
    beginResetModel();
    m_entries = entries;
    endResetModel();
}

int FileEntryListModel::rowOf(const QUrl &url) const
{
    // Linear search; the first match wins, and -1 means the URL is not listed.
    for (int row = 0; row < m_entries.size(); ++row) {
        if (m_entries[row].url() == url)
            return row;
    }
    return -1;
}

int FileEntryListModel::rowCount(const QModelIndex &parent) const
{
    // A valid parent is a row, and rows in a flat list have no children.
    return parent.isValid() ? 0 : int(m_entries.size());
}

QVariant FileEntryListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_entries.size())
        return {};
    const FileEntry &entry = m_entries[index.row()];
    switch (role) {
    case Qt::DisplayRole:
        return entry.name();
    case Qt::AccessibleTextRole:
        return FileListModel::accessibilityLabel(entry);
    case FileListRole::Entry:
        return QVariant::fromValue(entry);
    default:
        return {};
    }
}

Qt::ItemFlags FileEntryListModel::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    return Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemNeverHasChildren | Qt::ItemIsDragEnabled;
}

} // namespace Pelk
