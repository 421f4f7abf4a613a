#include "DualPaneSplitter.h"

#include "Models/AppState/WindowDefaults.h"
#include "Platform/UserDefaults.h"
#include "Views/DesignSystem/PelkColor.h"

#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace Pelk {

namespace {

// The divider: an invisible strip that takes the pointer, with the standard divider line in
// the middle of the 6-pixel gap between the panes. It reaches handleWidth into the left pane,
// so that a drag starting that close to the divider takes it (takesDrag), and shows the
// resize cursor wherever it does.
class DividerHandle : public QWidget
{
public:
    explicit DividerHandle(QWidget *parent) : QWidget(parent)
    {
        setCursor(Qt::SplitHCursor);
        setAccessibleName(QStringLiteral("Pane divider"));
        setAccessibleDescription(QStringLiteral("Drag to resize the panes"));
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        const int x = DualPaneSplitter::handleWidth + DualPaneSplitter::handleWidth / 2;
        painter.fillRect(QRect(x, 0, 1, height()), PelkColor::divider(palette()));
    }
};

} // namespace

DualPaneSplitter::DualPaneSplitter(QWidget *parent)
    : QWidget(parent)
    , m_handle(new DividerHandle(this))
{
    m_handle->installEventFilter(this);
    setMinimumWidth(2 * minimumSide + handleWidth);
    UserDefaults::standard().observe(WindowDefaults::splitFractionKey(), this, [this] { relayout(); });
}

void DualPaneSplitter::setPanes(QWidget *left, QWidget *right)
{
    m_left = left;
    m_right = right;
    for (QWidget *pane : {left, right}) {
        if (pane) {
            pane->setParent(this);
            pane->show();
        }
    }
    m_handle->raise();
    relayout();
}

double DualPaneSplitter::clampedFraction(double stored, double width)
{
    if (width <= 0)
        return stored;
    const double lo = minimumSide / width;
    const double hi = (width - minimumSide) / width;
    if (lo >= hi)
        return 0.5;
    return std::clamp(stored, lo, hi);
}

int DualPaneSplitter::leftWidth(double stored, double width)
{
    return std::max(int(clampedFraction(stored, width) * width), minimumSide);
}

bool DualPaneSplitter::takesDrag(double startX, double leftWidth)
{
    return std::abs(startX - leftWidth) <= handleWidth;
}

double DualPaneSplitter::draggedFraction(double dragStart, double dx, double width)
{
    if (width <= 0)
        return dragStart;
    return std::clamp(dragStart + dx / width, lowestStored, highestStored);
}

void DualPaneSplitter::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    relayout();
}

// Left at its share, the divider, then the right side with whatever is left (at least its
// minimum: a row too narrow for both is wider than the space it is given).
void DualPaneSplitter::relayout()
{
    const int w = width();
    const int h = height();
    const int left = leftWidth(WindowDefaults::splitFraction(), w);
    if (m_left)
        m_left->setGeometry(0, 0, left, h);
    // From handleWidth left of the divider to its right edge, both ends included (takesDrag).
    m_handle->setGeometry(left - handleWidth, 0, 2 * handleWidth + 1, h);
    if (m_right)
        m_right->setGeometry(left + handleWidth, 0, std::max(w - left - handleWidth, minimumSide), h);
}

bool DualPaneSplitter::beginDrag(double x)
{
    m_dragStart.reset();
    m_pressX = x;
    return takesDrag(x, leftWidth(WindowDefaults::splitFraction(), width()));
}

void DualPaneSplitter::dragTo(double x)
{
    if (!m_dragStart)
        m_dragStart = WindowDefaults::splitFraction();
    WindowDefaults::setSplitFraction(draggedFraction(*m_dragStart, x - m_pressX, width()));
}

bool DualPaneSplitter::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != m_handle)
        return QWidget::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto *mouse = static_cast<QMouseEvent *>(event);
        if (mouse->button() != Qt::LeftButton)
            return false;
        m_dragging = beginDrag(mapFromGlobal(mouse->globalPosition()).x());
        return m_dragging;
    }
    case QEvent::MouseMove: {
        auto *mouse = static_cast<QMouseEvent *>(event);
        const double x = mapFromGlobal(mouse->globalPosition()).x();
        if (m_dragging && (m_dragStart || std::abs(x - m_pressX) >= 1))
            dragTo(x);
        return m_dragging;
    }
    case QEvent::MouseButtonRelease:
        if (!m_dragging)
            return false;
        m_dragging = false;
        m_dragStart.reset();
        return true;
    default:
        return false;
    }
}

} // namespace Pelk
