#pragma once

#include "TerminalTabChip.h"

#include <QList>
#include <QPointer>
#include <QScrollArea>
#include <QUuid>

#include <functional>

class QHBoxLayout;
class QToolButton;
class QPropertyAnimation;

namespace Pelk {

class SheetState;

// The terminal's tab strip: a row of chips, one per session of the sheet state in its order,
// then the new-tab button. It scrolls sideways without scroll bars, and centres the active
// chip whenever another tab becomes active (at once when motion is reduced).
class TerminalTabStrip : public QScrollArea
{
    Q_OBJECT
public:
    static constexpr int stripHeight = 24;

    // chipActions gives the actions of the chip of one session.
    TerminalTabStrip(SheetState &sheets, std::function<TerminalTabChip::Actions(TerminalSession *)> chipActions,
                     std::function<void()> onNewTab, QWidget *parent = nullptr);

    QList<TerminalTabChip *> chips() const;
    TerminalTabChip *chipFor(const QUuid &id) const;
    QToolButton *newTabButton() const { return m_newTab; }
    // Shows the rename field on the chip with that id (none: no chip renames).
    void setRenaming(const QUuid &id, const QString &text);

private:
    void rebuild();
    void followActive();
    void centre(TerminalTabChip *chip);

    SheetState &m_sheets;
    std::function<TerminalTabChip::Actions(TerminalSession *)> m_chipActions;
    QWidget *m_row;
    QHBoxLayout *m_layout;
    QToolButton *m_newTab;
    QList<QPointer<TerminalTabChip>> m_chips;
    QUuid m_renamingID;
    QString m_renameText;
    QPropertyAnimation *m_scroll;
};

} // namespace Pelk
