/*
 * Draws the bar on top of the terminal panel: an icon and folder title on the left, five icon
 * buttons on the right. It acts on nothing itself: the panel connects to the buttons and to
 * clicked(), and pushes the folder and size modes back in through setFolderName and setModes.
 */
#include "TerminalPanelHeader.h"

#include "TerminalStyle.h"

#include "Views/DesignSystem/PelkMaterial.h"
#include "Views/DesignSystem/PelkSymbol.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QToolButton>

namespace Pelk {

namespace {
constexpr int iconSide = 14;

QIcon symbol(PelkSymbol::Name name, const QColor &colour)
{
    return PelkSymbol::icon(name, colour, iconSide);
}

// The buttons show no text, so the tip doubles as the name a screen reader speaks.
void setButton(QToolButton *button, PelkSymbol::Name name, const QString &tip)
{
    button->setIcon(symbol(name, TerminalStyle::grey(0.75)));
    button->setToolTip(tip);
    button->setAccessibleName(tip);
}
} // namespace

TerminalPanelHeader::TerminalPanelHeader(QWidget *parent) : QWidget(parent), m_title(new QLabel(this))
{
    setObjectName(QStringLiteral("terminalHeader"));
    setFixedHeight(headerHeight);
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(12, 0, 12, 0);
    layout->setSpacing(8);
    auto *icon = new QLabel(this);
    icon->setPixmap(symbol(PelkSymbol::Name::terminal, TerminalStyle::green()).pixmap(iconSide, iconSide));
    layout->addWidget(icon);
    m_title->setObjectName(QStringLiteral("terminalHeaderTitle"));
    // A folder name may hold characters such as <b>, which the label's automatic format could take
    // as markup.
    m_title->setTextFormat(Qt::PlainText);
    m_title->setFont(TerminalStyle::caption(font()));
    QPalette colours = m_title->palette();
    colours.setColor(QPalette::WindowText, TerminalStyle::grey(0.6));
    m_title->setPalette(colours);
    layout->addWidget(m_title);
    layout->addStretch(1);
    m_clear = addButton(QStringLiteral("terminalClear"));
    setButton(m_clear, PelkSymbol::Name::trash, QStringLiteral("Clear"));
    m_popOut = addButton(QStringLiteral("terminalPopOut"));
    setButton(m_popOut, PelkSymbol::Name::rectanglePortraitArrowRight, QStringLiteral("Open in external terminal"));
    m_minimize = addButton(QStringLiteral("terminalMinimize"));
    m_maximize = addButton(QStringLiteral("terminalMaximize"));
    m_close = addButton(QStringLiteral("terminalClose"));
    setButton(m_close, PelkSymbol::Name::xmarkCircleFill, QStringLiteral("Close terminal"));
    // Gives the minimize and maximize buttons their first icons and tips; it has to follow the
    // creation of the four buttons it touches.
    setModes(false, false);
}

// Appends to the layout, so the layout must exist first and the order of calls is the order from
// left to right.
QToolButton *TerminalPanelHeader::addButton(const QString &name)
{
    auto *button = new QToolButton(this);
    button->setObjectName(name);
    button->setAutoRaise(true);
    button->setIconSize(QSize(iconSide, iconSide));
    // Reached with Tab, but a mouse click leaves the keyboard focus where it was, such as in the
    // command line.
    button->setFocusPolicy(Qt::TabFocus);
    layout()->addWidget(button);
    return button;
}

void TerminalPanelHeader::setFolderName(const QString &name)
{
    m_title->setText(QStringLiteral("Terminal \u2014 ") + name);
}

void TerminalPanelHeader::setModes(bool minimized, bool maximized)
{
    // Hidden buttons give up their room in the layout, and the stretch takes it.
    m_clear->setVisible(!minimized);
    m_popOut->setVisible(!minimized);
    setButton(m_minimize, minimized ? PelkSymbol::Name::chevronUpCircle : PelkSymbol::Name::chevronDownCircle,
              minimized ? QStringLiteral("Restore terminal") : QStringLiteral("Minimize terminal"));
    setButton(m_maximize,
              maximized ? PelkSymbol::Name::arrowDownRightAndArrowUpLeft : PelkSymbol::Name::arrowUpLeftAndArrowDownRight,
              maximized ? QStringLiteral("Restore terminal") : QStringLiteral("Maximize terminal"));
}

void TerminalPanelHeader::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), PelkMaterial::inspector(palette()));
}

// Emits on the press, not the release. A left press on a button stays with that button and does
// not arrive here.
void TerminalPanelHeader::mousePressEvent(QMouseEvent *event)
{
    QWidget::mousePressEvent(event);
    if (event->button() == Qt::LeftButton)
        Q_EMIT clicked();
}

} // namespace Pelk
