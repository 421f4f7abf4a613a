#pragma once

#include "Git/UnifiedDiff.h"
#include "Views/DesignSystem/PelkColor.h"
#include "Views/DesignSystem/PelkSymbol.h"
#include "Views/DesignSystem/PelkToken.h"
#include "Views/DesignSystem/PlainLabel.h"
#include "Views/DesignSystem/SymbolLabel.h"

#include <QColor>
#include <QPalette>
#include <QString>

#include <optional>

class QFont;
class QLabel;
class QPushButton;
class QUrl;
class QVBoxLayout;
class QWidget;

namespace Pelk {

// Small pieces the git sheets share: the diff sheet, its hunks panel, its AI banner and the
// line picker, the staging view and the commit sheet.
namespace DiffSheetParts {

// A text's colour: fixed now, or a token's, which follows the theme while the text is shown.
// (Labels themselves come from plainLabel and symbolLabel of the design system.)
void setTextColour(QWidget *widget, const QColor &colour);
void setTextColour(QWidget *widget, PelkToken colour);
// A text in a system colour (the diff's blue, a hunk's counts), made legible on the palette's
// surfaces and kept so as the theme changes.
void setTextColour(QWidget *widget, PelkColor::System colour);
// A small push button in the caption font that Return never presses by default.
QPushButton *smallButton(const QString &text, const QString &help, QWidget *parent);
// The background of a row of this kind: green for additions, red for deletions (18 %), blue
// for "@@" lines (10 %), none otherwise.
QColor rowBackground(ParsedDiffLine::Kind kind, const QPalette &palette);
// The text colour of "@@" lines: the diff's blue, legible on their own background.
QColor hunkHeaderText(const QPalette &palette);
// The caption colour of a destructive button ("Discard", "Drop"): red, legible on the
// button's own face.
QColor destructiveCaption(const QPalette &palette);
// A push button's caption in that red, kept so as the theme changes.
void setDestructive(QPushButton *button);
// A tooltip that shows the text as written: Qt would read text that looks like markup as rich
// text.
QString plainToolTip(const QString &text);
// A sheet header's two lines: a title in the headline font over a subtitle in the caption
// font and the secondary colour; the labels are handed back for their texts.
QVBoxLayout *titleBlock(QLabel *&title, QLabel *&subtitle, QWidget *header);
// A red failure line (the warning symbol and the text) in the font; its label in `text`.
QWidget *failureLine(QLabel *&text, const QFont &font, QWidget *parent);
// The last component of a path as people read it (a name that is not UTF-8 shows U+FFFD).
QString lastComponent(const QUrl &url);
// A page that shows what is added to it centred, with the margin on every side.
QWidget *centredPage(QWidget *parent, int margin);
void addCentred(QWidget *page, QWidget *widget);
// The same as wide as the page: for text that wraps (a narrower line would cut a long path).
void addSpanning(QWidget *page, QWidget *widget);
// An indeterminate progress bar, small.
QWidget *spinner(QWidget *parent);
// A page with the spinner centred, 40 pixels in.
QWidget *spinnerPage(QWidget *parent);
// A page with a failure line across it (the red symbol and the text, 20 pixels in); its text
// label is returned in `text`.
QWidget *errorPage(QWidget *parent, const QFont &font, QLabel *&text, std::optional<PelkToken> textColour = std::nullopt);
// The symbol in its colour and a text beside it (in textColour when given): an inline failure or
// success line. The text is plain, wraps and can be selected; its label is returned in `text`.
QWidget *symbolLine(PelkSymbol::Name symbol, PelkToken colour, const QFont &font, QLabel *&text, QWidget *parent,
                    std::optional<PelkToken> textColour = std::nullopt);

} // namespace DiffSheetParts

} // namespace Pelk
