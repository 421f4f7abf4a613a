#pragma once

#include <QDialog>
#include <QUuid>

class QLineEdit;
class QListView;
class QPushButton;
class QStackedWidget;

namespace Pelk {

class ClipboardHistory;
class ClipboardHistoryModel;
class EmptyStateView;
class SheetHost;

// The sheet that lists the clipboard history, narrows it as the user types, copies an entry
// back to the clipboard and clears the history. Copy is one action: the row's "Copy" button,
// a double click on the row, or Return on the selected row (also from the search field, where
// Up and Down move the selection). Copying closes the sheet. Each sheet starts with an empty
// search and no selection, and follows the history while it is open.
class ClipboardHistorySheet : public QDialog
{
    Q_OBJECT
public:
    explicit ClipboardHistorySheet(ClipboardHistory &history, QWidget *parent = nullptr);

    // Lets the window's sheet host present it for isClipboardHistoryPresented.
    static void install(SheetHost &host);

    ClipboardHistoryModel *model() const { return m_model; }
    QLineEdit *searchField() const { return m_search; }
    QListView *list() const { return m_list; }
    QPushButton *clearButton() const { return m_clear; }
    QPushButton *doneButton() const { return m_done; }
    EmptyStateView *emptyState() const { return m_empty; }
    bool isShowingEmptyState() const;
    QUuid selectedID() const { return m_selected; }

    // Copies the row's entry back to the clipboard and closes the sheet.
    void copyRow(int row);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QWidget *makeHeader();
    void refresh();

    ClipboardHistory &m_history;
    ClipboardHistoryModel *m_model;
    QListView *m_list;
    QStackedWidget *m_content;
    EmptyStateView *m_empty;
    QLineEdit *m_search = nullptr;
    QPushButton *m_clear = nullptr;
    QPushButton *m_done = nullptr;
    QUuid m_selected;
};

} // namespace Pelk
