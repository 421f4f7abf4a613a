#include "ToolbarButton.h"

#include "Views/DesignSystem/PelkColor.h"

#include <QEvent>
#include <QPalette>

namespace Pelk {

namespace {
constexpr int symbolSide = 16;
// Apart at a glance in light and dark: the enabled symbol near the text's colour, the
// disabled one faint.
constexpr qreal enabledOpacity = 0.8;
constexpr qreal disabledOpacity = 0.28;
} // namespace

ToolbarButton::ToolbarButton(PelkSymbol::Name symbol, QWidget *parent)
    : QToolButton(parent)
    , m_symbol(symbol)
{
    setAutoRaise(true);
    setFocusPolicy(Qt::TabFocus);
    setToolButtonStyle(Qt::ToolButtonIconOnly);
    setIconSize(QSize(symbolSide, symbolSide));
    setFixedSize(28, 28);
    refreshIcon();
}

void ToolbarButton::setSymbol(PelkSymbol::Name symbol)
{
    if (symbol == m_symbol)
        return;
    m_symbol = symbol;
    refreshIcon();
}

void ToolbarButton::setTexts(const QString &help, const QString &label, const QString &hint)
{
    setToolTip(help);
    setAccessibleName(label);
    setAccessibleDescription(hint);
}

// Both looks come from the palette's active colours: a disabled widget's palette() answers
// with its disabled group, which would draw the enabled look grey as well when the palette
// changes while the button is off.
void ToolbarButton::refreshIcon()
{
    QPalette colours = palette();
    colours.setCurrentColorGroup(QPalette::Active);
    setIcon(PelkSymbol::icon(m_symbol, PelkColor::withAlpha(PelkColor::primary(colours), enabledOpacity), symbolSide));
    const QIcon disabled = PelkSymbol::icon(m_symbol, PelkColor::withAlpha(PelkColor::primary(colours), disabledOpacity), symbolSide);
    QIcon both = icon();
    for (const QSize &size : disabled.availableSizes())
        both.addPixmap(disabled.pixmap(size), QIcon::Disabled);
    setIcon(both);
}

void ToolbarButton::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::PaletteChange)
        refreshIcon();
    QToolButton::changeEvent(event);
}

} // namespace Pelk
