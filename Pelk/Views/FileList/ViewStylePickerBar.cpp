/*
 * Builds a row of exclusive, checkable buttons and a size box, and keeps both in step with a pane.
 * A user's choice is written to the pane; the pane's change signals then lead back to one method
 * that sets the controls from the pane's values. The controls are thus a display of the pane and
 * hold no choice of their own. The button symbols are drawn in a palette colour, so they are made
 * again when the palette changes.
 */
#include "ViewStylePickerBar.h"

#include "Models/AppState/PaneState.h"
#include "Views/DesignSystem/PelkColor.h"
#include "Views/DesignSystem/PelkSurface.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QToolButton>

#include <algorithm>

namespace Pelk {

namespace {

constexpr int stylePickerMaxWidth = 200;
constexpr int sizePickerMaxWidth = 110;

// The four symbols on a 16-unit grid: a 2x2 grid, a bulleted list, three columns, and a
// list above a split.
void paintSymbol(QPainter &p, FileViewStyle style)
{
    switch (style) {
    case FileViewStyle::icons:
        for (int x : {2, 9})
            for (int y : {2, 9})
                p.drawRoundedRect(QRectF(x, y, 5, 5), 1, 1);
        break;
    case FileViewStyle::list:
        for (int y : {4, 8, 12}) {
            p.drawEllipse(QPointF(3, y), 0.8, 0.8);
            p.drawLine(QPointF(6, y), QPointF(14, y));
        }
        break;
    case FileViewStyle::columns:
        p.drawRoundedRect(QRectF(1.5, 3, 13, 10), 1.5, 1.5);
        p.drawLine(QPointF(5.8, 3), QPointF(5.8, 13));
        p.drawLine(QPointF(10.2, 3), QPointF(10.2, 13));
        break;
    case FileViewStyle::listColumns:
        p.drawRoundedRect(QRectF(1.5, 2, 13, 12), 1.5, 1.5);
        p.drawLine(QPointF(1.5, 8), QPointF(14.5, 8));
        p.drawLine(QPointF(8, 8), QPointF(8, 14));
        break;
    }
}

} // namespace

// Draws the symbol once for normal and once for doubled pixel density, so the icon stays sharp on
// both. With side 16 the second pixmap has 32 by 32 pixels but is still painted in 16 units,
// because its device pixel ratio is set before the painter opens.
QIcon ViewStylePickerBar::symbol(FileViewStyle style, const QColor &colour, int side)
{
    QIcon icon;
    for (qreal ratio : {1.0, 2.0}) {
        QPixmap pixmap(QSize(side, side) * ratio);
        pixmap.setDevicePixelRatio(ratio);
        pixmap.fill(Qt::transparent);
        QPainter p(&pixmap);
        p.setRenderHint(QPainter::Antialiasing);
        // Maps the 16-unit grid of paintSymbol to the requested side; the pen width grows with it.
        p.scale(side / 16.0, side / 16.0);
        p.setPen(QPen(colour, 1.3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.setBrush(Qt::NoBrush);
        paintSymbol(p, style);
        icon.addPixmap(pixmap);
    }
    return icon;
}

ViewStylePickerBar::ViewStylePickerBar(PaneState *pane, QWidget *parent)
    : QWidget(parent)
    , m_pane(pane)
    , m_styles(new QButtonGroup(this))
    , m_sizes(new QComboBox(this))
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(10, 4, 10, 4);
    row->setSpacing(8);

    auto *segments = new QWidget(this);
    segments->setAccessibleName(tr("View style"));
    segments->setMaximumWidth(stylePickerMaxWidth);
    auto *segmentRow = new QHBoxLayout(segments);
    segmentRow->setContentsMargins(0, 0, 0, 0);
    segmentRow->setSpacing(0);
    m_styles->setExclusive(true);
    for (FileViewStyle style : allCases<FileViewStyle>()) {
        auto *button = new QToolButton(segments);
        button->setCheckable(true);
        button->setAutoRaise(true);
        button->setToolTip(title(style));
        button->setAccessibleName(title(style));
        button->setIconSize(QSize(16, 16));
        // The style's numeric value serves both as the group id and as the index into m_buttons,
        // so the styles must keep the values 0 to 3.
        m_styles->addButton(button, int(style));
        button->installEventFilter(this);
        segmentRow->addWidget(button);
        m_buttons[size_t(style)] = button;
    }
    row->addWidget(segments);

    m_sizes->setAccessibleName(tr("Icon size"));
    m_sizes->setMaximumWidth(sizePickerMaxWidth);
    for (IconGridSize size : allCases<IconGridSize>())
        m_sizes->addItem(title(size), rawValue(size));
    row->addWidget(m_sizes);
    row->addStretch(1);

    // idClicked comes from clicks and not from setChecked, so showPaneState can check a button
    // without writing back to the pane.
    connect(m_styles, &QButtonGroup::idClicked, this, [this](int id) {
        if (m_pane)
            m_pane->setViewStyle(FileViewStyle(id));
    });
    // activated is likewise sent for a user's choice only, not for setCurrentIndex. The index
    // counts in the order of allCases, in which the items were added.
    connect(m_sizes, &QComboBox::activated, this, [this](int index) {
        if (m_pane)
            m_pane->setIconSize(allCases<IconGridSize>().value(index));
    });
    connect(pane, &PaneState::viewStyleChanged, this, &ViewStylePickerBar::showPaneState);
    connect(pane, &PaneState::iconSizeChanged, this, &ViewStylePickerBar::showPaneState);
    // Both calls go through m_buttons and need the loop above to have filled it.
    refreshSymbols();
    showPaneState();
}

QToolButton *ViewStylePickerBar::styleButton(FileViewStyle style) const
{
    return m_buttons[size_t(style)];
}

void ViewStylePickerBar::showPaneState()
{
    // m_pane turns null when the pane is destroyed; the controls then keep their last state.
    if (!m_pane)
        return;
    m_buttons[size_t(m_pane->viewStyle())]->setChecked(true);
    m_sizes->setCurrentIndex(int(allCases<IconGridSize>().indexOf(m_pane->iconSize())));
    // The size matters only to the icon grid; the pane keeps it while another style shows.
    m_sizes->setVisible(m_pane->viewStyle() == FileViewStyle::icons);
}

void ViewStylePickerBar::refreshSymbols()
{
    const QColor colour = PelkColor::secondary(palette());
    for (FileViewStyle style : allCases<FileViewStyle>())
        m_buttons[size_t(style)]->setIcon(symbol(style, colour, 16));
}

void ViewStylePickerBar::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    PelkSurface::paintBar(&painter, rect(), palette());
}

// Buttons of an exclusive group choose the segment the arrow keys move to, as radio buttons
// do; each choice would switch the pane's style (and send the focus to its rows) on the way.
// Here the arrows only move the focus.
bool ViewStylePickerBar::eventFilter(QObject *watched, QEvent *event)
{
    // Everything but a key press, and each key but the four arrows, takes the normal path, so
    // Space still chooses and Tab still moves on.
    if (event->type() != QEvent::KeyPress)
        return QWidget::eventFilter(watched, event);
    const int key = static_cast<QKeyEvent *>(event)->key();
    const int step = (key == Qt::Key_Left || key == Qt::Key_Up) ? -1 : (key == Qt::Key_Right || key == Qt::Key_Down) ? 1 : 0;
    if (step == 0)
        return QWidget::eventFilter(watched, event);
    const auto at = std::find(m_buttons.begin(), m_buttons.end(), watched);
    // The focus does not wrap: Left on the first button gives index -1 and leaves it where it is.
    const auto index = std::distance(m_buttons.begin(), at) + step;
    if (at != m_buttons.end() && index >= 0 && index < std::ssize(m_buttons))
        m_buttons[size_t(index)]->setFocus(Qt::TabFocusReason);
    // The key is consumed even at either end; otherwise the button's own arrow handling would run
    // and change the choice.
    return true;
}

void ViewStylePickerBar::changeEvent(QEvent *event)
{
    // The icons are finished pixmaps with the colour drawn in, so a new palette does not reach
    // them by itself.
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange)
        refreshSymbols();
}

} // namespace Pelk
