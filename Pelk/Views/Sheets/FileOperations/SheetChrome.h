#pragma once

#include "Views/DesignSystem/PelkToken.h"

#include <QColor>
#include <QString>

#include <optional>

class QBoxLayout;
class QLayout;
class QDialog;
class QHBoxLayout;
class QLabel;
class QPushButton;
class QVBoxLayout;
class QWidget;

namespace Pelk {

// The one look of the file-operation sheets: a column of bands without spacing (title bar,
// content, button bar) between one-pixel dividers, an inline message line (red for
// failures, green for successes), "Cancel" on Escape and the default action on Return.
namespace SheetChrome {

enum class Tone { failure, success, warning, note };

// The sheet's column, its accessible name and minimum size.
QVBoxLayout *column(QDialog *sheet, const QString &accessibleName, int minimumWidth, int minimumHeight = 0);
// A band with 12 px padding holding a row of the title (headline) and a flexible spacer;
// gives the title label.
QLabel *titleBar(QVBoxLayout *column, const QString &title, QWidget *parent);
// A horizontal divider (1 px, the design system's separator colour).
QWidget *divider(QWidget *parent);
QWidget *verticalDivider(QWidget *parent);
// A band with the given padding; its layout is the given one.
QWidget *band(QLayout *layout, int padding, QWidget *parent);

// A label in the caption size; tone colours it, wraps and hides it while it has no text.
QLabel *messageLine(Tone tone, QWidget *parent);
void setMessage(QLabel *line, const std::optional<QString> &text);

// Text styles.
QLabel *label(const QString &text, QWidget *parent);          // body
QLabel *heading(const QString &text, QWidget *parent);        // subheadline, semibold
QLabel *caption(const QString &text, QWidget *parent, bool secondary = false);
// One line, elided in the middle; the whole text is its accessible name and tool tip.
QLabel *monoPath(const QString &text, int pixelSize, QWidget *parent);
void setPath(QLabel *label, const QString &text);
// Text and label colours by design token: they follow the theme while the sheet is open.
void setSecondary(QWidget *widget);
void setToken(QWidget *widget, PelkToken token);
PelkToken toneToken(Tone tone);
// A colour fixed once, from the widget's palette of now: only for a colour chosen again on
// every change (a row's state), never for one that should follow the theme by itself.
void setColour(QWidget *widget, const QColor &colour);

// The button bar: flexible space, "Cancel" (Escape rejects the sheet), the default button.
// Gives the default button.
QPushButton *buttonBar(QVBoxLayout *column, QDialog *sheet, const QString &defaultTitle, QHBoxLayout **bar = nullptr);

} // namespace SheetChrome

} // namespace Pelk
