#pragma once

#include "Views/DesignSystem/PelkSymbol.h"

#include <QDialog>
#include <QUuid>

class QAbstractItemModel;
class QAbstractItemDelegate;
class QLineEdit;
class QListView;
class QStackedWidget;

namespace Pelk {

class EmptyStateView;

// The shape the list sheets (clipboard history, snippets) share: a header, a divider and one
// content area showing the list or, without rows, the empty state. The selected row is known by
// its id (idRole), so it stays selected while the model is rebuilt. Keys: in the filter field
// Up and Down move the selection; Return there or on the list activates the selected row, and
// Delete on the list removes it where the sheet allows that.
class ListSheet : public QDialog
{
    Q_OBJECT
public:
    QLineEdit *searchField() const { return m_search; }
    QListView *list() const { return m_list; }
    EmptyStateView *emptyState() const { return m_empty; }
    bool isShowingEmptyState() const;

protected:
    ListSheet(PelkSymbol::Name emptySymbol, const QString &accessibleName, QWidget *parent);

    // The filter field, made by the header (ListSheetParts::filterField), then the header, the
    // model and its row delegate; called once from the sheet's constructor.
    void setUp(QWidget *header, QLineEdit *search, QAbstractItemModel *model, QAbstractItemDelegate *delegate, int idRole);
    // The model was rebuilt: the sheet brings its own controls up to date.
    virtual void refresh() {}
    virtual void activateRow(int row) = 0;
    virtual void deleteRow(int) {}

    int selectedRow() const;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void follow();
    void moveSelection(int step);

    QListView *m_list;
    QStackedWidget *m_content;
    EmptyStateView *m_empty;
    QLineEdit *m_search = nullptr;
    int m_idRole = 0;
    QUuid m_selected;
};

} // namespace Pelk
