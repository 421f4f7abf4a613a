/*
 * Carries one open-or-closed flag to the user default, the content's visibility, the header and
 * the expandedChanged signal. A click on the header goes through toggle to setExpanded, the one
 * method that changes the flag after construction. The header button and the count label hold
 * copies of the section's state, so each setter that touches that state ends up in refreshHeader,
 * which writes the copies again.
 */
#include "CollapsibleSection.h"

#include "Platform/UserDefaults.h"
#include "Views/DesignSystem/PaletteFollower.h"
#include "Views/DesignSystem/FocusRing.h"
#include "Views/DesignSystem/PelkColor.h"
#include "Views/DesignSystem/PelkFont.h"
#include "Views/DesignSystem/PelkSymbol.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

namespace Pelk {

// The header's toggle: the chevron and the title in capitals, the whole rectangle its hit area.
class SectionHeaderButton : public QAbstractButton
{
public:
    using QAbstractButton::QAbstractButton;

    // Written by CollapsibleSection::refreshHeader, which also asks for the repaint.
    bool expanded = true;

    QSize sizeHint() const override
    {
        const QFontMetrics metrics(titleFont());
        // 9 for the chevron, 4 for the gap, the title, then 8 to spare: a title 60 wide gives 81.
        // paintEvent starts the text at 13, the same 9 + 4, so these numbers change together.
        return {9 + 4 + metrics.horizontalAdvance(text()) + 8, std::max(20, metrics.height() + 6)};
    }

protected:
    // A double click is one toggle, the first click's: the second press of the pair, which a
    // button takes for another press, is let through without clicking again.
    void mouseDoubleClickEvent(QMouseEvent *event) override { event->accept(); }

    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // Read from the palette at each paint, so no colour is kept from an earlier theme.
        const QColor colour = PelkColor::secondary(palette());
        const QRectF chevron(0, (height() - 9) / 2.0, 9, 9);
        PelkSymbol::paint(&painter, chevron, expanded ? PelkSymbol::Name::chevronDown : PelkSymbol::Name::chevronRight,
                          colour, 2.0);
        painter.setFont(titleFont());
        painter.setPen(colour);
        painter.drawText(QRectF(13, 0, width() - 13, height()), Qt::AlignVCenter | Qt::AlignLeft, text());
        if (hasFocus())
            FocusRing::paint(&painter, QRectF(rect()).adjusted(1, 1, -1, -1), palette());
    }

private:
    // Both sizeHint and paintEvent take the font from here; measuring with another weight or
    // letter spacing would cut the title short.
    QFont titleFont() const
    {
        QFont font = PelkFont::caption(this->font());
        font.setWeight(QFont::DemiBold);
        font.setLetterSpacing(QFont::AbsoluteSpacing, 0.4);
        return font;
    }
};

CollapsibleSection::CollapsibleSection(const QString &storageKey, const QString &title, const QString &expandedKey,
                                       bool expandedByDefault, QWidget *parent)
    : QWidget(parent)
    , m_storageKey(storageKey)
    , m_title(title)
    , m_expandedKey(expandedKey)
    , m_expanded(UserDefaults::standard().boolValue(expandedKey, expandedByDefault))
    , m_header(new SectionHeaderButton(this))
    , m_countLabel(new QLabel(this))
    , m_headerRow(new QHBoxLayout)
    , m_column(new QVBoxLayout(this))
{
    setObjectName(QStringLiteral("section-") + storageKey);
    m_column->setContentsMargins(0, 0, 0, 4);
    m_column->setSpacing(0);
    m_headerRow->setContentsMargins(8, 2, 8, 2);
    m_headerRow->setSpacing(4);
    m_header->setObjectName(QStringLiteral("sectionHeader"));
    m_header->setText(title.toUpper());
    m_header->setFocusPolicy(Qt::StrongFocus);
    m_header->setCursor(Qt::PointingHandCursor);
    m_header->setAccessibleDescription(QStringLiteral("Double tap to toggle"));
    connect(m_header, &QAbstractButton::clicked, this, &CollapsibleSection::toggle);
    m_countLabel->setTextFormat(Qt::PlainText);
    m_countLabel->setFont(PelkFont::caption(font()));
    PaletteFollower::setRole(m_countLabel, QPalette::WindowText, PelkToken::tertiary);
    m_headerRow->addWidget(m_header);
    m_headerRow->addWidget(m_countLabel);
    // The stretch holds the title and the count at the left. What addTrailing appends later comes
    // after it, and so sits at the right end.
    m_headerRow->addStretch(1);
    m_column->addLayout(m_headerRow);
    // Gives the header its first accessible name and hides the count, as m_showCount starts false.
    refreshHeader();
}

void CollapsibleSection::setExpanded(bool expanded)
{
    // An unchanged value writes nothing and sends no signal, so a listener may set the same state
    // back without starting a loop.
    if (expanded == m_expanded)
        return;
    // The flag, the stored default, the content and the header are all up to date before the
    // signal goes out, so a listener that asks the section gets the new state.
    m_expanded = expanded;
    UserDefaults::standard().setBool(m_expandedKey, expanded);
    if (m_content)
        m_content->setVisible(expanded);
    refreshHeader();
    Q_EMIT expandedChanged(expanded);
}

void CollapsibleSection::setContent(QWidget *content)
{
    // The widget must not be null, as it is used at once. The section becomes its parent and
    // owner, and content given to a collapsed section starts hidden.
    m_content = content;
    content->setParent(this);
    m_column->addWidget(content);
    content->setVisible(m_expanded);
}

void CollapsibleSection::addTrailing(QWidget *item)
{
    item->setParent(this);
    m_headerRow->addWidget(item);
}

void CollapsibleSection::setCount(int count)
{
    m_count = count;
    refreshHeader();
}

void CollapsibleSection::setShowCount(bool show)
{
    m_showCount = show;
    refreshHeader();
}

QString CollapsibleSection::countText() const
{
    return m_showCount ? QString::number(m_count) : QString();
}

QWidget *CollapsibleSection::headerButton() const
{
    return m_header;
}

QString CollapsibleSection::accessibleHeaderLabel() const
{
    // Built on the title as given, not on the capitals the header paints.
    return m_title + QStringLiteral(" section, ") + (m_expanded ? QStringLiteral("expanded") : QStringLiteral("collapsed"));
}

void CollapsibleSection::refreshHeader()
{
    m_header->expanded = m_expanded;
    m_header->setAccessibleName(accessibleHeaderLabel());
    m_countLabel->setText(countText());
    m_countLabel->setVisible(m_showCount);
    // The button's expanded is a plain field, so setting it repaints nothing by itself; without
    // this call the old chevron could stay.
    m_header->update();
}

} // namespace Pelk
