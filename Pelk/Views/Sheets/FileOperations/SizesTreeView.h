#pragma once

#include "Sizes/SizesTree.h"

#include <QTreeWidget>

#include <optional>

namespace Pelk {

// The size tree of a scan: one row per item with its size and a bar of its share of the
// whole tree (the same scale for every row). Rows start collapsed; a folder's rows are made
// when it is first expanded, at most 50 of them, then a "… N more" line.
class SizesTreeView : public QTreeWidget
{
    Q_OBJECT
public:
    static constexpr int shownChildren = 50;

    explicit SizesTreeView(QWidget *parent = nullptr);

    // Shows tree from its root (none: empty). The tree is kept by the view while it is shown:
    // the rows refer to its nodes.
    void setTree(std::optional<SizesTree> tree);
    const std::optional<SizesTree> &tree() const { return m_tree; }

    // The share of the whole tree a row's bar shows (0 for a tree of 0 bytes).
    static double fraction(qint64 bytes, qint64 totalBytes);

private:
    QTreeWidgetItem *makeRow(const SizesNode &node);
    void fill(QTreeWidgetItem *row);

    std::optional<SizesTree> m_tree;
};

} // namespace Pelk
