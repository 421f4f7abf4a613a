/*
 * Builds a section's title row once, in the constructor: a symbol label if one is asked for, the
 * title, and a stretch that keeps both at the leading edge.
 */
#include "GISectionHeader.h"

#include "Views/DesignSystem/PaletteFollower.h"

#include <QHBoxLayout>
#include <QLabel>

namespace Pelk {

GISectionHeader::GISectionHeader(const QString &title, const std::optional<QString> &systemImage, QWidget *parent)
    : QWidget(parent), m_title(new QLabel(title, this))
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    if (systemImage) {
        m_symbol = new QLabel(this);
        m_symbol->setObjectName(QStringLiteral("sectionSymbol"));
        // An unknown symbol name leaves the label empty, but it still takes its 15 by 15 place and
        // hasSymbol() is true.
        if (PelkSymbol::named(*systemImage))
            PaletteFollower::setSymbol(m_symbol, *systemImage, PelkToken::accent, 15);
        m_symbol->setFixedSize(15, 15);
        row->addWidget(m_symbol);
    }
    m_title->setTextFormat(Qt::PlainText);
    QFont headline = m_title->font();
    headline.setPixelSize(13);
    headline.setWeight(QFont::DemiBold);
    m_title->setFont(headline);
    m_title->setAccessibleName(title);
    row->addWidget(m_title);
    row->addStretch(1);
}

QString GISectionHeader::title() const
{
    return m_title->text();
}

} // namespace Pelk
