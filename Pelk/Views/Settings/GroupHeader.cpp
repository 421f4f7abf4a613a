/*
 * Lays out a symbol and a title in one row, both held to the left by a closing stretch.
 */
#include "GroupHeader.h"

#include "Views/DesignSystem/PelkColor.h"
#include "Views/DesignSystem/PelkFont.h"
#include "Views/DesignSystem/SymbolLabel.h"

#include <QHBoxLayout>
#include <QLabel>

namespace Pelk {

GroupHeader::GroupHeader(const QString &title, const QString &symbol, QWidget *parent)
    : QWidget(parent), m_title(title), m_symbol(symbol)
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(24, 16, 24, 4);
    row->setSpacing(8);
    // Drawn again in the accent of each theme the window is shown in.
    row->addWidget(symbolLabel(symbol, &PelkColor::accent, 18, this), 0, Qt::AlignVCenter);
    auto *text = new QLabel(title, this);
    QFont font = PelkFont::title3(text->font());
    font.setWeight(QFont::DemiBold);
    text->setFont(font);
    row->addWidget(text, 0, Qt::AlignVCenter);
    row->addStretch();
    // The title also names the whole header for screen readers, and the description tells them its
    // part.
    setAccessibleName(title);
    setAccessibleDescription(QStringLiteral("Group header"));
    // The fixed vertical policy keeps the header at its hinted height, so spare height in the
    // column goes elsewhere.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

} // namespace Pelk
