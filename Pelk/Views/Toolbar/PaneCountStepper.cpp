/*
 * Lays out a minus button, a count and a plus button in one row. Clicks go out as removeClicked
 * and addClicked and leave the number as it is; it changes only when the owner calls setCount.
 */
#include "PaneCountStepper.h"

#include "ToolbarButton.h"

#include "Views/DesignSystem/PelkFont.h"

#include <QHBoxLayout>
#include <QLabel>

namespace Pelk {

PaneCountStepper::PaneCountStepper(QWidget *parent)
    : QWidget(parent)
    , m_minus(new ToolbarButton(PelkSymbol::Name::minus, this))
    , m_count(new QLabel(this))
    , m_plus(new ToolbarButton(PelkSymbol::Name::plus, this))
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(4);
    row->addWidget(m_minus, 0, Qt::AlignVCenter);
    row->addWidget(m_count, 0, Qt::AlignVCenter);
    row->addWidget(m_plus, 0, Qt::AlignVCenter);
    m_count->setFont(PelkFont::mono(font(), 13));
    // A minimum width keeps the buttons from shifting as digits of different widths come and go.
    m_count->setMinimumWidth(16);
    m_count->setAlignment(Qt::AlignCenter);
    m_minus->setAccessibleName(QStringLiteral("Remove pane"));
    m_plus->setAccessibleName(QStringLiteral("Add pane"));
    connect(m_minus, &ToolbarButton::clicked, this, &PaneCountStepper::removeClicked);
    connect(m_plus, &ToolbarButton::clicked, this, &PaneCountStepper::addClicked);
}

void PaneCountStepper::setCount(int count)
{
    m_count->setText(QString::number(count));
    m_count->setAccessibleName(QString::number(count) + QStringLiteral(" panes"));
    // The limits keep the count between 1 and 4: at 1 minus is off, at 4 plus is off, and at 2 or
    // 3 both work.
    m_minus->setEnabled(count >= 2);
    m_plus->setEnabled(count <= 3);
}

void PaneCountStepper::setHelpTexts(const QString &removeHelp, const QString &addHelp)
{
    m_minus->setToolTip(removeHelp);
    m_plus->setToolTip(addHelp);
}

} // namespace Pelk
