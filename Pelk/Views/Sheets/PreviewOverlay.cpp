#include "PreviewOverlay.h"

#include "SheetState.h"

#include <QApplication>
#include <QEvent>
#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>

namespace Pelk {

namespace {

constexpr int maxPanelWidth = 900;
constexpr int maxPanelHeight = 700;
constexpr int inset = 40;

class PreviewPanelFrame : public QWidget
{
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect()), 12, 12);
        p.fillPath(shape, palette().color(QPalette::Window));
    }
};

} // namespace

PreviewOverlay::PreviewOverlay(SheetState &sheets, QWidget *host)
    : QWidget(host)
    , m_sheets(sheets)
    , m_panel(new PreviewPanelFrame(this))
{
    auto *column = new QVBoxLayout(m_panel);
    column->setContentsMargins(16, 12, 16, 16);
    auto *header = new QHBoxLayout;
    m_title = new QLabel(m_panel);
    QFont titleFont = m_title->font();
    titleFont.setWeight(QFont::DemiBold);
    m_title->setFont(titleFont);
    header->addWidget(m_title, 1);
    m_close = new QPushButton(tr("Close Quick Look"), m_panel);
    header->addWidget(m_close);
    column->addLayout(header);
    m_note = new QLabel(tr("The preview of this file is not available yet."), m_panel);
    m_note->setAlignment(Qt::AlignCenter);
    m_note->setWordWrap(true);
    column->addWidget(m_note, 1);

    auto *shadow = new QGraphicsDropShadowEffect(m_panel);
    shadow->setBlurRadius(24);
    shadow->setOffset(0, 0);
    shadow->setColor(QColor(0, 0, 0, 84));
    m_panel->setGraphicsEffect(shadow);

    connect(m_close, &QPushButton::clicked, this, &PreviewOverlay::close);
    connect(&m_sheets, &SheetState::quickLookURLChanged, this, &PreviewOverlay::follow);
    host->installEventFilter(this);
    setFocusPolicy(Qt::StrongFocus);
    follow();
}

void PreviewOverlay::follow()
{
    m_url = m_sheets.quickLookURL();
    QWidget *focused = QApplication::focusWidget();
    const bool focusInside = focused && (focused == this || isAncestorOf(focused));
    if (m_url.isEmpty()) {
        hide();
        // The keys go back to where they were before the preview took them.
        if (focusInside || !focused) {
            QWidget *back = m_focusBefore && m_focusBefore->isVisible() ? m_focusBefore.data() : parentWidget();
            back->setFocus(Qt::OtherFocusReason);
        }
        m_focusBefore = nullptr;
        return;
    }
    if (!focusInside)
        m_focusBefore = focused;
    const QString name = m_url.fileName();
    m_title->setText(name);
    setAccessibleName(tr("Quick Look preview of ") + name);
    place();
    raise();
    show();
    setFocus(Qt::OtherFocusReason);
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
