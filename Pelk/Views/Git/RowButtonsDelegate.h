#pragma once

#include "Views/Sheets/RowButtonClicks.h"

#include <QIcon>
#include <QList>
#include <QPersistentModelIndex>
#include <QRect>
#include <QString>
#include <QStyledItemDelegate>

class QAbstractItemView;

namespace Pelk {

// A row delegate whose rows carry small push buttons that it draws itself (no widget per row).
// The mouse presses them; so does the keyboard on the current row: Left and Right move the
// focus ring between the row's buttons, Space or Return presses the one it is on. Subclasses
// say where each row's buttons stand and whether they can be pressed now.
class RowButtonsDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    struct Button
    {
        QRect rect;
        QString text;
        QIcon icon;
        QString help;            // the tooltip
        bool enabled = true;
        bool destructive = false; // its title in red
    };

    explicit RowButtonsDelegate(QAbstractItemView *view);

    QAbstractItemView *view() const { return m_view; }

    // The buttons of the row at index when it is drawn in `row`.
    virtual QList<Button> buttons(const QRect &row, const QModelIndex &index) const = 0;

    // Which button of the current row the keyboard is on: the first on a row it has just
    // reached, so a destructive button never carries over to another row.
    int focusedButton() const;
    void setFocusedButton(int button);
    // Presses a row's button as a click would; false when it is missing or disabled.
    bool press(const QModelIndex &index, int button);

    bool helpEvent(QHelpEvent *event, QAbstractItemView *view, const QStyleOptionViewItem &option,
                   const QModelIndex &index) override;

Q_SIGNALS:
    // `rect` is where the button stands in the view's viewport.
    void pressed(const QModelIndex &index, int button, const QRect &rect);

protected:
    void paintButtons(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const;
    bool editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
                     const QModelIndex &index) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QList<Button> buttonsAt(const QModelIndex &index) const;

    QAbstractItemView *m_view;
    QPersistentModelIndex m_focusedRow;
    int m_focused = 0;
    RowButtonClicks m_clicks;
};

} // namespace Pelk
