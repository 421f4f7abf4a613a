#pragma once

#include "Git/UnifiedDiff.h"

#include <QColor>
#include <QPalette>
#include <QString>
#include <QUrl>

#include <exception>
#include <optional>

class QFont;
class QLabel;
class QPushButton;
class QVBoxLayout;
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
// The text a failure shows: a failed git command's error output as git wrote it; any other
// failure its sentence.
QString failureText(const std::exception_ptr &failure);
// A tooltip that shows the text as written: Qt would read text that looks like markup as rich
// text.
QString plainToolTip(const QString &text);
// A sheet header's two lines: a title in the headline font over a subtitle in the caption
// font and the secondary colour; the labels are handed back for their texts.
QVBoxLayout *titleBlock(QLabel *&title, QLabel *&subtitle, QWidget *header);
// The last component of a local path as people read it (a name that is not UTF-8 shows U+FFFD).
QString lastComponent(const QUrl &url);
// A page that centres what addCentred() puts on it, with the margin on every side.
QWidget *centredPage(QWidget *parent, int margin);
void addCentred(QWidget *page, QWidget *widget);
// A small indeterminate busy bar.
QWidget *spinner(QWidget *parent);
// A page with only the busy bar, centred.
QWidget *spinnerPage(QWidget *parent, int margin);
// A failure line: the red warning symbol, then the text (plain, wrapped, selectable) that
// `text` receives, in the font and in red when `red` is set.
QWidget *failureRow(QLabel *&text, const QFont &font, QWidget *parent, bool red = true);
// The background of a row of this kind: green for additions, red for deletions (18 %), blue
// for "@@" lines (10 %), none otherwise.
QColor rowBackground(ParsedDiffLine::Kind kind, const QPalette &palette);

} // namespace DiffSheetParts

} // namespace Pelk
