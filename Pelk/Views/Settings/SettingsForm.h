#pragma once

#include <QString>
#include <QWidget>

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QVBoxLayout;

namespace Pelk {

class SettingsSection;

// The grouped form of a settings pane: sections one below the other, each a header (a symbol
// and a title), a card holding its rows (a thin line between two rows) and an optional footer
// in the caption font. Panes build their rows with the section's helpers; a control carries
// the name of the preference it edits as its object name.
class SettingsForm : public QWidget
{
    Q_OBJECT
public:
    explicit SettingsForm(QWidget *parent = nullptr);
    // A form that fills the pane: the pane's only content.
    static SettingsForm *filling(QWidget *pane);

    SettingsSection *addSection(const QString &title, const QString &symbol, const QString &footer = {});
    // A widget under the last section (a list, a bar of buttons), outside any card.
    void addWidget(QWidget *widget);

private:
    QVBoxLayout *m_column;
};

// The card of one section.
class SettingsSection : public QWidget
{
    Q_OBJECT
public:
    explicit SettingsSection(QWidget *parent = nullptr);

    // Adds the row; gives the line drawn above it (none for the first row), which a row that
    // comes and goes hides with it.
    QWidget *addRow(QWidget *row);
    // [symbol] title (caption under it) ... control
    QWidget *addControlRow(const QString &title, const QString &symbol, QWidget *control, const QString &caption = {});
    // A switch whose label is the title, with the caption under it.
    QCheckBox *addSwitch(const QString &title, const QString &symbol, const QString &caption = {});
    // A button with its symbol at the leading edge of a row of its own; a destructive one is
    // drawn in red.
    QPushButton *addButton(const QString &title, const QString &symbol, bool destructive = false);
    // A picker at the trailing edge of a titled row.
    QComboBox *addPicker(const QString &title, const QString &symbol, const QString &caption = {});

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QVBoxLayout *m_rows;
};

// Pieces of rows, for rows the helpers above do not cover.
namespace SettingsRows {
// The symbol as a small image in the secondary colour (empty for an unknown name).
QLabel *symbol(const QString &systemName, QWidget *parent, int side = 16);
// A caption: the caption font in the secondary colour, wrapping.
QLabel *caption(const QString &text, QWidget *parent);
// A row's label: [symbol] title with the caption under it.
QWidget *label(const QString &title, const QString &symbol, const QString &caption, QWidget *parent);
// A row: the given widgets side by side with the row's margins.
QWidget *row(QWidget *parent);
// Combo boxes in a scrolling pane keep the wheel for the pane unless they have the focus.
void keepWheelForScrolling(QComboBox *picker);
} // namespace SettingsRows

} // namespace Pelk
