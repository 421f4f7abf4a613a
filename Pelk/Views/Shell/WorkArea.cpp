/*
 * Puts the panes, the divider and the inspector column in one row, and floats the palette layer
 * above them outside any layout, so its geometry has to be set by hand. The visibility flags live
 * in AppState: its signals run followInspector and followPalette, which read the flag back and
 * bring the widgets into line with it. A click beside the palette just clears the flag, and
 * followPalette does the hiding.
 */
#include "WorkArea.h"

#include "WindowSlot.h"

#include "Models/AppState/AppState.h"
#include "Views/DesignSystem/MotionAwareTransition.h"
#include "Views/DesignSystem/PaletteFollower.h"
#include "Views/DesignSystem/PelkDivider.h"
#include "Views/DesignSystem/PelkMaterial.h"
#include "Views/PaneContainerView.h"

#include <QHBoxLayout>
#include <QMouseEvent>

#include <algorithm>

namespace Pelk {

WorkArea::WorkArea(AppState *app, PaneContainerView *panes, QWidget *parent)
    : QWidget(parent)
    , m_app(app)
    , m_divider(new PelkDivider(PelkDivider::Axis::vertical, this))
    , m_inspector(new WindowSlot(QStringLiteral("inspectorSlot"), nullptr, this))
    , m_layer(new QWidget(this))
    , m_palette(new WindowSlot(QStringLiteral("commandPaletteSlot"), nullptr, m_layer))
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    row->addWidget(panes, 1);
    row->addWidget(m_divider);
    row->addWidget(m_inspector);
    m_inspector->setFixedWidth(inspectorWidth);
    m_inspector->setAutoFillBackground(true);
    // Made again from each theme: a colour kept from the first would stay light in the dark.
    PaletteFollower::setRole(m_inspector, QPalette::Window, &PelkMaterial::inspector);

    // Invisible but taking every click on its whole rectangle.
    m_layer->setObjectName(QStringLiteral("commandPaletteLayer"));
    m_layer->setAttribute(Qt::WA_NoSystemBackground);
    m_layer->installEventFilter(this);
    m_layer->hide();

    connect(app, &AppState::inspectorVisibleChanged, this, &WorkArea::followInspector);
    connect(app, &AppState::commandPaletteVisibleChanged, this, &WorkArea::followPalette);
    // The signals tell of later changes, so the state at construction is applied by hand. No
    // factory is set yet, so neither slot gets a view here.
    m_divider->setVisible(app->inspectorVisible());
    m_inspector->setVisible(app->inspectorVisible());
    m_layer->setVisible(app->commandPaletteVisible());
}

void WorkArea::followInspector()
{
    // A view is made or dropped when the slot and the flag disagree, so a repeated signal while
    // the column is open keeps the view it has.
    const bool visible = m_app->inspectorVisible();
    // Hidden, the column is gone; shown again, it starts afresh.
    if (m_inspectorFactory && visible != (m_inspector->content() != nullptr))
        m_inspector->setContent(visible ? m_inspectorFactory() : nullptr);
    m_divider->setVisible(visible);
    m_inspector->setVisible(visible);
}

void WorkArea::setInspectorFactory(std::function<QWidget *()> factory)
{
    m_inspectorFactory = std::move(factory);
    // Emptying the slot makes followInspector see a mismatch while the column is visible, so the
    // new factory's view comes in at once; while it is hidden nothing is made.
    m_inspector->setContent(nullptr);
    followInspector();
}

void WorkArea::setPaletteFactory(std::function<QWidget *()> factory)
{
    m_paletteFactory = std::move(factory);
}

void WorkArea::followPalette()
{
    if (m_app->commandPaletteVisible() && m_paletteFactory)
        m_palette->setContent(m_paletteFactory());
    // Placed after the new view is in, since the slot's size hint may change with it.
    placePalette();
    m_layer->raise();
    MotionAwareTransition::setVisible(m_layer, m_app->commandPaletteVisible());
}

void WorkArea::placePalette()
{
    m_layer->setGeometry(rect());
    // A 500 by 300 hint in a 1000 by 600 area lands at x 250, y 220. At a height of 350 the top
    // would be -30, so it is held at 0 and the bottom gap shrinks to 50 before any height is lost.
    const QSize size = m_palette->sizeHint().boundedTo(m_layer->size());
    // In a short window the palette keeps its top edge inside and gives up height.
    const int top = std::max(0, height() - paletteBottomPadding - size.height());
    m_palette->setGeometry((width() - size.width()) / 2, top, size.width(), std::min(size.height(), height() - top));
}

void WorkArea::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    placePalette();
}

bool WorkArea::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_layer && event->type() == QEvent::MouseButtonPress) {
        auto *press = static_cast<QMouseEvent *>(event);
        // A press that the palette's view leaves unhandled can travel up to the layer, so its
        // place is checked before closing.
        if (!m_palette->geometry().contains(press->position().toPoint()))
            m_app->setCommandPaletteVisible(false);
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace Pelk
