#pragma once

#include "PelkSymbol.h"
#include "PelkToken.h"

#include <QLabel>

#include <functional>
#include <optional>

namespace Pelk {

// A label whose text leads with one of the application's symbols (a tick, a warning sign),
// drawn in the text's colour at the height of its first line, never a character standing in
// for it: text() is the words alone.
class SymbolLabel : public QLabel
{
    Q_OBJECT
public:
    explicit SymbolLabel(QWidget *parent = nullptr);
    SymbolLabel(std::optional<PelkSymbol::Name> symbol, const QString &text, QWidget *parent = nullptr);

    std::optional<PelkSymbol::Name> symbol() const { return m_symbol; }
    void setSymbol(std::optional<PelkSymbol::Name> symbol);

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    int symbolSide() const;
    void reserveRoom();

    std::optional<PelkSymbol::Name> m_symbol;
};

// A label that is a symbol without words, `side` pixels square with the picture in its middle,
// drawn again whenever the palette it inherits changes (theme, accent): a drawn symbol in a
// design token's colour, or a system symbol name (drawn, else the icon theme's; nothing for a
// name neither knows) in a colour made from the palette.
QLabel *symbolLabel(PelkSymbol::Name symbol, PelkToken colour, int side, QWidget *parent);
QLabel *symbolLabel(const QString &systemName, const std::function<QColor(const QPalette &)> &colour, int side,
                    QWidget *parent);

} // namespace Pelk
