#pragma once

#include <QWidget>

class QMenu;
class QToolButton;

namespace Pelk {

// What the chips of a tab strip share: a close button that never takes the focus, Space and
// Return acting as a click for a chip reached with Tab, and the context menu built by the
// chip itself. A chip only reports intent; its strip decides what the intent does.
class TabChip : public QWidget
{
    Q_OBJECT
public:
    bool isActive() const { return m_active; }
    QToolButton *closeButton() const { return m_close; }
    // The chip's menu, as its context menu shows it; the caller owns it.
    virtual QMenu *makeMenu() = 0;

protected:
    TabChip(int closeSide, int closeIconSide, QWidget *parent);

    virtual void activate() = 0;
    virtual void requestClose() = 0;

    void keyPressEvent(QKeyEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;

    QToolButton *m_close;
    bool m_active = false;
};

} // namespace Pelk
