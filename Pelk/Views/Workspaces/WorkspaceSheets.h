#pragma once

#include "Models/Workspaces/WorkspaceSnapshot.h"

#include <QDateTime>
#include <QDialog>
#include <QPointer>

#include <functional>

class QLineEdit;
class QPushButton;
class QStackedLayout;
class QVBoxLayout;

namespace Pelk {

class AppState;
class SheetHost;
class WorkspaceStore;

// Names and saves the window's pane layout. "Save" (and Return) is enabled once the name
// holds more than spaces and tabs; Escape closes without saving.
class SaveWorkspaceSheet : public QDialog
{
    Q_OBJECT
public:
    SaveWorkspaceSheet(AppState &app, WorkspaceStore &store, QWidget *parent = nullptr);

    QLineEdit *nameField() const { return m_name; }
    QPushButton *saveButton() const { return m_save; }
    void commit();

private:
    QPointer<AppState> m_app;
    WorkspaceStore &m_store;
    QLineEdit *m_name;
    QPushButton *m_save;
};

// Lists the saved workspaces, newest first, to restore (which closes the sheet) or delete
// (which keeps it open).
class LoadWorkspaceSheet : public QDialog
{
    Q_OBJECT
public:
    using Clock = std::function<QDateTime()>;
    LoadWorkspaceSheet(AppState &app, WorkspaceStore &store, QWidget *parent = nullptr, Clock clock = {});

    // The rows shown, in order: each row's name and summary texts, for tests.
    QStringList rowNames() const;
    QStringList rowSummaries() const;
    bool isShowingEmptyState() const;
    void restoreRow(int row);
    void deleteRow(int row);

private:
    void rebuild();
    QWidget *makeRow(const WorkspaceSnapshot &snapshot, int row);

    QPointer<AppState> m_app;
    WorkspaceStore &m_store;
    Clock m_clock;
    QStackedLayout *m_content;
    QWidget *m_rowsHost;
    QVBoxLayout *m_rows;
    QList<WorkspaceSnapshot> m_shown;
    QStringList m_summaries;
};

namespace WorkspaceSheets {
// Registers both sheets with the window's sheet host, over the window's model and the store
// (the shared one, made when a sheet is first built, unless another is given).
void install(SheetHost &host, AppState &app, std::function<WorkspaceStore &()> store = {});
} // namespace WorkspaceSheets

} // namespace Pelk
