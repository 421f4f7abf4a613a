#pragma once

#include "PelkSymbol.h"

class QPainterPath;

namespace Pelk::PelkSymbol {
// How every symbol of the set is drawn on its 16-unit grid: round caps and joins for lines,
// no outline for fills.
void stroke(QPainter *painter, const QPainterPath &path, const QColor &colour, qreal weight);
void fill(QPainter *painter, const QPainterPath &path, const QColor &colour);

// Paints the symbols of navigation and the window toolbar on the 16-unit grid the painter is
// already scaled to; false for any other symbol.
bool paintNavigationSymbol(QPainter *painter, Name name, const QColor &colour, qreal weight);
// The same for the symbols of the transfer queue (PelkSymbolTransfers.cpp).
bool paintTransferSymbol(QPainter *painter, Name name, const QColor &colour, qreal weight);
// The same for the symbols of diffs and AI help (PelkSymbolGit.cpp).
bool paintGitSymbol(QPainter *painter, Name name, const QColor &colour, qreal weight);
// The same for the symbols of the clipboard history and snippets (PelkSymbolText.cpp).
bool paintTextSymbol(QPainter *painter, Name name, const QColor &colour, qreal weight);
} // namespace Pelk::PelkSymbol
