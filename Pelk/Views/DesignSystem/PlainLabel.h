#pragma once

#include "PelkToken.h"

#include <QColor>
#include <QFont>
#include <QString>

#include <optional>

class QLabel;
class QMessageBox;
class QWidget;

namespace Pelk {

// A label that shows its text as written: names, paths, typed and diff text are never taken
// as rich text. With a font, and a colour: one fixed now, or a token's, which follows the
// theme while the label is shown.
QLabel *plainLabel(const QString &text, QWidget *parent);
QLabel *plainLabel(const QString &text, const QFont &font, QWidget *parent, std::optional<QColor> colour = std::nullopt);
QLabel *plainLabel(const QString &text, const QFont &font, QWidget *parent, PelkToken colour);

// The rich text that shows `text` as written, for the places Qt reads rich text and offers no
// plain form (a tooltip, item data shown as one, a message box's informative text): Qt takes any
// text that looks like markup for rich text there, so a server's error page or a name holding
// "<b>" would be drawn as markup, links and all. Escaped, in a paragraph that keeps line breaks;
// a text Qt would not take for markup comes back as it is.
QString plainRichText(const QString &text);
// A message box whose text and informative text show as written (the informative text is
// escaped: its label takes rich text and opens links).
void showPlainText(QMessageBox *box, const QString &text, const QString &informative = {});

} // namespace Pelk
