#pragma once

#include "Views/DesignSystem/PelkSymbol.h"

#include <QString>
#include <QWidget>

class QAbstractItemView;
class QLabel;
class QLineEdit;
class QPainter;
class QPushButton;
class QStyleOptionViewItem;

namespace Pelk {

// The pieces that the list sheets (clipboard history, snippets) share: a header of a symbol,
// titles, a filter field and buttons over one content area that shows the list or an empty
// state, and buttons drawn inside list rows.
namespace ListSheetParts {

// The symbol in the accent colour at title-3 size.
QLabel *headerSymbol(PelkSymbol::Name name, QWidget *parent);
// A magnifying glass and a frameless field with the placeholder, on the field background with
// rounded corners, at most 220 pixels wide; field receives the line edit.
QWidget *filterField(const QString &placeholder, QLineEdit *&field, QWidget *parent);
// A header button that Return never presses by default.
QPushButton *headerButton(const QString &text, QWidget *parent);
// A button drawn in a row (small); with an icon and no text it shows only the icon.
void paintRowButton(QPainter *painter, const QStyleOptionViewItem &option, const QRect &rect, const QString &text,
                    const QIcon &icon = {});
// Plain text wrapped to width in at most maxLines lines, the last one cut at the end with "…"
// when more would follow: how many lines it takes, and drawing it from the top of rect.
int clampedLineCount(const QString &text, const QFont &font, int width, int maxLines);
void drawClampedText(QPainter *painter, const QRect &rect, const QString &text, const QFont &font, int maxLines);
// The selected row of a single-selection list, or -1.
int selectedRow(const QAbstractItemView *list);
// Moves the selection by step rows, staying inside the list; without a selection Down selects
// the first row and Up the last. For Up and Down typed in the sheet's filter field.
void moveSelection(QAbstractItemView *list, int step);
// The row's hover or selection background.
void paintRowBackground(QPainter *painter, const QStyleOptionViewItem &option);

} // namespace ListSheetParts

// The content-unavailable view: a large symbol, a title and one sentence, centred.
class EmptyStateView : public QWidget
{
    Q_OBJECT
public:
    EmptyStateView(PelkSymbol::Name symbol, QWidget *parent = nullptr);

    // With codeSpans, `text` between backticks in the description shows in a monospaced font
    // (the backticks do not show); everything else stays plain text.
    void setTexts(const QString &title, const QString &description, bool codeSpans = false);
    QString title() const;
    QString description() const { return m_descriptionText; } // as given

private:
    QLabel *m_title;
    QLabel *m_description;
    QString m_descriptionText;
};

} // namespace Pelk
