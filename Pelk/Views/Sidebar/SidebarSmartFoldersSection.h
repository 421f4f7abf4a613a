#pragma once

#include "CollapsibleSection.h"

#include "Search/SmartFolder.h"

#include <QCoro/QCoroTask>
#include <QPointer>

namespace Pelk {

class AppState;
class SidebarList;
class SmartFolderStore;

// The saved searches, read from the store each time the section is shown and whenever the
// store's list changes; a row opens the folder its search looks in (the first of several, the
// home folder for "everywhere") in the active tab. Closed until the user opens it.
class SidebarSmartFoldersSection : public CollapsibleSection
{
    Q_OBJECT
public:
    SidebarSmartFoldersSection(AppState *app, SmartFolderStore &store, QWidget *parent = nullptr);

    SidebarList *list() const { return m_list; }
    static QUrl targetURL(const SmartFolder &folder);
    void openRow(int row);
    // Reads the store again (what showing the section does).
    QCoro::Task<> load();

protected:
    void showEvent(QShowEvent *event) override;

private:
    void rebuild();

    QPointer<AppState> m_app;
    SmartFolderStore &m_store;
    SidebarList *m_list;
    QList<SmartFolder> m_folders;
};

} // namespace Pelk
