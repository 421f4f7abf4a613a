#pragma once

#include "PelkSymbol.h"
#include "PelkToken.h"

#include <QWidget>

namespace Pelk {

// One of the application's symbols on its own, drawn at paint time in a design token's colour
// of the widget's palette, so it follows the theme and the accent; its disabled form while
// the widget is disabled.
class SymbolView : public QWidget
{
    Q_OBJECT
public:
    SymbolView(PelkSymbol::Name symbol, PelkToken token, int side, QWidget *parent = nullptr);
    // A system symbol name; one without a symbol draws nothing.
    SymbolView(const QString &systemName, PelkToken token, int side, QWidget *parent = nullptr);

    void setSymbol(PelkSymbol::Name symbol);
    void setToken(PelkToken token);
    PelkToken token() const { return m_token; }
    QSize sizeHint() const override { return {m_side, m_side}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    std::optional<PelkSymbol::Name> m_symbol;
    QString m_systemName;
    PelkToken m_token;
    int m_side;
};

} // namespace Pelk
