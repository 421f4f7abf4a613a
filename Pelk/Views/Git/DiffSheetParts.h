#pragma once

#include "Git/UnifiedDiff.h"

#include <QColor>
#include <QPalette>
#include <QString>

#include <optional>

class QFont;
class QLabel;
class QPushButton;
class QWidget;

namespace Pelk {

// Small pieces the diff sheet, its hunks panel, its AI banner and the line picker share.
namespace DiffSheetParts {

// A label that shows its text as written (names and diff text are never rich text), in the
// font and, when given, the colour.
QLabel *plainLabel(const QString &text, const QFont &font, QWidget *parent, std::optional<QColor> colour = std::nullopt);
void setTextColour(QWidget *widget, const QColor &colour);
// A small push button in the caption font that Return never presses by default.
QPushButton *smallButton(const QString &text, const QString &help, QWidget *parent);
// The background of a row of this kind: green for additions, red for deletions (18 %), blue
// for "@@" lines (10 %), none otherwise.
QColor rowBackground(ParsedDiffLine::Kind kind, const QPalette &palette);

} // namespace DiffSheetParts

} // namespace Pelk
