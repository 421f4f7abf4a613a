/*
 * Ties a checkable button to the terminal's visibility in the sheet state, in both directions.
 */
#include "TerminalToggleBar.h"

#include "Models/AppState/SheetState.h"

#include <QHBoxLayout>
#include <QToolButton>

namespace Pelk {

TerminalToggleBar::TerminalToggleBar(SheetState &sheets, QWidget *parent) : QWidget(parent), m_button(new QToolButton(this))
{
    setFixedHeight(24);
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(6, 0, 6, 0);
    m_button->setObjectName(QStringLiteral("terminalToggleButton"));
    m_button->setText(QStringLiteral("Terminal"));
    m_button->setCheckable(true);
    m_button->setAutoRaise(true);
    // Set before the connections below, so showing the initial state does not write back to
    // sheets.
    m_button->setChecked(sheets.terminalVisible());
    connect(m_button, &QToolButton::toggled, &sheets, [&sheets](bool on) { sheets.setTerminalVisible(on); });
    // QToolButton emits toggled only when its checked state really changes, so this update does
    // not bounce between the two for ever.
    connect(&sheets, &SheetState::terminalVisibleChanged, m_button, [this, &sheets] { m_button->setChecked(sheets.terminalVisible()); });
    layout->addWidget(m_button);
    layout->addStretch();
}

} // namespace Pelk
