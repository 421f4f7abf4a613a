#pragma once

#include "Views/Sheets/ListSheet.h"

class QPushButton;

namespace Pelk {

class ClipboardHistory;
class ClipboardHistoryModel;
class SheetHost;

// The sheet that lists the clipboard history, narrows it as the user types, copies an entry
// back to the clipboard and clears the history. Copy is one action: the row's "Copy" button,
// a double click on the row, or Return on the selected row (also from the search field, where
// Up and Down move the selection). Copying closes the sheet. Each sheet starts with an empty
// search and no selection; a search selects its first match when nothing it shows is
// selected. It follows the history while it is open.
class ClipboardHistorySheet : public ListSheet
{
    Q_OBJECT
public:
    explicit ClipboardHistorySheet(ClipboardHistory &history, QWidget *parent = nullptr);

    // Lets the window's sheet host present it for isClipboardHistoryPresented.
    static void install(SheetHost &host);

    ClipboardHistoryModel *model() const { return m_model; }
    QPushButton *clearButton() const { return m_clear; }
    QPushButton *doneButton() const { return m_done; }

    // Copies the row's entry back to the clipboard and closes the sheet.
    void copyRow(int row);

protected:
    void refresh() override;
    void activateRow(int row) override { copyRow(row); }

private:
    QWidget *makeHeader(QLineEdit *&search);

    ClipboardHistory &m_history;
    ClipboardHistoryModel *m_model;
    QPushButton *m_clear = nullptr;
    QPushButton *m_done = nullptr;
};

} // namespace Pelk
