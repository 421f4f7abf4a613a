/*
 * Draws the grouped results and keeps the header of the topmost visible section in sight while its
 * rows scroll. The delegate learns from the model's roles which kind a row is and paints it; the
 * view then paints one more header over the finished list. That pinned header is paint and not an
 * item, so painting, double clicks and tooltips each ask pinnedHeader() where it lies before they
 * turn to the rows beneath. Its place is worked out afresh from the scroll position on each call,
 * so there is no stored position to keep in step.
 */
#include "SearchResultsView.h"

#include "SearchResultsModel.h"

#include "Views/DesignSystem/PelkColor.h"
#include "Views/DesignSystem/PelkFont.h"
#include "Views/DesignSystem/PelkSymbol.h"

#include <QFontDatabase>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QToolTip>

namespace Pelk {

namespace {

// Widths in pixels. Result rows are inset by 24 against 12 for headers, which sets them off under
// their folder.
constexpr int kHeaderPadding = 12;
constexpr int kRowPadding = 24;
constexpr int kSymbolWidth = 16;
constexpr int kSizeWidth = 70;
constexpr int kDateWidth = 88;

QFont monospacedCaption(const QFont &base)
{
    // The system's fixed-width font at the caption's size, so digits take equal widths in counts
    // and sizes.
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setPixelSize(PelkFont::caption(base).pixelSize());
    return font;
}

QFont callout(const QFont &base)
{
    return PelkFont::body(base, 12);
}

} // namespace

QSize SearchResultsDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const bool isHeader = index.data(SearchResultsModel::IsHeaderRole).toBool();
    return QSize(option.rect.width(), isHeader ? headerHeight : rowHeight);
}

void SearchResultsDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    // The base class is not called, so no selection or hover background appears; what a row shows
    // comes from the two paint functions alone.
    if (index.data(SearchResultsModel::IsHeaderRole).toBool()) {
        paintHeader(painter, option.rect, option.palette, option.font, index.data(Qt::DisplayRole).toString(),
                    index.data(SearchResultsModel::CountRole).toInt());
        return;
    }
    paintRow(painter, option.rect, option.palette, option.font, index);
}

// Folder symbol, the folder's path shortened in the middle, and the count at the far end, on
// the header material.
void SearchResultsDelegate::paintHeader(QPainter *painter, const QRect &rect, const QPalette &palette, const QFont &font,
                                        const QString &path, int count)
{
    // Works from plain values and not from an index or a style option, so the view can draw the
    // pinned header with the same code.
    painter->save();
    painter->fillRect(rect, PelkColor::barMaterial(palette));
    const QRect inner = rect.adjusted(kHeaderPadding, 0, -kHeaderPadding, 0);
    const QFont caption = PelkFont::caption(font);
    const QRectF symbol(inner.left(), inner.center().y() - 6.5, 13, 13);
    PelkSymbol::paint(painter, symbol, PelkSymbol::Name::folder, PelkColor::accent(palette));

    const QFont countFont = monospacedCaption(font);
    const QString countText = QString::number(count);
    const int countWidth = QFontMetrics(countFont).horizontalAdvance(countText);
    painter->setFont(countFont);
    painter->setPen(PelkColor::secondary(palette));
    painter->drawText(QRect(inner.right() - countWidth, inner.top(), countWidth, inner.height()), Qt::AlignVCenter | Qt::AlignRight,
                      countText);

    QFont pathFont = caption;
    pathFont.setWeight(QFont::Medium);
    painter->setFont(pathFont);
    painter->setPen(PelkColor::primary(palette));
    const int left = int(symbol.right()) + 6;
    // The path gets what the symbol and the count leave, with gaps of 6. In a rectangle 640 wide
    // at x 0, inner runs from 12 to 627 and the symbol ends at 25, so left is 31; a count 20 wide
    // leaves 627 - 20 - 6 - 31 = 570.
    const QRect pathRect(left, inner.top(), inner.right() - countWidth - 6 - left, inner.height());
    painter->drawText(pathRect, Qt::AlignVCenter | Qt::AlignLeft,
                      QFontMetrics(pathFont).elidedText(path, Qt::ElideMiddle, pathRect.width()));
    painter->restore();
}

