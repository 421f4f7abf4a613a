#pragma once

#include <QDialog>
#include <QPointer>
#include <QUuid>

class QLineEdit;
class QListView;
class QPushButton;
class QStackedWidget;

namespace Pelk {

class EmptyStateView;
class SheetHost;
class SnippetEditor;
class SnippetsModel;
class SnippetsStore;
struct Snippet;

// The sheet where the user manages snippets: a filtered list, "Add Snippet", and per row "Edit"
// (also Return or a double click on the selected row) and a trash button (also Delete) that
// removes the snippet at once. Adding and editing open the snippet editor over the sheet; its
// Save goes straight to the store, which writes the file.
class SnippetsSheet : public QDialog
{
    Q_OBJECT
public:
    explicit SnippetsSheet(SnippetsStore &store, QWidget *parent = nullptr);

    // Lets the window's sheet host present it for isSnippetsPresented.
    static void install(SheetHost &host);

    SnippetsModel *model() const { return m_model; }
    QLineEdit *searchField() const { return m_search; }
    QListView *list() const { return m_list; }
    QPushButton *addButton() const { return m_add; }
    QPushButton *doneButton() const { return m_done; }
    EmptyStateView *emptyState() const { return m_empty; }
    bool isShowingEmptyState() const;
    // The editor while one is open.
    SnippetEditor *editor() const;

    void addSnippet();
    void editRow(int row);
    void deleteRow(int row);

    static QString emptyTitle();
    static QString emptyDescription();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QWidget *makeHeader();
    void refresh();
    void openEditor(const Snippet &draft);
    int selectedRow() const;

    SnippetsStore &m_store;
    SnippetsModel *m_model;
    QListView *m_list;
    QStackedWidget *m_content;
    EmptyStateView *m_empty;
    QLineEdit *m_search = nullptr;
    QPushButton *m_add = nullptr;
    QPushButton *m_done = nullptr;
    QPointer<SnippetEditor> m_editor;
    QUuid m_selected;
};

} // namespace Pelk
