#pragma once

#include <QList>
#include <QObject>
#include <QPointer>

namespace Pelk {

class AppState;
class PaneState;
class TabState;

// Follows the window's active tab (the active pane's active tab) across pane and tab switches
// and tells what changed: another tab became the active one, the active tab moved, or its
// history changed (what back and forward can do).
class ActiveTabTracker : public QObject
{
    Q_OBJECT
public:
    explicit ActiveTabTracker(AppState *app, QObject *parent = nullptr);

    TabState *tab() const { return m_tab; }

Q_SIGNALS:
    void activeTabChanged();
    void locationChanged();
    void historyChanged();

private:
    void follow();

    AppState *m_app;
    QPointer<PaneState> m_pane;
    QPointer<TabState> m_tab;
    QList<QMetaObject::Connection> m_connections;
};

} // namespace Pelk
