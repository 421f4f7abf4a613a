#pragma once

#include "Launcher/LauncherResult.h"

#include <QAbstractListModel>

namespace Pelk {

// The launcher's rows and which of them is selected. Texts are plain: the delegate draws them
// as they stand, never as markup.
class LauncherListModel : public QAbstractListModel
{
    Q_OBJECT
public:
    enum Role {
        SubtitleRole = Qt::UserRole + 1, // invalid when the row has none
        IconRole,                         // symbol name
        BadgeRole,                        // the row's badge, else the category's label
        QuickSelectRole,                  // "Ctrl+1" … "Ctrl+9" for the first nine rows, else empty
        SelectedRole,
    };

    explicit LauncherListModel(QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;

    const QList<LauncherResult> &rows() const { return m_rows; }
    void setRows(QList<LauncherResult> rows);
    int selected() const { return m_selected; }
    void setSelected(int row);

    // The label of quick select for a row: "Ctrl+1" to "Ctrl+9", empty from the tenth row on.
    static QString quickSelectLabel(int row);

private:
    QList<LauncherResult> m_rows;
    int m_selected = 0;
};

} // namespace Pelk
