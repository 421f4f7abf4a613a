/*
 * Keeps a pane's header strip in step with the pane and the app, and turns clicks and drags on it
 * into calls on them. Signals from the app, the pane and the pane's active tab end in refresh(),
 * which reads the state afresh and hands it to the dot, the folder button and the two square
 * buttons. Since another tab can become active, followActiveTab() moves the tab connection over
 * before it refreshes. Clicks change nothing in the widgets directly: they call the app or the
 * tab, and the resulting signals bring the change back.
 */
#include "PaneHeaderView.h"

#include "Platform/PathNames.h"
#include "Models/AppState/AppState.h"
#include "Models/AppState/PaneState.h"
#include "Models/AppState/TabState.h"
#include "Models/Panes/DragPayloads.h"
#include "Platform/FileNameCodec.h"
#include "Platform/FolderChooser.h"
#include "Views/DesignSystem/FocusRing.h"
#include "Views/DesignSystem/PelkColor.h"
#include "Views/DesignSystem/PelkFont.h"
#include "Views/DesignSystem/PelkSymbol.h"
#include "Views/DragDrop/DragPreviews.h"
#include "Views/DesignSystem/PelkToken.h"

#include <QApplication>
#include <QDrag>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QToolButton>

namespace Pelk {

namespace {

// sizeHint() and paintEvent() of the folder button both build on these three sizes, so the room
// asked for and the room painted in stay the same.
constexpr int folderSymbolSide = 10;
constexpr int pinSymbolSide = 9;
constexpr int innerSpacing = 4;

// An accent dot for the active pane. While inactive it paints nothing but keeps its fixed 6 by 6
// place, so the folder name beside it does not shift when the active pane changes.
class ActiveDot : public QWidget
{
public:
    explicit ActiveDot(QWidget *parent) : QWidget(parent) { setFixedSize(6, 6); }
    void setActive(bool active)
    {
        m_active = active;
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        if (!m_active)
            return;
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(PelkColor::accent(palette()));
        painter.drawEllipse(QRectF(rect()));
    }

private:
    bool m_active = false;
};

// Qt::TabFocus lets the keyboard reach the button while a click on it leaves the focus where it
// was, for example in the file list.
QToolButton *makeSquareButton(QWidget *parent)
{
    auto *button = new QToolButton(parent);
    button->setAutoRaise(true);
    button->setFocusPolicy(Qt::TabFocus);
    button->setFixedSize(18, 18);
    return button;
}

} // namespace

// --- The folder button -----------------------------------------------------------------------

PaneFolderButton::PaneFolderButton(QWidget *parent) : QAbstractButton(parent)
{
    setFocusPolicy(Qt::TabFocus);
    setCursor(Qt::PointingHandCursor);
    setToolTip(QStringLiteral("Choose folder for this pane"));
    setAccessibleDescription(QStringLiteral("Click to choose a different folder"));
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void PaneFolderButton::setState(const QString &folderName, bool active, bool pinned)
{
    m_name = folderName;
    m_active = active;
    m_pinned = pinned;
    // The pin drawn beside the name is read out too.
    setAccessibleName(QStringLiteral("Pane folder: ") + folderName + (pinned ? QStringLiteral(", Pinned") : QString()));
    // The size hint depends on the name and the pin, so the layout has to ask for it again;
    // update() alone would repaint at the old width.
    updateGeometry();
    update();
}

// Symbol, gap and name, then gap and pin when pinned. A name 50 pixels wide gives 10 + 4 + 50 =
// 64, and 64 + 4 + 9 = 77 with the pin.
QSize PaneFolderButton::sizeHint() const
{
    const QFontMetrics metrics(PelkFont::secondary(font()));
    int width = folderSymbolSide + innerSpacing + metrics.horizontalAdvance(m_name);
    if (m_pinned)
        width += innerSpacing + pinSymbolSide;
    return {width, std::max(metrics.height(), folderSymbolSide)};
}

QSize PaneFolderButton::minimumSizeHint() const
{
    const QSize hint = sizeHint();
    // A long name may shrink to 60 pixels and is then elided, while a short one keeps its full
    // width: a hint of 200 gives 60, a hint of 34 stays 34.
    return {std::min(hint.width(), 60), hint.height()};
}

void PaneFolderButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPalette &pal = palette();
    const QFont font = PelkFont::secondary(this->font());
    const QFontMetrics metrics(font);
    PelkSymbol::paint(&painter, QRectF(0, (height() - folderSymbolSide) / 2.0, folderSymbolSide, folderSymbolSide),
                      PelkSymbol::Name::folder, PelkColor::secondary(pal));
    const int textLeft = folderSymbolSide + innerSpacing;
    const int pinRoom = m_pinned ? innerSpacing + pinSymbolSide : 0;
    // What is left for the name, never negative in a very narrow button. At the hinted width of 77
    // with a pin this is 77 - 14 - 13 = 50, exactly the name's advance, so the name is shown
    // whole.
    const int room = std::max(0, width() - textLeft - pinRoom);
    // Elided only when it does not fit (elidedText wants a little more than the text's advance).
    const QString shown = metrics.horizontalAdvance(m_name) <= room ? m_name : metrics.elidedText(m_name, Qt::ElideMiddle, room);
    painter.setFont(font);
    painter.setPen(m_active ? PelkColor::primary(pal) : PelkColor::secondary(pal));
    painter.drawText(QRect(textLeft, 0, width() - textLeft - pinRoom, height()), Qt::AlignVCenter | Qt::AlignLeft, shown);
    if (m_pinned) {
        // The pin follows the text as shown, elided or not, rather than sitting at the right edge.
        const int pinLeft = textLeft + metrics.horizontalAdvance(shown) + innerSpacing;
        PelkSymbol::paint(&painter, QRectF(pinLeft, (height() - pinSymbolSide) / 2.0, pinSymbolSide, pinSymbolSide),
                          PelkSymbol::Name::pinFill, PelkColor::accent(pal));
    }
    if (hasFocus())
        FocusRing::paint(&painter, QRectF(rect()), pal);
}

// --- The header --------------------------------------------------------------------------------

PaneHeaderView::PaneHeaderView(PaneState *pane, AppState *app, QWidget *parent)
    : QWidget(parent)
    , m_pane(pane)
    , m_app(app)
    , m_dot(new ActiveDot(this))
    , m_folder(new PaneFolderButton(this))
    , m_pin(makeSquareButton(this))
    , m_close(makeSquareButton(this))
{
    setAccessibleName(QStringLiteral("Pane header"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setMinimumHeight(22);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(8, 3, 8, 3);
    row->setSpacing(6);
    row->addWidget(m_dot, 0, Qt::AlignVCenter);
    row->addWidget(m_folder, 0, Qt::AlignVCenter);
    // The folder button has no stretch of its own, so spare width collects here and pushes the pin
    // and close buttons to the right edge.
    row->addStretch(1);
    row->addSpacing(4);
    row->addWidget(m_pin, 0, Qt::AlignVCenter);
    row->addWidget(m_close, 0, Qt::AlignVCenter);
    m_close->setAccessibleName(QStringLiteral("Close pane"));

    connect(m_folder, &QAbstractButton::clicked, this, &PaneHeaderView::openChooser);
    connect(m_pin, &QToolButton::clicked, this, [this] { m_app->togglePin(m_pane->id()); });
    connect(m_close, &QToolButton::clicked, this, [this] { m_app->closePane(m_pane->id()); });
    connect(m_app, &AppState::activePaneIDChanged, this, &PaneHeaderView::refresh);
    // Closing or adding another pane can change whether this one may be closed, so the close
    // button depends on the whole set of panes.
    connect(m_app, &AppState::panesChanged, this, &PaneHeaderView::refresh);
    connect(m_pane, &PaneState::isPinnedChanged, this, &PaneHeaderView::refresh);
    connect(m_pane, &PaneState::activeTabIDChanged, this, &PaneHeaderView::followActiveTab);
    connect(m_pane, &PaneState::tabsChanged, this, &PaneHeaderView::followActiveTab);
    // Makes the first tab connection and the first refresh; it uses the child widgets, so it comes
    // after they are all set up.
    followActiveTab();
}

bool PaneHeaderView::isActive() const
{
    return m_app->activePaneID() == m_pane->id();
}

QString PaneHeaderView::folderName() const
{
    const QUrl url = m_pane->activeTab()->url();
    // A local folder's name goes through FileNameCodec. Other locations use the URL's decoded
    // path, so a path ending in "my%20files" is read as "my files".
    if (url.isLocalFile())
        return PathNames::lastComponent(FileNameCodec::display(FileNameCodec::localPath(url)));
    return PathNames::lastComponent(url.path(QUrl::FullyDecoded));
}

QString PaneHeaderView::closeHelpText() const
{
    // The last-pane reason goes before the pinned one: a single pinned pane says "Can't close the
    // last pane", since unpinning it would not help. refresh() enables the close button on the
    // same two conditions, so keep them together.
    if (m_app->panes().size() < 2)
        return QStringLiteral("Can't close the last pane");
    if (m_pane->isPinned())
        return QStringLiteral("Unpin to close this pane");
    return QStringLiteral("Close pane");
}

void PaneHeaderView::followActiveTab()
{
    // The old connection goes first, or tabs left behind would still refresh the header and each
    // tabsChanged would add one more connection to the same tab. On the first call the connection
    // is empty, and disconnecting it does nothing.
    disconnect(m_tabConnection);
    m_tabConnection = connect(m_pane->activeTab(), &TabState::urlChanged, this, &PaneHeaderView::refresh);
    refresh();
}

void PaneHeaderView::refresh()
{
    const bool active = isActive();
    const bool pinned = m_pane->isPinned();
    // The cast holds because the constructor always creates m_dot as an ActiveDot; the header file
    // knows it only as a QWidget.
    static_cast<ActiveDot *>(m_dot)->setActive(active);
    m_folder->setState(folderName(), active, pinned);
    m_pin->setIcon(PelkTokens::symbol(pinned ? PelkSymbol::Name::pinFill : PelkSymbol::Name::pin,
                                      pinned ? PelkToken::accent : PelkToken::secondary, 11));
    m_pin->setToolTip(pinned ? QStringLiteral("Unpin pane") : QStringLiteral("Pin pane"));
    m_pin->setAccessibleName(m_pin->toolTip());
    m_close->setIcon(PelkTokens::symbol(PelkSymbol::Name::xmark, PelkToken::secondary, 10));
    m_close->setEnabled(m_app->panes().size() >= 2 && !pinned);
    m_close->setToolTip(closeHelpText());
    m_close->setAccessibleDescription(closeHelpText());
    // The strip's own tint and active line are read in paintEvent(), so they need a repaint
    // besides the changes to the child widgets.
    update();
}

void PaneHeaderView::setDropHovered(bool hovered)
{
    // The pane view calls this on every move of a drag, so an unchanged state returns without a
    // repaint.
    if (m_dropHovered == hovered)
        return;
    m_dropHovered = hovered;
    update();
}

void PaneHeaderView::openChooser()
{
    const std::optional<QUrl> chosen = FolderChooser::chooseFolder(
        m_pane->activeTab()->url(), QStringLiteral("Choose folder for this pane"), QStringLiteral("Choose"));
    if (chosen)
        chooseFolder(*chosen);
}

void PaneHeaderView::chooseFolder(const QUrl &folder)
{
    // An empty URL names no folder, so the tab stays where it is and nothing is stored.
    if (folder.isEmpty())
        return;
    // No access grant to hold here: a chosen folder is simply opened.
    m_pane->activeTab()->navigate(folder);
    // Comes after navigate(), so that the stored folders are taken once the tab has been sent to
    // its new one.
    m_app->persistPanePaths();
}

void PaneHeaderView::paintEvent(QPaintEvent *)
{
    // Painted from the bottom up: bar background, pinned tint, active line, drop frame. The tint
    // is nearly transparent and needs the opaque fill order beneath it.
    QPainter painter(this);
    const QColor accent = PelkColor::accent(palette());
    painter.fillRect(rect(), PelkColor::barMaterial(palette()));
    if (m_pane->isPinned())
        painter.fillRect(rect(), PelkColor::withAlpha(accent, 0.06));
    if (isActive())
        painter.fillRect(QRect(0, 0, width(), 2), accent);
    if (m_dropHovered) {
        painter.setPen(QPen(accent, 2));
        painter.setBrush(Qt::NoBrush);
        // A 2-pixel pen is centred on the rectangle's edge, so the inset of 1 keeps the whole
        // stroke inside. In a strip 100 pixels wide the left edge lies at 1 and covers 0 to 2.
        painter.drawRect(QRectF(rect()).adjusted(1, 1, -1, -1));
    }
}

void PaneHeaderView::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton) {
        // A press only arms the drag; mouseMoveEvent() starts it once the pointer has gone far
        // enough, so a plain click never drags.
        m_pressed = true;
        m_pressPosition = event->position().toPoint();
    }
    QWidget::mousePressEvent(event);
}

void PaneHeaderView::mouseMoveEvent(QMouseEvent *event)
{
    // The distance is horizontal plus vertical travel: with a threshold of 10, moving 6 across and
    // 4 down is enough.
    if (m_pressed && (event->position().toPoint() - m_pressPosition).manhattanLength() >= QApplication::startDragDistance()) {
        // Disarmed before the drag, because exec() runs its own event loop and the button's
        // release goes to the drag, not to mouseReleaseEvent().
        m_pressed = false;
        startDrag();
        return;
    }
    QWidget::mouseMoveEvent(event);
}

void PaneHeaderView::mouseReleaseEvent(QMouseEvent *event)
{
    m_pressed = false;
    QWidget::mouseReleaseEvent(event);
}

void PaneHeaderView::startDrag()
{
    auto *drag = new QDrag(this);
    // The payload carries just this pane's id; the pane view it is dropped on reads the id back
    // and asks for the swap. The drag takes ownership of the mime data.
    drag->setMimeData(DragPayloads::mimeData(PaneDragPayload{m_pane->id()}));
    drag->setPixmap(DragPreviews::label(this, PelkSymbol::Name::rectangleSplit2x1, folderName(), 8, 4));
    drag->exec(Qt::MoveAction, Qt::MoveAction);
}

} // namespace Pelk
