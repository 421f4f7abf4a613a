/*
 * Lays out an upper-case title label with an optional control pushed to the right edge, and keeps
 * the label's colour in step with the theme. restyle() sets that colour on the label's own
 * palette, so changeEvent() must run it again whenever the header's palette changes.
 */
#include "InspectorSectionHeader.h"

#include "Views/DesignSystem/PelkColor.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>

namespace Pelk {

InspectorSectionHeader::InspectorSectionHeader(const QString &title, QWidget *trailing, QWidget *parent)
    : QWidget(parent), m_title(title), m_label(new QLabel(title.toUpper(), this))
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 4);
    m_label->setTextFormat(Qt::PlainText);
    m_label->setAccessibleName(title); // read as written, not in capitals
    QFont font = m_label->font();
    font.setPixelSize(11);
    font.setWeight(QFont::DemiBold);
    font.setLetterSpacing(QFont::AbsoluteSpacing, 0.4);
    m_label->setFont(font);
    row->addWidget(m_label);
    row->addStretch(1);
    if (trailing) {
        trailing->setParent(this);
        row->addWidget(trailing);
    }
    restyle();
}

void InspectorSectionHeader::setTitle(const QString &title)
{
    m_title = title;
    m_label->setText(title.toUpper());
    m_label->setAccessibleName(title);
}

void InspectorSectionHeader::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange)
        restyle();
}

void InspectorSectionHeader::restyle()
{
    QPalette palette = m_label->palette();
    // Taken from the header's palette, because the label's own already carries the override from
    // the last call.
    palette.setColor(QPalette::WindowText, PelkColor::secondary(this->palette()));
    m_label->setPalette(palette);
}

} // namespace Pelk
