/*
 * Shows one terminal session as a tab and turns what the user does to it into calls of the actions
 * handed in. The name is read from the session again whenever its display name or folder changes,
 * and also on each setActive. The name label and the rename field share one place in the layout,
 * and setRenaming shows one and hides the other. Return, Escape and the menu entries change
 * nothing here by themselves: the owner answers an action by calling setRenaming or setActive, or
 * by replacing the chip.
 */
#include "TerminalTabChip.h"

#include "TerminalField.h"
#include "TerminalStyle.h"
#include "TerminalTabs.h"

#include "Models/Terminal/TerminalSession.h"
#include "Views/DesignSystem/PelkColor.h"
#include "Views/DesignSystem/PelkSymbol.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QToolButton>

namespace Pelk {

namespace {
constexpr int chipHeight = 24;
constexpr int symbolSide = 11;
constexpr int closeSide = 14;
} // namespace

TerminalTabChip::TerminalTabChip(TerminalSession *session, Actions actions, QWidget *parent)
    : TabChip(closeSide, 8, parent), m_session(session), m_actions(std::move(actions)), m_symbol(new QLabel(this)),
      m_name(new QLabel(this)), m_rename(new TerminalField(this))
{
    setObjectName(QStringLiteral("terminalTabChip"));
    setFixedHeight(chipHeight);
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(10, 0, 10, 0);
    layout->setSpacing(6);
    m_symbol->setFixedSize(symbolSide, symbolSide);
    layout->addWidget(m_symbol);
    m_name->setTextFormat(Qt::PlainText);
    m_name->setFont(TerminalStyle::caption(font()));
    layout->addWidget(m_name);
    m_rename->setFont(TerminalStyle::caption(font()));
    m_rename->setMinimumWidth(60);
    m_rename->setMaximumWidth(140);
    m_rename->hide();
    // The first function names the keys that end a rename and the second acts on them, so a key
    // added to one belongs in the other too. onCommitRename carries no text: edits are reported as
    // they are typed, through onRenameTextEdited below.
    m_rename->setKeys(
        [](const QKeyEvent *event) {
            return event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Escape;
        },
        [this](QKeyEvent *event) {
            if (event->key() == Qt::Key_Escape)
                run(m_actions.onCancelRename);
            else if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)
                run(m_actions.onCommitRename);
            else
                return false;
            return true;
        });
    // textEdited comes from the user's edits only, not from setText, so filling the field in
    // setRenaming is not reported back as an edit.
    connect(m_rename, &QLineEdit::textEdited, this, [this](const QString &text) {
        if (m_actions.onRenameTextEdited)
            m_actions.onRenameTextEdited(text);
    });
    layout->addWidget(m_rename);
    m_close->setIcon(PelkSymbol::icon(PelkSymbol::Name::xmark, TerminalStyle::grey(0.6), 8, 2.0));
    layout->addWidget(m_close);
    if (session) {
        connect(session, &TerminalSession::displayNameChanged, this, &TerminalTabChip::followSession);
        connect(session, &TerminalSession::cwdChanged, this, &TerminalTabChip::followSession);
    }
    // Also gives a new chip its symbol, its colours and, through followSession, its name.
    setActive(false);
}

void TerminalTabChip::run(const std::function<void()> &action) const
{
    // An action may be left unset, and calling an empty std::function throws.
    if (action)
        action();
}

void TerminalTabChip::followSession()
{
    // m_session turns null when the session is destroyed, which can happen before the chip goes;
    // the name is then empty.
    m_name->setText(m_session ? TerminalTabs::shownName(*m_session) : QString());
    setAccessibleName(QStringLiteral("Terminal tab: ") + m_name->text());
}

void TerminalTabChip::setActive(bool active)
{
    m_active = active;
    const QColor secondary = TerminalStyle::grey(0.6);
    // The symbol is a finished pixmap, so a change of colour means drawing it anew.
    m_symbol->setPixmap(PelkSymbol::icon(PelkSymbol::Name::terminal, active ? TerminalStyle::green() : secondary,
                                         symbolSide)
                            .pixmap(symbolSide, symbolSide));
    QPalette colours = m_name->palette();
    colours.setColor(QPalette::WindowText, active ? QColor(Qt::white) : secondary);
    m_name->setPalette(colours);
    followSession();
    update();
}

bool TerminalTabChip::isRenaming() const
{
    // isVisible would be false whenever the panel itself is not shown; isHidden tells only whether
    // the field was hidden, which is what setRenaming controls.
    return !m_rename->isHidden();
}

void TerminalTabChip::setRenaming(bool renaming, const QString &text)
{
    if (renaming) {
        // setText moves the cursor to the end. If x is typed into the middle of ab and the owner
        // passes axb back, the texts are equal and the cursor stays after the x.
        if (m_rename->text() != text)
            m_rename->setText(text);
        m_name->hide();
        m_rename->show();
    } else {
        m_rename->hide();
        m_name->show();
    }
}

QMenu *TerminalTabChip::makeMenu()
{
    // Each call makes a new menu, which the chip owns and takes with it if nobody deletes it
    // sooner.
    auto *menu = new QMenu(this);
    connect(menu->addAction(QStringLiteral("Close")), &QAction::triggered, this, [this] { run(m_actions.onClose); });
    connect(menu->addAction(QStringLiteral("Close Others")), &QAction::triggered, this,
            [this] { run(m_actions.onCloseOthers); });
    connect(menu->addAction(QStringLiteral("Rename")), &QAction::triggered, this,
            [this] { run(m_actions.onStartRename); });
    connect(menu->addAction(QStringLiteral("Duplicate")), &QAction::triggered, this,
            [this] { run(m_actions.onDuplicate); });
    return menu;
}

void TerminalTabChip::paintEvent(QPaintEvent *)
{
    if (!m_active && !hasFocus())
        return;
    QPainter painter(this);
    if (m_active) {
        painter.fillRect(rect(), TerminalStyle::grey(0.13));
        // The bottom row of pixels: y 23 in a chip 24 high.
        painter.fillRect(QRect(0, height() - 1, width(), 1), PelkColor::withAlpha(TerminalStyle::green(), 0.7));
    }
    if (hasFocus()) {
        painter.setPen(PelkColor::withAlpha(TerminalStyle::grey(0.8), 0.6));
        // A one pixel outline reaches one past the rectangle's width and height. At 24 high the
        // rectangle is 22, so the ring covers rows 0 to 22 and leaves row 23 to the green line.
        painter.drawRect(rect().adjusted(0, 0, -1, -2));
    }
}

void TerminalTabChip::mousePressEvent(QMouseEvent *event)
{
    // The button is not looked at, so a right press activates the tab as well.
    QWidget::mousePressEvent(event);
    run(m_actions.onActivate);
}

// The focus ring shows which chip Space and the Menu key act on.
void TerminalTabChip::focusInEvent(QFocusEvent *event)
{
    QWidget::focusInEvent(event);
    update();
}

void TerminalTabChip::focusOutEvent(QFocusEvent *event)
{
    QWidget::focusOutEvent(event);
    update();
}

} // namespace Pelk
