#pragma once

#include "Filesystem/FileEntry.h"

#include <QAbstractListModel>
#include <QList>

namespace Pelk {

// A plain list of entries, shown in the order given, answering the roles of FileListRoles.h
// that need nothing but the entry. The column browser's own columns and the lower browser of
// the list-with-columns view draw from it; the file list's rows come from FileListModel.
class FileEntryListModel : public QAbstractListModel
{
    Q_OBJECT
public:
    using QAbstractListModel::QAbstractListModel;

    void setEntries(const QList<FileEntry> &entries); // one reset
    const QList<FileEntry> &entries() const { return m_entries; }
    const FileEntry &entryAt(int row) const { return m_entries[row]; }
    int rowOf(const QUrl &url) const;

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

private:
    QList<FileEntry> m_entries;
};

} // namespace Pelk
