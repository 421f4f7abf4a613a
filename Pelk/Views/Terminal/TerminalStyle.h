#pragma once

#include <QColor>
#include <QFont>
#include <QPalette>

class QWidget;

namespace Pelk {

// The terminal panel's look: dark whatever the window's theme, greys given by their white
// level, system colours in their dark-scheme forms, monospaced text.
namespace TerminalStyle {
QColor grey(qreal whiteLevel);
// The panel's palette: its background (grey 0.08) and white text.
QPalette palette(const QPalette &base);
QColor green();
QColor yellow();
QColor red();
QFont body(const QFont &base);    // 13 px monospaced: output, command line, search
QFont caption(const QFont &base); // 11 px monospaced: header, tab names
// Fills the widget's background with colour (an opaque bar of the panel).
void setBackground(QWidget *widget, const QColor &colour);
} // namespace TerminalStyle

} // namespace Pelk
