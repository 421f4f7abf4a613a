/*
 * Keeps four title cells lined up with the rows' columns and bound to the sort order in the user
 * defaults. A click stores the new order and reads it back at once through readOrder(), which
 * updates the cells and announces a change; a write made elsewhere reaches the same method through
 * a timer. Placement is a separate path: a resize or an event of the followed viewport measures
 * the insets again, and placeCells() turns them into cell frames.
 */
#include "FileListColumnHeader.h"

#include "FileRowLayout.h"
#include "HeaderCellButton.h"
#include "Platform/UserDefaults.h"
#include "Views/DesignSystem/PelkSurface.h"

#include <QEvent>
#include <QPainter>

#include <algorithm>
#include <array>
#include <utility>

namespace Pelk {

namespace {
constexpr int headerHeight = 28;
} // namespace

FileListColumnHeader::FileListColumnHeader(QWidget *parent) : FileListColumnHeader(UserDefaults::standard(), parent) {}

FileListColumnHeader::FileListColumnHeader(UserDefaults &defaults, QWidget *parent) : QWidget(parent), m_defaults(defaults)
{
    setAccessibleName(QStringLiteral("Column headers"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    const std::array<std::pair<FileListSortKey, Qt::Alignment>, 4> columns = {{
        {FileListSortKey::name, Qt::AlignLeft},
        {FileListSortKey::size, Qt::AlignRight},
        {FileListSortKey::kind, Qt::AlignLeft},
        {FileListSortKey::modified, Qt::AlignRight},
    }};
    for (size_t i = 0; i < columns.size(); ++i) {
        auto *cell = new HeaderCellButton(columns[i].first, columns[i].second, this);
        connect(cell, &QAbstractButton::clicked, this, [this, key = columns[i].first] { click(key); });
        m_cells[i] = cell;
    }
    // The two keys change one after the other; reading them once both are written announces
    // one new order instead of a half-written one.
    m_readLater.setSingleShot(true);
    // Zero fires on the next pass of the event loop, after the code writing both keys has
    // returned.
    m_readLater.setInterval(0);
    connect(&m_readLater, &QTimer::timeout, this, &FileListColumnHeader::readOrder);
    for (const QString &key : {FileListSortSettings::keyDefaultsKey, FileListSortSettings::directionDefaultsKey})
        m_defaults.observe(key, this, [this] { m_readLater.start(); });
    readOrder();
}

// Lasts only while no view is followed: matchViewport() overwrites the inset with a measured one.
void FileListColumnHeader::setTrailingInset(int pixels)
{
    m_trailingInset = std::max(0, pixels);
    placeCells();
}

// Null ends the following and leaves the last insets in place, as matchViewport() then returns
// early.
void FileListColumnHeader::followViewport(QAbstractScrollArea *view)
{
    if (m_followed)
        m_followed->viewport()->removeEventFilter(this);
    m_followed = view;
    if (view)
        view->viewport()->installEventFilter(this);
    matchViewport();
}

void FileListColumnHeader::matchViewport()
{
    if (!m_followed)
        return;
    QWidget *port = m_followed->viewport();
    // While the empty state stands in for the rows, the hidden viewport keeps a stale size.
    if (!port->isVisibleTo(window())) {
        m_leadingInset = 0;
        m_trailingInset = 0;
        placeCells();
        return;
    }
    // Both positions are taken in window coordinates, as the viewport need not be a child of the
    // header. With a header 600 wide and a viewport 585 wide starting 1 pixel in, the trailing
    // inset is 600 - 1 - 585 = 14.
    const int left = port->mapTo(window(), QPoint(0, 0)).x() - mapTo(window(), QPoint(0, 0)).x();
    m_leadingInset = std::max(0, left);
    m_trailingInset = std::max(0, width() - left - port->width());
    placeCells();
}

bool FileListColumnHeader::eventFilter(QObject *watched, QEvent *event)
{
    static constexpr std::array placing{QEvent::Resize, QEvent::Move, QEvent::Show, QEvent::Hide};
    if (m_followed && watched == m_followed->viewport() && std::ranges::find(placing, event->type()) != placing.end())
        matchViewport();
    return QWidget::eventFilter(watched, event);
}

QSize FileListColumnHeader::sizeHint() const
{
    return QSize(480, headerHeight);
}

QSize FileListColumnHeader::minimumSizeHint() const
{
    return QSize(0, headerHeight);
}

void FileListColumnHeader::click(FileListSortKey key)
{
    // Starts from the stored order, not m_order, which may lag behind a write whose timer has not
    // fired yet.
    FileListSortSettings::store(m_defaults, FileListSortSettings::afterHeaderClick(FileListSortSettings::load(m_defaults), key));
    readOrder();
}

void FileListColumnHeader::readOrder()
{
    const FileListSortOrder order = FileListSortSettings::load(m_defaults);
    // The cells are set before the comparison, so the first read marks the active column even when
    // the stored order equals the initial m_order.
    for (HeaderCellButton *cell : m_cells)
        cell->setState(cell->key() == order.key, order.direction);
    if (order == m_order)
        return;
    // Set before the signal, so a slot calling order() gets the new value.
    m_order = order;
    Q_EMIT orderChanged(order);
}

void FileListColumnHeader::placeCells()
{
    const QRectF content = QRectF(rect()).adjusted(m_leadingInset, 0, -m_trailingInset, 0);
    const FileRowLayout::Cells cells = FileRowLayout::cells(content, FileRowLayout::headerIconSlot);
    // Must keep the constructor's column order, since frames[i] places m_cells[i].
    const std::array<QRectF, 4> frames = {cells.name, cells.size, cells.kind, cells.modified};
    for (size_t i = 0; i < m_cells.size(); ++i) {
        const QRectF &frame = frames[i];
        // A column the rows leave out of a narrow list has no title either.
        m_cells[i]->setVisible(!frame.isEmpty());
        // Capped at the header's height and centred: a hint of 20 in 28 pixels starts at y = 4.
        const int height = std::min(m_cells[i]->sizeHint().height(), this->height());
        m_cells[i]->setGeometry(QRect(int(frame.left()), (this->height() - height) / 2, int(frame.width()), height));
    }
}

void FileListColumnHeader::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    PelkSurface::paintBar(&painter, rect(), palette());
}

void FileListColumnHeader::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    if (m_followed)
        matchViewport();
    else
        placeCells();
}

} // namespace Pelk
