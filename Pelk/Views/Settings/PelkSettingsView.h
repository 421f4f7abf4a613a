#pragma once

#include "SettingsContext.h"

#include <QHash>
#include <QString>
#include <QWidget>

class QTabWidget;

namespace Pelk {

class GroupedSettingsContainer;

// The settings window: four tabs (Basics, Files & Tools, Power, About), each one scrolling
// column of groups, a header naming each pane (SettingsGroups). It holds no state of its own:
// every pane writes each change at once to the shared stores, so closing it (Ctrl+W, the
// window's close button) discards nothing. At least 720 by 600 px, larger without limit.
// The application keeps one (ApplicationShell::showSettings); Ctrl+Q closes it with the main
// windows.
class PelkSettingsView : public QWidget
{
    Q_OBJECT
public:
    static constexpr int minimumWidth = 720;
    static constexpr int minimumHeight = 600;

    explicit PelkSettingsView(const SettingsContext &context, QWidget *parent = nullptr);

    QTabWidget *tabs() const { return m_tabs; }
    // The pane under the group header of this title, if the window has that group.
    QWidget *pane(const QString &groupTitle) const { return m_panes.value(groupTitle); }
    // Shows the tab that holds the group and scrolls its header into view.
    void showGroup(const QString &groupTitle);

private:
    QTabWidget *m_tabs;
    QHash<QString, QWidget *> m_panes;
};

} // namespace Pelk
