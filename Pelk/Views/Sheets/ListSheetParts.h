#pragma once

#include "Views/DesignSystem/PelkSymbol.h"

#include <QString>
#include <QWidget>

class QLabel;
class QLineEdit;
class QAbstractItemView;
class QPainter;
class QPushButton;
class QStyleOptionViewItem;

namespace Pelk {

// The pieces of the list sheets (ListSheet): header parts, the empty state, and the text and
// buttons their row delegates draw.
namespace ListSheetParts {

// The symbol in the accent colour at title-3 size.
QLabel *headerSymbol(PelkSymbol::Name name, QWidget *parent);
// A magnifying glass and a frameless field with the placeholder, on the field background with
// rounded corners, at most 220 pixels wide; field receives the line edit.
QWidget *filterField(const QString &placeholder, QLineEdit *&field, QWidget *parent);
// The sheet's title in the title font over a subtitle in the secondary style.
QWidget *headerTitles(const QString &title, const QString &subtitle, QWidget *parent);
// A header button that Return never presses by default.
QPushButton *headerButton(const QString &text, QWidget *parent);
// A button drawn in a row (small); with an icon and no text it shows only the icon. A focused
// one shows the focus ring (the keyboard would press it).
void paintRowButton(QPainter *painter, const QStyleOptionViewItem &option, const QRect &rect, const QString &text,
                    const QIcon &icon = {}, bool enabled = true, bool focused = false);
// Plain text wrapped to width in at most maxLines lines, the last one cut at the end with "…"
// when more would follow: how many lines it takes, and drawing it from the top of rect.
int clampedLineCount(const QString &text, const QFont &font, int width, int maxLines);
// Draws what clampedLineCount counts; a line break shown as "⏎" (a preview's) is painted as a
// symbol in the room the font gives it, since few fonts hold the character.
void drawClampedText(QPainter *painter, const QRect &rect, const QString &text, const QFont &font, int maxLines);
// Moves the list's current row by step within its rows (the first row when none is current):
// the Up and Down keys of a sheet's filter field, so the list is read without leaving the field.
void stepCurrentRow(QAbstractItemView *list, int step);
// The row's hover or selection background.
void paintRowBackground(QPainter *painter, const QStyleOptionViewItem &option);

} // namespace ListSheetParts

// The content-unavailable view: a large symbol, a title and one sentence (none when empty), centred.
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
