#include "ShortcutsPopover.h"

#include "Views/DesignSystem/PaletteFollower.h"
#include "Views/DesignSystem/PelkColor.h"
#include "Views/DesignSystem/PelkFont.h"
#include "Views/DesignSystem/PlainLabel.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

namespace Pelk {

namespace {

// In a colour of the palette, made again as the theme changes while the popover is up.
QLabel *textLabel(const QString &text, const QFont &font, PaletteFollower::Colour colour, QWidget *parent)
{
    QLabel *label = plainLabel(text, parent);
    label->setFont(font);
    PaletteFollower::setRole(label, QPalette::WindowText, std::move(colour));
    return label;
}

} // namespace

ShortcutsPopover::ShortcutsPopover(QWidget *parent)
    : QFrame(parent, Qt::Popup)
    , m_scroll(new QScrollArea(this))
{
    setAttribute(Qt::WA_DeleteOnClose, false);
    // The click that closes the popup is not passed on: on the toolbar button it would open
    // the popup again at once.
    setAttribute(Qt::WA_NoMouseReplay);
    setFrameShape(QFrame::StyledPanel);
    setAccessibleName(QStringLiteral("Keyboard shortcuts"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_scroll);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_scroll->setWidgetResizable(true);
}

void ShortcutsPopover::setSections(const QList<ShortcutSection> &sections)
{
    m_sections = sections;
    auto *content = new QWidget;
    content->setFixedWidth(contentWidth);
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(18);
    QFont headline = PelkFont::body(font(), 13);
    headline.setWeight(QFont::DemiBold);
    QLabel *title = textLabel(QStringLiteral("Keyboard shortcuts"), headline, &PelkColor::primary, content);
    title->setContentsMargins(0, 0, 0, 2);
    column->addWidget(title);
    for (const ShortcutSection &section : sections)
        column->addWidget(makeSection(section, content));
    QLabel *footer = textLabel(ShortcutsTable::footer(), PelkFont::caption(font()), &PelkColor::secondary, content);
    footer->setWordWrap(true);
    column->addWidget(footer);
    m_scroll->setWidget(content);
    const int contentHeight = content->sizeHint().height();
    const int scrollBar = contentHeight > maximumHeight ? m_scroll->verticalScrollBar()->sizeHint().width() : 0;
    m_scroll->setFixedSize(contentWidth + scrollBar, std::min(contentHeight, maximumHeight));
    adjustSize();
}

QWidget *ShortcutsPopover::makeSection(const ShortcutSection &section, QWidget *parent)
{
    auto *block = new QWidget(parent);
    auto *column = new QVBoxLayout(block);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    QFont titleFont = PelkFont::caption2(font());
    titleFont.setWeight(QFont::DemiBold);
    titleFont.setLetterSpacing(QFont::AbsoluteSpacing, 0.5);
    column->addWidget(textLabel(section.title.toUpper(), titleFont, &PelkColor::secondary, block));
    for (const ShortcutRow &row : section.rows)
        column->addWidget(makeRow(row, block));
    return block;
}

QWidget *ShortcutsPopover::makeRow(const ShortcutRow &row, QWidget *parent)
{
    auto *line = new QWidget(parent);
    line->setObjectName(QStringLiteral("shortcutRow"));
    auto *layout = new QHBoxLayout(line);
    layout->setContentsMargins(0, 0, 0, 0);
    // A command Pelk does not do yet shows its key greyed, never as a live one.
    // The same colour in every group: a greyed row's key reads as tertiary, not as a disabled label.
    const PaletteFollower::Colour text = row.offered ? &PelkColor::primary : &PelkColor::tertiary;
    if (!row.offered) {
        line->setEnabled(false);
        line->setToolTip(QStringLiteral("Not available yet"));
        line->setAccessibleDescription(QStringLiteral("Not available yet"));
    }
    QLabel *cap = plainLabel(row.keys, line);
    cap->setFont(PelkFont::mono(font(), 10));
    cap->setObjectName(QStringLiteral("keyCap"));
    // Its colour in the style sheet too: a style sheet set again brings back the palette the
    // label had when the first one was set, which would undo a colour set beside it.
    PaletteFollower::setStyleSheet(cap, [text](const QPalette &inherited) {
        const QColor fill = PelkColor::withAlpha(PelkColor::secondary(inherited), 0.15);
        return QStringLiteral("QLabel#keyCap { color: %1; background: %2; border-radius: 4px; padding: 2px 6px; }")
            .arg(text(inherited).name(QColor::HexArgb), fill.name(QColor::HexArgb));
    });
    // The key cap never shrinks: the longest one (the pane counts) and its description fit the
    // fixed width at this size.
    cap->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    layout->addWidget(cap, 0, Qt::AlignVCenter);
    auto *description = textLabel(row.description, PelkFont::caption(font()), text, line);
    description->setObjectName(QStringLiteral("description"));
    layout->addWidget(description, 0, Qt::AlignVCenter);
    layout->addStretch(1);
    return line;
}

void ShortcutsPopover::popup(QWidget *anchor)
{
    setSections(ShortcutsTable::sections());
    QPoint at = anchor->mapToGlobal(QPoint(anchor->width() / 2 - width() / 2, anchor->height() + 4));
    if (const QScreen *screen = anchor->screen()) {
        const QRect area = screen->availableGeometry();
        at.setX(std::clamp(at.x(), area.left(), std::max(area.left(), area.right() - width())));
    }
    move(at);
    show();
}

void ShortcutsPopover::hideEvent(QHideEvent *event)
{
    QFrame::hideEvent(event);
    Q_EMIT closed();
}

} // namespace Pelk
