/*
 * Shows a size tree whose rows are built on demand. setTree makes the root row only; expanding a
 * row emits itemExpanded, and fill then adds the rows one level below. makeRow stores a node's
 * address and its share of the total as item data, which fill and the delegates read back later.
 * The addresses point into m_tree, so rows must never outlive the tree they were made from.
 */
#include "SizesTreeView.h"

#include "Views/DesignSystem/PelkColor.h"
#include "Views/DesignSystem/PelkFont.h"
#include "Views/FileList/FileRowTexts.h"

#include <QHeaderView>
#include <QPainter>
#include <QStyledItemDelegate>

namespace Pelk {

namespace {

enum Column { nameColumn, sizeColumn, barColumn };
// nodeRole and filledRole are kept on the name column and fractionRole on the bar column;
// secondaryRole may be set on either text column. Reading a role from another column yields an
// invalid value.
constexpr int nodeRole = Qt::UserRole + 1;
constexpr int filledRole = Qt::UserRole + 2;
constexpr int fractionRole = Qt::UserRole + 3;
constexpr int secondaryRole = Qt::UserRole + 4;

// Texts marked secondary take the secondary colour of the palette they are painted with, so
// that they follow the theme while the tree is open.
class TextDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

protected:
    void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override
    {
        // The base call fills the option from the index, so the colour has to be changed after it.
        QStyledItemDelegate::initStyleOption(option, index);
        if (index.data(secondaryRole).toBool())
            option->palette.setColor(QPalette::Text, PelkColor::secondary(option->palette));
    }
};

// The 80 × 6 bar: a faint track and the share in the accent colour.
class BarDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        const QVariant share = index.data(fractionRole);
        // The "… more" row carries no share and gets no bar at all, whereas a share of 0 still
        // gets the empty track.
        if (!share.isValid())
            return;
        // Taking 3 from the middle centres the 6 pixel height. With 4 pixels on either side the 80
        // pixel bar needs the 88 that sizeHint returns.
        const QRectF bar(option.rect.left() + 4, option.rect.center().y() - 3, 80, 6);
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        painter->setPen(Qt::NoPen);
        painter->setBrush(PelkColor::withAlpha(PelkColor::tertiary(option.palette), 0.4));
        painter->drawRoundedRect(bar, 2, 2);
        const double fraction = share.toDouble();
        if (fraction > 0) {
            painter->setBrush(PelkColor::accent(option.palette));
            // A share of 0.25 fills 80 × 0.25 = 20 pixels, drawn over the track from its left end.
            painter->drawRoundedRect(QRectF(bar.left(), bar.top(), bar.width() * fraction, bar.height()), 2, 2);
        }
        painter->restore();
    }
    QSize sizeHint(const QStyleOptionViewItem &, const QModelIndex &) const override { return {88, 18}; }
};

} // namespace

SizesTreeView::SizesTreeView(QWidget *parent) : QTreeWidget(parent)
{
    setObjectName(QStringLiteral("sizes.tree"));
    setColumnCount(3);
    setHeaderHidden(true);
    setUniformRowHeights(true);
    setFrameShape(QFrame::NoFrame);
    setSelectionMode(QAbstractItemView::NoSelection);
    setIndentation(16);
    // The click handler below already toggles rows; the built-in double-click toggle would work
    // against it.
    setExpandsOnDoubleClick(false);
    // A bar that is always there keeps the viewport's width constant, so the columns do not shift
    // when opened rows overflow the view.
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setItemDelegateForColumn(barColumn, new BarDelegate(this));
    setItemDelegateForColumn(nameColumn, new TextDelegate(this));
    setItemDelegateForColumn(sizeColumn, new TextDelegate(this));
    header()->setStretchLastSection(false);
    header()->setSectionResizeMode(nameColumn, QHeaderView::Stretch);
    header()->setSectionResizeMode(sizeColumn, QHeaderView::ResizeToContents);
    header()->setSectionResizeMode(barColumn, QHeaderView::Fixed);
    header()->resizeSection(barColumn, 92);
    // A click anywhere on a folder's row opens or closes it; a file's row does nothing.
    connect(this, &QTreeWidget::itemClicked, this, [](QTreeWidgetItem *row) {
        // An unopened folder has no child rows yet, so childCount alone would never let it open;
        // the indicator policy set in makeRow marks it.
        if (row->childIndicatorPolicy() == QTreeWidgetItem::ShowIndicator || row->childCount() > 0)
            row->setExpanded(!row->isExpanded());
    });
    // Tied to the expansion and not to the click, so that opening a row by its arrow or the
    // keyboard fills it too.
    connect(this, &QTreeWidget::itemExpanded, this, &SizesTreeView::fill);
}

