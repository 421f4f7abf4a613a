/*
 * Stacks header and pane pairs in a single scrolling column whose closing stretch takes the spare
 * height.
 */
#include "GroupedSettingsContainer.h"

#include "GroupHeader.h"

#include <QVBoxLayout>

namespace Pelk {

GroupedSettingsContainer::GroupedSettingsContainer(QWidget *parent)
    : QScrollArea(parent), m_column(new QWidget), m_layout(new QVBoxLayout(m_column))
{
    setFrameShape(QFrame::NoFrame);
    setWidgetResizable(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_layout->setContentsMargins(0, 0, 0, 16);
    m_layout->setSpacing(0);
    m_layout->addStretch();
    setWidget(m_column);
}

void GroupedSettingsContainer::addGroup(GroupHeader *header, QWidget *pane)
{
    // Before the closing stretch.
    const int at = m_layout->count() - 1;
    // With only the stretch present, at is 0, so the header lands at 0 and the pane at 1. The next
    // group starts at 2.
    m_layout->insertWidget(at, header);
    m_layout->insertWidget(at + 1, pane);
}

} // namespace Pelk
