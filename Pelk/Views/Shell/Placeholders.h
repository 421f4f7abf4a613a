#pragma once

#include <QString>

class QWidget;

namespace Pelk {

class SheetState;

// Honest stand-ins for the parts of the main window whose subsystems have not landed: each
// names what will stand there and does nothing it cannot do.
namespace Placeholders {
QWidget *note(const QString &text, QWidget *parent = nullptr); // a muted line of text
QWidget *queueStrip();
// The bar under the terminal area that shows or hides it.
QWidget *terminalToggle(SheetState &sheets);
} // namespace Placeholders

} // namespace Pelk
