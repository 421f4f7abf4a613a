#include "ToolbarButton.h"

#include "Views/DesignSystem/PelkColor.h"

#include <QEvent>

namespace Pelk {

namespace {
constexpr int symbolSide = 16;
}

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

void ToolbarButton::refreshIcon()
{
    const QColor colour = PelkColor::withAlpha(PelkColor::primary(palette()), 0.75);
    QIcon icon = PelkSymbol::icon(m_symbol, colour, symbolSide);
    const QIcon disabled = PelkSymbol::icon(m_symbol, PelkColor::tertiary(palette()), symbolSide);
    for (const QSize &size : disabled.availableSizes())
        icon.addPixmap(disabled.pixmap(size), QIcon::Disabled);
    setIcon(icon);
}

void ToolbarButton::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::PaletteChange)
        refreshIcon();
    QToolButton::changeEvent(event);
}

} // namespace Pelk