// Symbol (folder or document), the name, then the size and the date right-aligned in their
// own columns when they are known.
void SearchResultsDelegate::paintRow(QPainter *painter, const QRect &rect, const QPalette &palette, const QFont &font,
                                     const QModelIndex &index)
{
    painter->save();
    const QRect inner = rect.adjusted(kRowPadding, 0, -kRowPadding, 0);
    const bool isDirectory = index.data(SearchResultsModel::IsDirectoryRole).toBool();
    // 13 wide with 1.5 on either side fills the 16 of kSymbolWidth.
    const QRectF symbol(inner.left() + 1.5, inner.center().y() - 6.5, 13, 13);
    PelkSymbol::paint(painter, symbol, isDirectory ? PelkSymbol::Name::folder : PelkSymbol::Name::doc,
                      PelkColor::accent(palette));

    // The right edge of the space still free; each column that is drawn moves it left by its width
    // and a gap of 8. In a row 640 wide at x 0 it starts at 615, is 519 after the date and 441
    // after the size, and the name gets 441 - 48 = 393. A missing text takes no room, so the name
    // is wider until the facts arrive.
    int right = inner.right();
    const QString date = index.data(SearchResultsModel::DateTextRole).toString();
    const QFont caption = PelkFont::caption(font);
    painter->setPen(PelkColor::secondary(palette));
    if (!date.isEmpty()) {
        painter->setFont(caption);
        painter->drawText(QRect(right - kDateWidth, inner.top(), kDateWidth, inner.height()), Qt::AlignVCenter | Qt::AlignRight,
                          date);
        right -= kDateWidth + 8;
    }
    const QString size = index.data(SearchResultsModel::SizeTextRole).toString();
    if (!size.isEmpty()) {
        painter->setFont(monospacedCaption(font));
        painter->drawText(QRect(right - kSizeWidth, inner.top(), kSizeWidth, inner.height()), Qt::AlignVCenter | Qt::AlignRight,
                          size);
        right -= kSizeWidth + 8;
    }

    const QFont nameFont = callout(font);
    painter->setFont(nameFont);
    painter->setPen(PelkColor::primary(palette));
    const int left = inner.left() + kSymbolWidth + 8;
    const QRect nameRect(left, inner.top(), right - left, inner.height());
    painter->drawText(nameRect, Qt::AlignVCenter | Qt::AlignLeft,
                      QFontMetrics(nameFont).elidedText(index.data(Qt::DisplayRole).toString(), Qt::ElideMiddle,
                                                        nameRect.width()));
    painter->restore();
}

