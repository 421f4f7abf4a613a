#pragma once

#include "Models/Sidebar/SidebarSections.h"

#include <QList>
#include <QListWidget>
#include <QWidget>

namespace Pelk {

class PreferencesStore;

// The list of the sidebar's sections in their order. Dragging a row, or Alt+Up and Alt+Down on
// the current row, asks for a move; the pane carries it out, so the list shows only what the
// preference holds.
class SectionOrderList : public QListWidget
{
    Q_OBJECT
public:
    explicit SectionOrderList(QWidget *parent = nullptr);

Q_SIGNALS:
    void moveRequested(const QList<int> &rows, int destination);

protected:
    void dropEvent(QDropEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
};

// The Sidebar pane: a switch per sidebar section, one for the counts beside the section
// titles, and the order of the five sections. It only stores the values
// (sidebarShowFavorites ... sidebarShowRemotes, sidebarShowCounts, sidebarSectionOrder); the
// sidebar follows them. A switched-off section keeps its place in the order.
class SidebarSettingsView : public QWidget
{
    Q_OBJECT
public:
    explicit SidebarSettingsView(PreferencesStore &prefs, QWidget *parent = nullptr);

    SectionOrderList *orderList() const { return m_list; }
    // Rebuilds the list from the preference (each time the pane is shown); writes nothing.
    void hydrateOrder();
    // Moves the rows and writes the whole order.
    void move(const QList<int> &rows, int destination);

protected:
    void showEvent(QShowEvent *event) override;

private:
    void showOrder();

    PreferencesStore &m_prefs;
    QList<SidebarSection> m_ordered;
    SectionOrderList *m_list;
};

} // namespace Pelk
