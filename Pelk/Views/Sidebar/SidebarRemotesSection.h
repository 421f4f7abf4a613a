#pragma once

#include "CollapsibleSection.h"

#include <QCoro/QCoroTask>
#include <QPointer>

class QAbstractButton;
class QMenu;
class QToolButton;

namespace Pelk {

class AppState;
class ConnectionStore;
class RemoteGroup;
class SheetState;
class SidebarList;
struct AWSProfile;
struct SSHHost;

// The remote places: the AWS profiles and SSH hosts found in the user's own files (each group
// while its discovery preference is on) and the saved connections, each group folding on its
// own, then "Add Connection…". A row opens its place as a new remote tab of the active pane;
// a profile uses its one stable connection, so its secret is stored once. A single sign-on
// profile is listed but cannot be opened. An SSH host row can be dragged onto a pane, and its
// menu opens the host in a terminal or copies its details.
class SidebarRemotesSection : public CollapsibleSection
{
    Q_OBJECT
public:
    SidebarRemotesSection(AppState *app, SheetState &sheets, ConnectionStore &store, QWidget *parent = nullptr);

    SidebarList *awsList() const;
    SidebarList *sshList() const;
    SidebarList *savedList() const;
    QWidget *awsGroup() const;
    QWidget *sshGroup() const;
    QAbstractButton *addButton() const { return m_add; }
    QToolButton *refreshButton() const { return m_refresh; }

    void openAWS(const AWSProfile &profile);
    void openSSH(const SSHHost &host);
    static void openTerminalSSH(const SSHHost &host);
    QMenu *sshMenu(const SSHHost &host, QWidget *parent);

private:
    void rebuildAWS();
    void rebuildSSH();
    void rebuildSaved();
    void showCounts();
    void followPreferences();
    static QCoro::Task<> openProfile(QPointer<AppState> app, QPointer<ConnectionStore> store, AWSProfile profile);

    QPointer<AppState> m_app;
    SheetState &m_sheets;
    ConnectionStore &m_store;
    QToolButton *m_refresh;
    RemoteGroup *m_aws;
    RemoteGroup *m_ssh;
    RemoteGroup *m_saved;
    QAbstractButton *m_add;
};

} // namespace Pelk