SearchResultsView::SearchResultsView(SearchResultsModel *model, QWidget *parent) : QListView(parent), m_model(model)
{
    setModel(model);
    setItemDelegate(new SearchResultsDelegate(this));
    setSelectionMode(QAbstractItemView::NoSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Scrolling by pixels lets a header slide partly out of view, which the push in pinnedHeader()
    // needs to look continuous.
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    // Names and paths are shortened to the width of the row, so there is nothing to scroll to
    // sideways.
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFrameShape(QFrame::NoFrame);
    setMouseTracking(true);
    setAccessibleName(QStringLiteral("Search results"));
    // Rows are laid out as they scroll into view, a batch at a time.
    setLayoutMode(QListView::Batched);
    setBatchSize(64);
}

QString SearchResultsView::emptyText()
{
    return QStringLiteral("No results yet \u2014 enter a query above.");
}

bool SearchResultsView::showsEmptyState() const
{
    return m_model->rowCount() == 0 && !m_running;
}

void SearchResultsView::setRunning(bool running)
{
    if (running == m_running)
        return;
    m_running = running;
    // The empty-state text depends on this flag as well as on the model, and a change of the flag
    // alone would not cause a repaint.
    viewport()->update();
}

std::pair<QRect, int> SearchResultsView::pinnedHeader() const
{
    // The row under the top edge decides whose header is pinned; with no row there, nothing is
    // pinned.
    const QModelIndex top = indexAt(QPoint(1, 0));
    if (!top.isValid())
        return {{}, -1};
    const int header = m_model->headerRowOf(top.row());
    const QRect headerRect = visualRect(m_model->index(header));
    if (headerRect.top() >= 0)
        return {{}, -1}; // the header is in its own place
    QRect pinned(0, 0, viewport()->width(), headerRect.height());
    // The next section's header pushes the pinned one up as it arrives.
    for (int row = top.row() + 1; row < m_model->rowCount(); ++row) {
        if (!m_model->index(row).data(SearchResultsModel::IsHeaderRole).toBool())
            continue;
        const QRect next = visualRect(m_model->index(row));
        // With a pinned height of 26 and the next header at 10, the top moves to 10 - 26 = -16, so
        // the two headers touch without overlapping.
        if (next.top() < pinned.height())
            pinned.moveTop(next.top() - pinned.height());
        // Later headers lie further down, so the nearest one settles the position.
        break;
    }
    return {pinned, header};
}

int SearchResultsView::pinnedHeaderRow() const
{
    return pinnedHeader().second;
}

void SearchResultsView::paintEvent(QPaintEvent *event)
{
    // The list is painted first because the pinned header has to cover the rows that pass under
    // it.
    QListView::paintEvent(event);
    QPainter painter(viewport());
    if (m_model->rowCount() == 0) {
        // While a search runs without results so far, the viewport stays blank.
        if (showsEmptyState()) {
            painter.setFont(PelkFont::caption(font()));
            painter.setPen(PelkColor::secondary(palette()));
            painter.drawText(viewport()->rect().adjusted(12, 12, -12, -12), Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap,
                             emptyText());
        }
        return;
    }
    const auto [rect, row] = pinnedHeader();
    if (row < 0)
        return;
    const QModelIndex header = m_model->index(row);
    SearchResultsDelegate::paintHeader(&painter, rect, palette(), font(), header.data(Qt::DisplayRole).toString(),
                                       header.data(SearchResultsModel::CountRole).toInt());
}

void SearchResultsView::mouseDoubleClickEvent(QMouseEvent *event)
{
    // The base class's handler is not called, so the list's own doubleClicked and activated
    // signals do not fire for these clicks; the two signals below take their place.
    if (event->button() != Qt::LeftButton)
        return;
    const auto [pinnedRect, pinnedRow] = pinnedHeader();
    // The pinned header is asked first, since indexAt() knows nothing of it and would return the
    // row hidden beneath.
    QModelIndex index = pinnedRow >= 0 && pinnedRect.contains(event->position().toPoint())
                            ? m_model->index(pinnedRow)
                            : indexAt(event->position().toPoint());
    if (!index.isValid())
        return;
    const QUrl url = index.data(SearchResultsModel::UrlRole).toUrl();
    // For a result, the flag sent along is also false while the item's facts are still unknown.
    if (index.data(SearchResultsModel::IsHeaderRole).toBool())
        Q_EMIT revealRequested(url);
    else
        Q_EMIT openRequested(url, index.data(SearchResultsModel::IsDirectoryRole).toBool());
}

// The pinned header answers for itself, help text included.
bool SearchResultsView::viewportEvent(QEvent *event)
{
    if (event->type() == QEvent::ToolTip) {
        auto *help = static_cast<QHelpEvent *>(event);
        const auto [pinnedRect, pinnedRow] = pinnedHeader();
        // The base class would look up the help text of the row beneath; returning true ends the
        // event here.
        if (pinnedRow >= 0 && pinnedRect.contains(help->pos())) {
            QToolTip::showText(help->globalPos(), SearchResultsModel::revealHelp(), viewport());
            return true;
        }
    }
    return QListView::viewportEvent(event);
}

} // namespace Pelk
