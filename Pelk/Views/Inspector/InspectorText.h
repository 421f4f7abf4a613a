#pragma once

#include <QString>

class QLabel;
class QToolButton;
class QWidget;

namespace Pelk {

// The text pieces the inspector's sections share: plain-text labels in the caption sizes and
// graded colours, the red failure line, the progress row and the small bordered button. Text
// from files (names, previews, tags, branches) is always plain text here, never markup.
namespace InspectorText {

enum class Tone { primary, secondary, tertiary, red };

QLabel *caption(const QString &text, QWidget *parent, Tone tone = Tone::primary);  // 11 px
QLabel *caption2(const QString &text, QWidget *parent, Tone tone = Tone::primary); // 10 px
void setTone(QLabel *label, Tone tone);
// A red caption of at most two lines, wrapped (a failure's sentence).
QLabel *failure(QWidget *parent);
// A small indeterminate progress indicator and the text beside it, secondary.
QWidget *progressRow(const QString &text, QWidget *parent);
// A small bordered button as wide as its title, with a symbol (a system symbol name) before it
// when one is given.
QToolButton *smallButton(const QString &title, const QString &symbol, QWidget *parent);

} // namespace InspectorText

} // namespace Pelk
