#pragma once

#include "Models/AppState/TabState.h"
#include "Models/Panes/DragPayloads.h"
#include "Views/Tabs/TabChip.h"

#include <QPointer>
#include <QUuid>

#include <functional>

namespace Pelk {

class TabState;

// One tab of a pane's tab bar: a rounded chip with an icon (a pin for a pinned tab, else a
// folder), the tab's title and, unless the tab is pinned, a close button. The active chip has
// the accent tint, a semibold title and an accent line along its bottom; a hovered inactive
// chip a faint tint. A click activates the tab, a drag moves it (the bar runs the drag with
// payload()), and the context menu offers the tab commands. The chip only reports intent
// through its actions; the tab bar decides what they do.
class DraggableTabChip : public TabChip
{
    Q_OBJECT
public:
    struct Actions
    {
        std::function<void()> onActivate;
        std::function<void()> onClose;
        std::function<void()> onCloseOthers;
        std::function<void()> onCloseToRight;
        std::function<void()> onDuplicate;
        std::function<void()> onTogglePin;
    };

    static constexpr int maxTitleWidth = 220;

    DraggableTabChip(TabState *tab, const QUuid &paneID, Actions actions, QWidget *parent = nullptr);

    TabState *tab() const { return m_tab; }
    const QUuid &paneID() const { return m_paneID; }
    void setActive(bool active);
    // closeButton() is hidden on a pinned tab.
    // The payload of a drag starting now: the tab, its pane and its location now.
    TabPayload payload() const;
    QMenu *makeMenu() override;

    QString accessibleLabel() const; // "Tab: <title>", plus ", active"
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

Q_SIGNALS:
    // The pointer moved far enough with the button down: the bar starts the tab's drag.
    void dragRequested();

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void activate() override;
    void requestClose() override;

private:
    void followTab();
    QFont titleFont() const;
    QString title() const;
    QString shownTitle() const;

    QPointer<TabState> m_tab;
    QUuid m_paneID;
    Actions m_actions;
    bool m_hovered = false;
    bool m_pressed = false;
    QPoint m_pressPosition;
};

} // namespace Pelk
