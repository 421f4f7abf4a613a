#pragma once

#include <QLayout>
#include <QList>
#include <QRectF>
#include <QSizeF>

#include <optional>

namespace Pelk {

// A layout that places its children at their size hints in rows, left to right, and starts a
// new row when the next child would pass the width; rows stack top to bottom, `spacing` apart,
// and are as tall as their tallest child. Nothing is justified, compressed or stretched.
//
// The wrap test counts the spacing after the previous child, the width it needs includes the
// spacing after the last child of its widest row (two 50-wide children, spacing 4: 108), and a
// child wider than the limit always starts a row of its own, also as the first child (then
// the first row is empty and the child sits `spacing` below the top). It keeps nothing between
// measurements.
class FlowLayout : public QLayout
{
    Q_OBJECT
public:
    explicit FlowLayout(qreal spacing, QWidget *parent = nullptr);
    ~FlowLayout() override;

    // The two steps on the children's ideal sizes, in order: the size needed for a width limit
    // (none: one row), and each child's rectangle within bounds.
    static QSizeF sizeThatFits(std::optional<qreal> width, const QList<QSizeF> &children, qreal spacing);
    static QList<QRectF> place(const QRectF &bounds, const QList<QSizeF> &children, qreal spacing);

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
    QList<QSizeF> idealSizes() const;

    QList<QLayoutItem *> m_items;
    qreal m_spacing;
};

} // namespace Pelk
