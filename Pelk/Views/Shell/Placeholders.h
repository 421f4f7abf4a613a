#pragma once

#include <QString>

class QDialog;
class QWidget;

namespace Pelk {

class SheetState;

// Honest stand-ins for the parts of the main window whose subsystems have not landed: each
// names what will stand there and does nothing it cannot do.
namespace Placeholders {
QWidget *note(const QString &text, QWidget *parent = nullptr); // a muted line of text
// A sheet whose real one is not built yet: "<title> is not available yet." and Close.
QDialog *sheet(const QString &title, QWidget *parent);
QWidget *queueStrip();
// The bar under the terminal area that shows or hides it.
QWidget *terminalToggle(SheetState &sheets);
} // namespace Placeholders

} // namespace Pelk
