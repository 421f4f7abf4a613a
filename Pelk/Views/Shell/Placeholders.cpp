/*
 * Builds small widgets that say a feature is not available yet, plus one working control, the
 * button that shows or hides the terminal. That button does not own the setting: it starts from
 * SheetState and then follows it through signals in both directions. The two strips are created
 * without a parent, so the caller has to place them in a layout or own them.
 */
#include "Placeholders.h"

#include "Views/DesignSystem/PaletteFollower.h"
#include "Views/DesignSystem/PelkColor.h"
#include "Views/DesignSystem/PelkFont.h"
#include "Views/Sheets/SheetState.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>

namespace Pelk::Placeholders {

QWidget *note(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setFont(PelkFont::caption(label->font()));
    PaletteFollower::setRole(label, QPalette::WindowText, PelkToken::secondary);
    label->setMargin(8);
    label->setWordWrap(true);
    return label;
}

QDialog *sheet(const QString &title, QWidget *parent)
{
    // The dialog is returned unshown and does not delete itself on closing; without a parent, the
    // caller has to delete it.
    auto *sheet = new QDialog(parent);
    sheet->setWindowTitle(title);
    auto *column = new QVBoxLayout(sheet);
    column->addWidget(new QLabel(QStringLiteral("%1 is not available yet.").arg(title), sheet));
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Close, sheet);
    QObject::connect(buttons, &QDialogButtonBox::rejected, sheet, &QDialog::reject);
    column->addWidget(buttons);
    return sheet;
}

namespace {
QWidget *bar(const QString &text, int height)
{
    auto *strip = new QWidget;
    strip->setFixedHeight(height);
    auto *layout = new QHBoxLayout(strip);
    layout->setContentsMargins(4, 0, 4, 0);
    // The cast holds because note creates a QLabel and returns it as a QWidget. Wrapping goes off
    // again because the strip's height is fixed.
    auto *label = static_cast<QLabel *>(note(text, strip));
    label->setWordWrap(false);
    label->setMargin(2);
    layout->addWidget(label);
    layout->addStretch();
    return strip;
}
} // namespace

QWidget *queueStrip()
{
    return bar(QStringLiteral("The transfer queue strip is not available yet."), 26);
}

QWidget *terminalToggle(SheetState &sheets)
{
    auto *strip = new QWidget;
    strip->setFixedHeight(24);
    auto *layout = new QHBoxLayout(strip);
    layout->setContentsMargins(6, 0, 6, 0);
    auto *toggle = new QToolButton(strip);
    toggle->setObjectName(QStringLiteral("terminalToggleButton"));
    toggle->setText(QStringLiteral("Terminal"));
    toggle->setCheckable(true);
    toggle->setAutoRaise(true);
    toggle->setChecked(sheets.terminalVisible());
    // The two connections do not loop: toggled is emitted when the checked state changes, so
    // setting the value the button already has ends the round.
    QObject::connect(toggle, &QToolButton::toggled, &sheets, [&sheets](bool on) { sheets.setTerminalVisible(on); });
    QObject::connect(&sheets, &SheetState::terminalVisibleChanged, toggle,
                     [toggle, &sheets] { toggle->setChecked(sheets.terminalVisible()); });
    layout->addWidget(toggle);
    layout->addStretch();
    return strip;
}

} // namespace Pelk::Placeholders
