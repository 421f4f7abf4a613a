/*
 * Keeps the selection and handles the keys of a dialog whose rows come from a model that is reset
 * now and then. A subclass calls setUp once; from then on each modelReset runs follow, which picks
 * the list or the empty page and looks up the selected row again by its QUuid. Key presses on the
 * list and the filter field pass through eventFilter, which moves the selection or calls the
 * subclass's activateRow and deleteRow.
 */
#include "ListSheet.h"

#include "ListSheetParts.h"

#include "Views/DesignSystem/PelkSurface.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QListView>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace Pelk {

ListSheet::ListSheet(PelkSymbol::Name emptySymbol, const QString &accessibleName, QWidget *parent)
    : QDialog(parent), m_list(new QListView(this)), m_content(new QStackedWidget(this)), m_empty(new EmptyStateView(emptySymbol, this))
{
    setAccessibleName(accessibleName);
    setMinimumSize(640, 420);
    resize(760, 540);
}

void ListSheet::setUp(QWidget *header, QLineEdit *search, QAbstractItemModel *model, QAbstractItemDelegate *delegate, int idRole)
{
    m_search = search;
    m_idRole = idRole;
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(header);
    column->addWidget(PelkSurface::makeDivider(Qt::Horizontal, this));
    m_list->setModel(model);
    m_list->setItemDelegate(delegate);
    m_list->setMouseTracking(true);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setResizeMode(QListView::Adjust);
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->installEventFilter(this);
    m_search->installEventFilter(this);
    connect(m_list, &QListView::doubleClicked, this, [this](const QModelIndex &index) { activateRow(index.row()); });
    // Must follow setModel, which gives the view a new selection model; a connection to the
    // earlier one would hear nothing of these rows.
    connect(m_list->selectionModel(), &QItemSelectionModel::currentChanged, this, [this](const QModelIndex &current) {
        // An invalid index leaves m_selected as it is, so the id survives a time without a current
        // row and follow can still look for it.
        if (current.isValid())
            m_selected = current.data(m_idRole).toUuid();
    });
    m_content->addWidget(m_list);
    m_content->addWidget(m_empty);
    column->addWidget(m_content, 1);
    connect(model, &QAbstractItemModel::modelReset, this, &ListSheet::follow);
    // The model may hold rows already, for which no reset will be signalled. This also calls
    // refresh, so a subclass must have made the controls its refresh uses before it calls setUp.
    follow();
    m_search->setFocus();
}

bool ListSheet::isShowingEmptyState() const
{
    return m_content->currentWidget() == m_empty;
}

void ListSheet::follow()
{
    QAbstractItemModel *model = m_list->model();
    m_content->setCurrentWidget(model->rowCount() > 0 ? static_cast<QWidget *>(m_list) : m_empty);
    // If the id is not found, nothing is selected but m_selected is kept: a row that a filter
    // hides is selected again when a later reset brings it back.
    for (int row = 0; !m_selected.isNull() && row < model->rowCount(); ++row) {
        const QModelIndex index = model->index(row, 0);
        if (index.data(m_idRole).toUuid() == m_selected) {
            m_list->setCurrentIndex(index);
            break;
        }
    }
    refresh();
}

int ListSheet::selectedRow() const
{
    const QModelIndex current = m_list->currentIndex();
    // A current index need not be selected, so both are tested; -1 stands for no selection.
    return current.isValid() && m_list->selectionModel()->isSelected(current) ? current.row() : -1;
}

// Without a selection Down selects the first row and Up the last.
void ListSheet::moveSelection(int step)
{
    const int count = m_list->model()->rowCount();
    if (count == 0)
        return;
    const int row = selectedRow();
    // The selection stops at the ends and does not wrap: on row 4 of 5, a step of 1 gives 5, which
    // is clamped back to 4.
    const int next = row < 0 ? (step > 0 ? 0 : count - 1) : std::clamp(row + step, 0, count - 1);
    const QModelIndex index = m_list->model()->index(next, 0);
    m_list->setCurrentIndex(index);
    m_list->scrollTo(index);
}

bool ListSheet::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::KeyPress || (watched != m_list && watched != m_search))
        return QDialog::eventFilter(watched, event);
    const auto *key = static_cast<QKeyEvent *>(event);
    // Keys of the number pad carry KeypadModifier, which is masked out so that its Enter counts;
    // other modifiers leave the key to its normal handling.
    if ((key->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier)
        return QDialog::eventFilter(watched, event);
    switch (key->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (selectedRow() >= 0)
            activateRow(selectedRow());
        // Consumed even without a selection; otherwise Return would go on to the dialog, which may
        // press its default button.
        return true;
    case Qt::Key_Delete:
        // In the filter field Delete has to go on editing the text.
        if (watched != m_list)
            break;
        if (selectedRow() >= 0)
            deleteRow(selectedRow());
        return true;
    case Qt::Key_Up:
    case Qt::Key_Down:
        // The list moves by itself on these keys; only the filter field needs help.
        if (watched != m_search)
            break;
        moveSelection(key->key() == Qt::Key_Down ? 1 : -1);
        return true;
    default: break;
    }
    return QDialog::eventFilter(watched, event);
}

} // namespace Pelk
