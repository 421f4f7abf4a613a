/*
 * Turns the close button, the activation keys and a context menu request into calls of the virtual
 * methods a concrete chip implements.
 */
#include "TabChip.h"

#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QToolButton>

namespace Pelk {

TabChip::TabChip(int closeSide, int closeIconSide, QWidget *parent)
    : QWidget(parent)
    , m_close(new QToolButton(this))
{
    // Reachable by Tab; a click does not take the focus from what the user works in.
    setFocusPolicy(Qt::TabFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    m_close->setAutoRaise(true);
    m_close->setFocusPolicy(Qt::NoFocus);
    m_close->setFixedSize(closeSide, closeSide);
    m_close->setIconSize(QSize(closeIconSide, closeIconSide));
    m_close->setToolTip(QStringLiteral("Close tab"));
    m_close->setAccessibleName(QStringLiteral("Close tab"));
    // Called through a lambda at click time, so the concrete chip's override runs, never during
    // construction.
    connect(m_close, &QToolButton::clicked, this, [this] { requestClose(); });
}

void TabChip::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Space || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        activate();
        return;
    }
    QWidget::keyPressEvent(event);
}

void TabChip::contextMenuEvent(QContextMenuEvent *event)
{
    QMenu *menu = makeMenu();
    // popup() returns while the menu is still open, so the menu deletes itself once it closes.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
}

} // namespace Pelk
