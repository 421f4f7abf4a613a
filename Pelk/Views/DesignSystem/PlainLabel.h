#pragma once

#include "PelkToken.h"

#include <QColor>
#include <QFont>
#include <QString>

#include <optional>

class QLabel;
class QWidget;

namespace Pelk {

// A label that shows its text as written: names, paths, typed and diff text are never taken
// as rich text. With a font, and a colour: one fixed now, or a token's, which follows the
// theme while the label is shown.
QLabel *plainLabel(const QString &text, QWidget *parent);
QLabel *plainLabel(const QString &text, const QFont &font, QWidget *parent, std::optional<QColor> colour = std::nullopt);
QLabel *plainLabel(const QString &text, const QFont &font, QWidget *parent, PelkToken colour);

} // namespace Pelk
