#pragma once

#include "PaletteCommand.h"

#include <QAbstractListModel>
#include <QList>

namespace Pelk {

// The command palette's rows as shown (already filtered), with the highlighted row and, for
// each row, whether a category header comes before it.
class PaletteListModel : public QAbstractListModel
{
    Q_OBJECT
public:
    enum Role {
        SubtitleRole = Qt::UserRole + 1, // text; absent without a subtitle
        IconRole,                        // the system symbol name
        CategoryRole,
        HeaderRole,      // bool: a header with the category comes before the row
        HighlightedRole, // bool
    };

    explicit PaletteListModel(QObject *parent = nullptr);

    void setRows(QList<PaletteCommand> rows);
    const QList<PaletteCommand> &rows() const { return m_rows; }
    // The highlighted row; an index outside the rows highlights none.
    void setHighlight(int row);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;

private:
    QList<PaletteCommand> m_rows;
    int m_highlight = 0;
};

} // namespace Pelk
