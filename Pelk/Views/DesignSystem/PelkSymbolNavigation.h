#pragma once

#include "PelkSymbol.h"

#include <array>
#include <initializer_list>

class QPainterPath;

namespace Pelk::PelkSymbol {
// How every symbol of the set is drawn on its 16-unit grid: round caps and joins for lines,
// no outline for fills.
void stroke(QPainter *painter, const QPainterPath &path, const QColor &colour, qreal weight);
void fill(QPainter *painter, const QPainterPath &path, const QColor &colour);
// Straight lines, each given as {x1, y1, x2, y2}.
QPainterPath lines(const std::initializer_list<std::array<qreal, 4>> &segments);
// A window frame left open at its lower right corner, where a badge goes; the right side
// stops at rightEnd.
QPainterPath frameForBadge(qreal rightEnd);
// A circle round the grid's centre (6.8 units: a symbol's ring).
QPainterPath circle(qreal radius = 6.8);
// A page with its corner folded.
QPainterPath docOutline();
// The push pin: its head and collar (pinHead) and its needle.
QPainterPath pinHead();
QPainterPath pinNeedle();

// Paints the symbols of navigation and the window toolbar on the 16-unit grid the painter is
// already scaled to; false for any other symbol.
bool paintNavigationSymbol(QPainter *painter, Name name, const QColor &colour, qreal weight);
// The same for the symbols of the transfer queue (PelkSymbolTransfers.cpp).
bool paintTransferSymbol(QPainter *painter, Name name, const QColor &colour, qreal weight);
// The same for the symbols of diffs and AI help (PelkSymbolGit.cpp).
bool paintGitSymbol(QPainter *painter, Name name, const QColor &colour, qreal weight);
// The same for the symbols of the clipboard history and snippets (PelkSymbolText.cpp).
bool paintTextSymbol(QPainter *painter, Name name, const QColor &colour, qreal weight);
// The same for the symbols of commit history and blame (PelkSymbolHistory.cpp).
bool paintHistorySymbol(QPainter *painter, Name name, const QColor &colour, qreal weight);
// The same for the command palette's window and file symbols (PelkSymbolPalette.cpp) and the
// standard places (PelkSymbolPlaces.cpp).
bool paintPaletteSymbol(QPainter *painter, Name name, const QColor &colour, qreal weight);
bool paintPlaceSymbol(QPainter *painter, Name name, const QColor &colour, qreal weight);
// The same for the symbols of item inspection (PelkSymbolInspection.cpp).
bool paintInspectionSymbol(QPainter *painter, Name name, const QColor &colour, qreal weight);
// The same for the embedded terminal's symbols (PelkSymbolTerminal.cpp).
bool paintTerminalSymbol(QPainter *painter, Name name, const QColor &colour, qreal weight);
// The same for the symbols of previews (PelkSymbolPreview.cpp).
bool paintPreviewSymbol(QPainter *painter, Name name, const QColor &colour, qreal weight);
// The same for the repository strip, branch picker and stash sheet (PelkSymbolRepository.cpp).
bool paintRepositorySymbol(QPainter *painter, Name name, const QColor &colour, qreal weight);
// The same for connections and their kinds (PelkSymbolConnections.cpp).
bool paintConnectionSymbol(QPainter *painter, Name name, const QColor &colour, qreal weight);
// ... of the sidebar (PelkSymbolSidebar.cpp).
bool paintSidebarSymbol(QPainter *painter, Name name, const QColor &colour, qreal weight);
} // namespace Pelk::PelkSymbol
