/*
 * Keeps a scrolling row of chips in step with the terminal tabs in SheetState. A change of the tab
 * list makes all chips anew, then puts back the rename in progress and the active mark, which new
 * chips do not have. A change of the active tab alone keeps the chips, restyles them and scrolls
 * the active one to the middle. That scroll waits for the event loop, so by then the chips may be
 * others, and they are found by session id.
 */
#include "TerminalTabStrip.h"

#include "TerminalStyle.h"

#include "Models/Terminal/TerminalSession.h"
#include "Platform/ChordText.h"
#include "Views/DesignSystem/MotionAwareTransition.h"
#include "Views/DesignSystem/PelkAnimation.h"
#include "Views/DesignSystem/PelkSymbol.h"
#include "Models/AppState/SheetState.h"

#include <QHBoxLayout>
#include <QScrollBar>
#include <QTimer>
#include <QToolButton>
#include <QPropertyAnimation>

namespace Pelk {

TerminalTabStrip::TerminalTabStrip(SheetState &sheets,
                                   std::function<TerminalTabChip::Actions(TerminalSession *)> chipActions,
                                   std::function<void()> onNewTab, QWidget *parent)
    : QScrollArea(parent), m_sheets(sheets), m_chipActions(std::move(chipActions)), m_row(new QWidget),
      m_layout(new QHBoxLayout(m_row)), m_newTab(new QToolButton(m_row)),
      m_scroll(new QPropertyAnimation(horizontalScrollBar(), "value", this))
{
    setObjectName(QStringLiteral("terminalTabStrip"));
    setFixedHeight(stripHeight);
    setFrameShape(QFrame::NoFrame);
    // Hidden, the horizontal bar still holds the scroll position, which centre reads and m_scroll
    // animates.
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setWidgetResizable(true);
    setFocusPolicy(Qt::NoFocus);
    TerminalStyle::setBackground(this, TerminalStyle::grey(0.05));
    TerminalStyle::setBackground(viewport(), TerminalStyle::grey(0.05));
    m_row->setAutoFillBackground(false);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);
    m_newTab->setObjectName(QStringLiteral("terminalNewTab"));
    m_newTab->setAutoRaise(true);
    m_newTab->setFixedHeight(stripHeight);
    // The symbol's 11 and 10 on either side.
    m_newTab->setFixedWidth(11 + 20);
    m_newTab->setIconSize(QSize(11, 11));
    m_newTab->setIcon(PelkSymbol::icon(PelkSymbol::Name::plus, TerminalStyle::grey(0.6), 11, 1.8));
    m_newTab->setFocusPolicy(Qt::TabFocus);
    const QString key = ChordText::chord(1 | 2, QStringLiteral("T")); // Ctrl+Shift, as the shell keeps Ctrl+T
    m_newTab->setToolTip(QStringLiteral("New tab (") + key + u')');
    m_newTab->setAccessibleName(QStringLiteral("New tab"));
    connect(m_newTab, &QToolButton::clicked, this, [onNewTab = std::move(onNewTab)] {
        if (onNewTab)
            onNewTab();
    });
    // The button and the stretch go in once and stay; rebuild inserts chips before them. With
    // three chips these are items 0 to 2, the button is 3 and the stretch 4, which takes the spare
    // width and keeps the rest at the left.
    m_layout->addWidget(m_newTab);
    m_layout->addStretch(1);
    // Hands m_row, made without a parent, to the scroll area, which needs the row's layout to be
    // in place by now.
    setWidget(m_row);

    m_scroll->setDuration(PelkAnimation::micro.durationMs);
    m_scroll->setEasingCurve(PelkAnimation::micro.easing);
    connect(&m_sheets, &SheetState::terminalTabsChanged, this, &TerminalTabStrip::rebuild);
    connect(&m_sheets, &SheetState::activeTerminalIDChanged, this, &TerminalTabStrip::followActive);
    // The signals tell only of later changes; tabs that are already open get their chips here.
    rebuild();
}

QList<TerminalTabChip *> TerminalTabStrip::chips() const
{
    QList<TerminalTabChip *> shown;
    for (const QPointer<TerminalTabChip> &chip : m_chips) {
        if (chip)
            shown.append(chip);
    }
    return shown;
}

TerminalTabChip *TerminalTabStrip::chipFor(const QUuid &id) const
{
    for (TerminalTabChip *chip : chips()) {
        // A chip can outlive its session, so the pointer is checked before the id is read.
        if (chip->session() && chip->session()->id() == id)
            return chip;
    }
    return nullptr;
}

// Chips are made anew for the new list; the old ones go from the event loop, since the change
// may come from one of their own buttons or menus.
void TerminalTabStrip::rebuild()
{
    for (const QPointer<TerminalTabChip> &chip : std::as_const(m_chips)) {
        if (chip) {
            // Deletion waits for the event loop, so the old chip is hidden and taken out of the
            // layout now; otherwise it would stand beside the new ones until then.
            chip->hide();
            m_layout->removeWidget(chip);
            chip->deleteLater();
        }
    }
    m_chips.clear();
    int at = 0;
    for (const QSharedPointer<TerminalSession> &session : m_sheets.terminalTabs()) {
        auto *chip = new TerminalTabChip(session.data(), m_chipActions(session.data()), m_row);
        m_layout->insertWidget(at++, chip);
        m_chips.append(chip);
    }
    // New chips start out showing their names. If the renamed tab is gone, no id matches and no
    // field opens.
    setRenaming(m_renamingID, m_renameText);
    followActive();
}

void TerminalTabStrip::setRenaming(const QUuid &id, const QString &text)
{
    // Kept for rebuild, which applies them to the chips it makes.
    m_renamingID = id;
    m_renameText = text;
    for (TerminalTabChip *chip : chips()) {
        // A null id matches no chip, so passing one ends the rename everywhere.
        const bool renaming = !id.isNull() && chip->session() && chip->session()->id() == id;
        chip->setRenaming(renaming, text);
    }
}

void TerminalTabStrip::followActive()
{
    const QUuid active = m_sheets.activeTerminalID();
    for (TerminalTabChip *chip : chips())
        chip->setActive(chip->session() && chip->session()->id() == active);
    if (active.isNull())
        return;
    // Once the row has laid the chips out.
    QTimer::singleShot(0, this, [this, active] {
        // Looked up again by id: a rebuild since then may have replaced the chip, or the tab may
        // have closed, and then nothing scrolls.
        if (TerminalTabChip *chip = chipFor(active))
            centre(chip);
    });
}

void TerminalTabStrip::centre(TerminalTabChip *chip)
{
    // Brings the row to the size its chips now ask for, before the chip's place and the bar's
    // range are read.
    m_row->adjustSize();
    QScrollBar *bar = horizontalScrollBar();
    // The chip's place is in the row's coordinates, as is the bar's value. In a viewport 400 wide
    // with a range of 0 to 350, a chip centred at 500 gives 300; one centred at 60 gives -140,
    // held to 0, so the first chips stay at the left edge.
    const int target = std::clamp(chip->geometry().center().x() - viewport()->width() / 2, bar->minimum(), bar->maximum());
    MotionAwareTransition::scrollTo(bar, m_scroll, target);
}

} // namespace Pelk
