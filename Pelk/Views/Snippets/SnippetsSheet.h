#pragma once

#include "Views/Sheets/ListSheet.h"

#include <QPointer>

class QPushButton;

namespace Pelk {

class SheetHost;
class SnippetEditor;
class SnippetsModel;
class SnippetsStore;
struct Snippet;

// The sheet where the user manages snippets: a filtered list, "Add Snippet", and per row "Edit"
// (also Return or a double click on the selected row) and a trash button (also Delete) that
// removes the snippet at once. Adding and editing open the snippet editor over the sheet; its
// Save goes straight to the store, which writes the file.
class SnippetsSheet : public ListSheet
{
    Q_OBJECT
public:
    explicit SnippetsSheet(SnippetsStore &store, QWidget *parent = nullptr);

    // Lets the window's sheet host present it for isSnippetsPresented.
    static void install(SheetHost &host);

    SnippetsModel *model() const { return m_model; }
    QPushButton *addButton() const { return m_add; }
    QPushButton *doneButton() const { return m_done; }
    // The editor while one is open.
    SnippetEditor *editor() const;

    void addSnippet();
    void editRow(int row);
    void deleteRow(int row) override;

    static QString emptyTitle();
    static QString emptyDescription();

protected:
    void activateRow(int row) override { editRow(row); }

private:
    QWidget *makeHeader(QLineEdit *&search);
    void openEditor(const Snippet &draft);

    SnippetsStore &m_store;
    SnippetsModel *m_model;
    QPushButton *m_add = nullptr;
    QPushButton *m_done = nullptr;
    QPointer<SnippetEditor> m_editor;
};

} // namespace Pelk