double SizesTreeView::fraction(qint64 bytes, qint64 totalBytes)
{
    return totalBytes > 0 ? double(bytes) / double(totalBytes) : 0.0;
}

void SizesTreeView::setTree(std::optional<SizesTree> tree)
{
    // The old rows hold addresses of nodes in the old tree, so they go before it is replaced. The
    // new tree must be in m_tree before makeRow runs, which reads the total from there.
    clear();
    m_tree = std::move(tree);
    if (m_tree)
        addTopLevelItem(makeRow(m_tree->root()));
}

QTreeWidgetItem *SizesTreeView::makeRow(const SizesNode &node)
{
    auto *row = new QTreeWidgetItem({node.displayName(), FileRowText::byteCount(node.totalBytes()), QString()});
    // Having children is what makes a node a folder here; a node without them gets the file icon
    // and no arrow.
    const bool folder = !node.children().empty();
    row->setIcon(nameColumn, QIcon::fromTheme(folder ? QStringLiteral("folder") : QStringLiteral("text-x-generic")));
    row->setFont(sizeColumn, PelkFont::mono(font(), 11));
    row->setData(sizeColumn, secondaryRole, true);
    row->setTextAlignment(sizeColumn, Qt::AlignRight | Qt::AlignVCenter);
    row->setData(nameColumn, nodeRole, QVariant::fromValue(quintptr(&node)));
    // Measured against the root, not the parent: 1000 bytes in a tree of 4000 give 0.25 at
    // whatever depth.
    row->setData(barColumn, fractionRole, fraction(node.totalBytes(), m_tree->root().totalBytes()));
    row->setChildIndicatorPolicy(folder ? QTreeWidgetItem::ShowIndicator : QTreeWidgetItem::DontShowIndicator);
    return row;
}

// The rows below a folder are made the first time it opens.
void SizesTreeView::fill(QTreeWidgetItem *row)
{
    // Each later expansion emits the signal again; without this flag the rows would be added a
    // second time.
    if (row->data(nameColumn, filledRole).toBool())
        return;
    row->setData(nameColumn, filledRole, true);
    const auto *node = reinterpret_cast<const SizesNode *>(row->data(nameColumn, nodeRole).value<quintptr>());
    // A row without a stored address, such as the "… more" line, reads back as 0.
    if (!node)
        return;
    QList<QTreeWidgetItem *> rows;
    const std::span<const SizesNode> children = node->children();
    // With 120 children this makes 50 rows and the line "… 70 more"; with exactly 50 there is no
    // extra line. The children keep the node's order.
    const qsizetype shown = std::min<qsizetype>(qsizetype(children.size()), shownChildren);
    for (qsizetype index = 0; index < shown; ++index)
        rows.append(makeRow(children[size_t(index)]));
    if (qsizetype(children.size()) > shownChildren) {
        auto *more = new QTreeWidgetItem({QStringLiteral("… %1 more").arg(qsizetype(children.size()) - shownChildren)});
        more->setData(nameColumn, secondaryRole, true);
        more->setFont(nameColumn, PelkFont::caption(font()));
        more->setFlags(Qt::ItemIsEnabled);
        rows.append(more);
    }
    // Handing over the whole list at once spares the view a separate insertion for each row.
    row->addChildren(rows);
}

} // namespace Pelk
