#include "GroupHeader.h"

#include "Views/DesignSystem/PelkColor.h"
#include "Views/DesignSystem/PelkFont.h"
#include "Views/DesignSystem/PelkSymbol.h"

#include <QHBoxLayout>
#include <QLabel>

namespace Pelk {

GroupHeader::GroupHeader(const QString &title, const QString &symbol, QWidget *parent)
    : QWidget(parent), m_title(title), m_symbol(symbol)
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(24, 16, 24, 4);
    row->setSpacing(8);
    auto *image = new QLabel(this);
    const QIcon icon = PelkSymbol::iconFor(symbol, PelkColor::accent(palette()), 18);
    if (!icon.isNull())
        image->setPixmap(icon.pixmap(18, 18));
    row->addWidget(image, 0, Qt::AlignVCenter);
    auto *text = new QLabel(title, this);
    QFont font = PelkFont::title3(text->font());
    font.setWeight(QFont::DemiBold);
    text->setFont(font);
    row->addWidget(text, 0, Qt::AlignVCenter);
    row->addStretch();
    setAccessibleName(title);
    setAccessibleDescription(QStringLiteral("Group header"));
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

} // namespace Pelk
