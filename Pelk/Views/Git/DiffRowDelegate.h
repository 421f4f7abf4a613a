#pragma once

#include <QStyledItemDelegate>

namespace Pelk {

// Draws one row of the diff sheet (DiffRowsModel), in either layout: the blame cell while the
// model shows blame, the old-side and new-side line numbers, and the line's text in the
// monospaced font on the background of its kind. A filler of the side-by-side layout is an
// empty row of the same height. Every row is `rowHeight` high and as wide as the widest shown
// line, so a list lays out all rows at once and paints only those on screen.
class DiffRowDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    static constexpr int rowHeight = 18;
    static constexpr int padding = 8;
    static constexpr int spacing = 6;
    static constexpr int numberWidth = 44;
    static constexpr int blameWidth = 160;

    using QStyledItemDelegate::QStyledItemDelegate;

    // Without them a row is the line's text alone (the staging view's diff panel).
    void setShowsLineNumbers(bool shows) { m_showsLineNumbers = shows; }

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    bool helpEvent(QHelpEvent *event, QAbstractItemView *view, const QStyleOptionViewItem &option,
                   const QModelIndex &index) override;

    // Where the blame cell of a row lies (empty while no blame shows).
    static QRect blameRect(const QRect &row, const QModelIndex &index);

private:
    int numbersWidth() const { return m_showsLineNumbers ? 2 * (numberWidth + spacing) : 0; }

    bool m_showsLineNumbers = true;
};

} // namespace Pelk
