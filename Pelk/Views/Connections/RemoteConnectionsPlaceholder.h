#pragma once

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QWidget>

class QListWidget;
class QListWidgetItem;

namespace Pelk {

class AppState;
class ConnectionStore;
class SheetState;

// Stands in the sidebar's place until the sidebar exists: its remote connections, so that
// they can be reached in the window. One list of the saved connections, the discovered AWS
// profiles and the discovered SSH hosts (Return or a double click opens one in a tab of the
// active pane), and "Add Connection…", which asks the window for the add-connection sheet.
class RemoteConnectionsPlaceholder : public QWidget
{
    Q_OBJECT
public:
    RemoteConnectionsPlaceholder(AppState *app, SheetState &sheets, ConnectionStore &store, QWidget *parent = nullptr);

    QListWidget *list() const { return m_list; }

private:
    void rebuild();
    void open(QListWidgetItem *item);
    static QCoro::Task<> openProfile(QPointer<AppState> app, QPointer<ConnectionStore> store, int index);

    QPointer<AppState> m_app;
    QPointer<ConnectionStore> m_store;
    QListWidget *m_list;
};

} // namespace Pelk
