#pragma once

#include "PelkSymbol.h"

#include <QString>

#include <optional>

class QFont;
class QPainter;
class QRect;

namespace Pelk {

// Texts the system writes with a symbol character at their head ("✓ Complete", "✨ AI
// suggestion — …"), drawn with the symbol painted in the text's colour: no font needs to hold
// the character (a tick or sparkles exist in few fonts, an emoji only in colour emoji fonts).
// The text itself keeps its character, for whatever reads it (accessibility, tests).
namespace SymbolText {

struct Split
{
    std::optional<PelkSymbol::Name> symbol; // the drawn symbol for the leading character
    QString words;                          // the rest, without the space after the character
};
// The leading character's symbol and the words; no symbol, and the whole text, for any other.
Split split(const QString &text);

// The width of the text as draw() sets it in font.
int width(const QString &text, const QFont &font);

// Draws the text on one line in rect, left-aligned and centred vertically, in the painter's
// font and pen colour; the words are elided with mode where they do not fit.
void draw(QPainter *painter, const QRect &rect, const QString &text, Qt::TextElideMode mode = Qt::ElideRight);

} // namespace SymbolText

} // namespace Pelk
