#pragma once

#include "Git/UnifiedDiff.h"

#include <QAbstractListModel>
#include <QSet>

namespace Pelk {

// The rows of the line picker: one per line of a hunk's body, its id being the line's index
// there (the "@@" line is 0). Added and deleted lines can be picked (checked); the picked ids
// start as every change line of the hunk.
class HunkLinesModel : public QAbstractListModel
{
    Q_OBJECT
public:
    struct Row
    {
        enum class Kind { context, addition, deletion, header };
        int id = 0;
        Kind kind = Kind::context;
        QByteArrayView bytes; // the row's text: the line without its marker, or all of it
    };

    enum Role { KindRole = Qt::UserRole + 1, SignRole };

    explicit HunkLinesModel(const DiffHunk &hunk, QObject *parent = nullptr);

    const DiffHunk &hunk() const { return m_hunk; }
    const QList<Row> &rows() const { return m_rows; }
    const QSet<int> &picked() const { return m_picked; }
    void setPicked(const QSet<int> &ids);
    bool isPickable(int row) const;

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

Q_SIGNALS:
    void pickedChanged();

private:
    DiffHunk m_hunk; // the picker's own copy: its bytes back every row
    QList<Row> m_rows;
    QSet<int> m_picked;
};

} // namespace Pelk
