#include "PreviewOverlay.h"

#include "Models/AppState/SheetState.h"

#include "Views/QuickLook/PreviewPanel.h"

#include <QApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>

namespace Pelk {

namespace {

constexpr int maxPanelWidth = 900;
constexpr int maxPanelHeight = 700;
constexpr int inset = 40;
constexpr qreal cornerRadius = 12;
constexpr int shadowRadius = 12;

} // namespace

PreviewOverlay::PreviewOverlay(SheetState &sheets, QWidget *host)
    : QWidget(host)
    , m_sheets(sheets)
    , m_panel(new PreviewPanel(QUrl(), [this] { close(); }, this))
{
    m_panel->setCornerRadius(cornerRadius);
    connect(&m_sheets, &SheetState::quickLookURLChanged, this, &PreviewOverlay::follow);
    host->installEventFilter(this);
    setFocusPolicy(Qt::StrongFocus);
    follow();
}

QAbstractButton *PreviewOverlay::closeButton() const
{
    return m_panel->closeButton();
}

void PreviewOverlay::follow()
{
    m_url = m_sheets.quickLookURL();
    QWidget *focused = QApplication::focusWidget();
    const bool focusInside = focused && (focused == this || isAncestorOf(focused));
    if (m_url.isEmpty()) {
        // The keys go back to where they were before the preview took them, before it hides:
        // hiding the focus would hand it on as Tab does, into another pane, which would become
        // the active one.
        if (focusInside || !focused) {
            QWidget *back = m_focusBefore && m_focusBefore->isVisible() ? m_focusBefore.data() : parentWidget();
            back->setFocus(Qt::OtherFocusReason);
        }
        hide();
        m_focusBefore = nullptr;
        return;
    }
    if (!focusInside)
        m_focusBefore = focused;
    m_panel->setURL(m_url);
    setAccessibleName(tr("Quick Look preview of ") + m_panel->title());
    place();
    raise();
    show();
    m_panel->setFocus(Qt::OtherFocusReason);
}

void PreviewOverlay::close()
{
    m_sheets.setQuickLookURL(QUrl());
}

QRect PreviewOverlay::panelGeometry() const
{
    const QRect room = rect().adjusted(inset, inset, -inset, -inset);
    QSize size(std::min(room.width(), maxPanelWidth), std::min(room.height(), maxPanelHeight));
    QRect panel(QPoint(0, 0), size);
    panel.moveCenter(rect().center());
    return panel;
}

void PreviewOverlay::place()
{
    setGeometry(parentWidget()->rect());
    m_panel->setGeometry(panelGeometry());
}

bool PreviewOverlay::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        place();
    return QWidget::eventFilter(watched, event);
}

void PreviewOverlay::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), QColor(0, 0, 0, 89)); // black at 35%
    // A soft shadow around the card, drawn here so the card's own repaints (a scrolling
    // preview) never re-render it through an effect.
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    const QRectF card = m_panel->geometry();
    for (int step = shadowRadius; step > 0; step -= 2) {
        QPainterPath ring;
        ring.addRoundedRect(card.adjusted(-step, -step, step, step), cornerRadius + step, cornerRadius + step);
        p.fillPath(ring, QColor(0, 0, 0, 10));
    }
}

void PreviewOverlay::mousePressEvent(QMouseEvent *event)
{
    if (!m_panel->geometry().contains(event->position().toPoint()))
        close();
}

void PreviewOverlay::keyPressEvent(QKeyEvent *event)
{
    // Space closes it again, as it opened it.
    if (event->key() == Qt::Key_Escape || event->key() == Qt::Key_Space) {
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}

} // namespace Pelk
