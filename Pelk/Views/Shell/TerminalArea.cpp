/*
 * Lays out the terminal panel under a draggable splitter, with its height and its maximised and
 * minimised states kept in UserDefaults. A drag writes the new height there and resizes nothing
 * itself; the observers set up in the constructor call relayout, which reads all three values
 * back. A change from elsewhere takes the same path.
 */
#include "TerminalArea.h"

#include "Views/DesignSystem/PelkDivider.h"

#include "Platform/UserDefaults.h"

#include <QMouseEvent>
#include <QVBoxLayout>

#include <algorithm>

namespace Pelk {

QString TerminalArea::heightKey()
{
    return QStringLiteral("terminalHeight");
}

QString TerminalArea::maximizedKey()
{
    return QStringLiteral("terminalMaximized");
}

QString TerminalArea::minimizedKey()
{
    return QStringLiteral("terminalMinimized");
}

// No value means the panel may take all the room there is. A stored height is raised to
// minimumHeight but not capped, and its fraction is cut off: 250.7 gives 250 if that is above the
// minimum.
std::optional<int> TerminalArea::areaHeight(double storedHeight, bool maximized, bool minimized)
{
    if (maximized)
        return std::nullopt;
    if (minimized)
        return minimisedHeight;
    return int(std::max(storedHeight, double(minimumHeight)));
}

// The splitter sits above the panel, so dragging down shrinks it: from 300, a drag of 40 down
// gives 260 and 40 up gives 340, as far as the limits allow.
double TerminalArea::draggedHeight(double startHeight, double dragDown)
{
    return std::min(std::max(startHeight - dragDown, double(minimumHeight)), double(maximumHeight));
}

bool TerminalArea::isMaximized()
{
    return UserDefaults::standard().boolValue(maximizedKey());
}

bool TerminalArea::isMinimized()
{
    return UserDefaults::standard().boolValue(minimizedKey());
}

TerminalArea::TerminalArea(QWidget *parent)
    : QWidget(parent)
    , m_splitter(new QWidget(this))
    , m_layout(new QVBoxLayout(this))
{
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);
    m_splitter->setObjectName(QStringLiteral("terminalSplitter"));
    m_splitter->setFixedHeight(splitterHeight);
    m_splitter->setCursor(Qt::SizeVerCursor);
    auto *line = new QVBoxLayout(m_splitter);
    line->setContentsMargins(0, 2, 0, 2);
    line->addWidget(new PelkDivider(PelkDivider::Axis::horizontal, m_splitter));
    m_splitter->installEventFilter(this);
    m_layout->addWidget(m_splitter);
    UserDefaults &defaults = UserDefaults::standard();
    for (const QString &key : {heightKey(), maximizedKey(), minimizedKey()})
        defaults.observe(key, this, [this] { relayout(); });
}

void TerminalArea::setPanel(QWidget *panel)
{
    // The area disposes of the panel it replaces, so the caller must not keep using the old one.
    if (m_panel)
        m_panel->deleteLater();
    m_panel = panel;
    m_layout->addWidget(panel, 1);
    relayout();
}

void TerminalArea::relayout()
{
    const bool maximized = isMaximized();
    const bool minimized = isMinimized();
    const std::optional<int> height =
        areaHeight(UserDefaults::standard().doubleValue(heightKey(), defaultHeight), maximized, minimized);
    // Maximised wins when both are stored (written from outside): no splitter either way.
    m_splitter->setVisible(!maximized && !minimized);
    if (!m_panel)
        return;
    if (height) {
        m_panel->setFixedHeight(*height);
    } else {
        // setFixedHeight sets both the minimum and the maximum, so both have to be released or the
        // panel would keep its last height.
        m_panel->setMinimumHeight(0);
        m_panel->setMaximumHeight(QWIDGETSIZE_MAX);
    }
}

bool TerminalArea::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != m_splitter)
        return QWidget::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto *press = static_cast<QMouseEvent *>(event);
        m_dragStartHeight = UserDefaults::standard().doubleValue(heightKey(), defaultHeight);
        // Measured in global coordinates, because the splitter itself moves as the panel is
        // resized.
        m_dragStartY = int(press->globalPosition().y());
        return true;
    }
    case QEvent::MouseMove: {
        auto *move = static_cast<QMouseEvent *>(event);
        if (!m_dragStartHeight)
            return false;
        const double down = move->globalPosition().y() - m_dragStartY;
        // Computed from the height at the press, not from the previous move, so rounding and
        // clamping do not add up over a drag.
        UserDefaults::standard().setDouble(heightKey(), draggedHeight(*m_dragStartHeight, down));
        return true;
    }
    case QEvent::MouseButtonRelease:
        m_dragStartHeight.reset();
        return true;
    default:
        return false;
    }
}

} // namespace Pelk
