#pragma once

#include <QLayout>
#include <QList>

namespace Pelk {

// A row of buttons that stays one piece: all of them side by side at their own widths when
// the width allows, else folded into even rows (two columns sharing the width, then one), each
// button stretched to its cell, never a lone button wrapped onto a line of its own. The
// margins of its contents are kept.
class FoldingRow : public QLayout
{
    Q_OBJECT
public:
    explicit FoldingRow(int spacing, QWidget *parent = nullptr);
    ~FoldingRow() override;

    // How many columns the row takes at a width: every child when they fit, else the half of
    // them (rounded up) when that fits, else one.
    int columnsAt(int width) const;

    void addItem(QLayoutItem *item) override;
    int count() const override { return int(m_items.size()); }
    QLayoutItem *itemAt(int index) const override { return m_items.value(index); }
    QLayoutItem *takeAt(int index) override;
    Qt::Orientations expandingDirections() const override { return {}; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSize() const override;
    void setGeometry(const QRect &rect) override;

private:
    QList<QSize> sizes() const;
    int oneRowWidth() const;
    int columnWidth(int columns) const;
    int rowHeight() const;

    QList<QLayoutItem *> m_items;
    int m_gap;
};

} // namespace Pelk
