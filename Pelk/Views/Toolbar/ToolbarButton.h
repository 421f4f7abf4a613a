#pragma once

#include "Views/DesignSystem/PelkSymbol.h"

#include <QToolButton>

namespace Pelk {

// A borderless toolbar button showing one symbol, redrawn when the palette changes. Its help
// text is the tooltip and, unless told otherwise, its accessible name; the hint is the
// accessible description.
class ToolbarButton : public QToolButton
{
    Q_OBJECT
public:
    ToolbarButton(PelkSymbol::Name symbol, QWidget *parent = nullptr);

    PelkSymbol::Name symbol() const { return m_symbol; }
    void setSymbol(PelkSymbol::Name symbol);
    // help: the tooltip; label: what assistive tools announce; hint: what the button does.
    void setTexts(const QString &help, const QString &label, const QString &hint = QString());

protected:
    void changeEvent(QEvent *event) override;

private:
    void refreshIcon();

    PelkSymbol::Name m_symbol;
};

} // namespace Pelk
