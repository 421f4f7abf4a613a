/*
 * Shows a folder path as breadcrumb chips or as a text field, stacked in one place, and turns
 * typed text into a URL that goes out by signal. Two flags choose the form: m_editing for a
 * passing edit and m_alwaysText for the stored preference; either one puts the field on top.
 * setEditing and setAlwaysText change a flag and then run showCurrentForm and refreshButtons, so
 * the widgets follow the flags. Return goes through submit; Escape and the checkmark go straight
 * to endEditing, which submit calls too.
 */
#include "AddressBarView.h"

#include "Models/Shortcuts/CommandID.h"
#include "Platform/UserDefaults.h"
#include "Views/Commands/ActionRegistry.h"
#include "Views/DesignSystem/PelkAnimation.h"
#include "Views/DesignSystem/PelkColor.h"
#include "Views/DesignSystem/PelkFont.h"
#include "Views/DesignSystem/PelkSymbol.h"
#include "Views/Navigation/PathBreadcrumbView.h"
#include "Views/DesignSystem/PelkToken.h"

#include <QEvent>
#include <QFocusEvent>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPropertyAnimation>
#include <QStackedLayout>
#include <QTimer>
#include <QToolButton>

namespace Pelk {

namespace {

constexpr int barHeight = 28;
constexpr int compactThreshold = 360;
constexpr int compactTrailing = 3;

// The leading location symbol, in the secondary colour; not announced.
class LeadingSymbol : public QWidget
{
public:
    explicit LeadingSymbol(QWidget *parent) : QWidget(parent) { setFixedSize(14, 14); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        PelkSymbol::paint(&painter, QRectF(rect()), PelkSymbol::Name::locationCircle, PelkColor::secondary(palette()), 1.3);
    }
};

QToolButton *plainButton(QWidget *parent)
{
    auto *button = new QToolButton(parent);
    button->setAutoRaise(true);
    // Were the button to take focus, pressing the checkmark would end the edit through the field's
    // FocusOut, and the click on release could then find m_editing false and start a new edit.
    button->setFocusPolicy(Qt::NoFocus);
    button->setIconSize(QSize(10, 10));
    button->setFixedSize(20, 20);
    button->setCursor(Qt::ArrowCursor);
    return button;
}

} // namespace

AddressBarView::AddressBarView(QWidget *parent)
    : QWidget(parent)
    , m_leading(new LeadingSymbol(this))
    , m_stack(new QStackedLayout)
    , m_breadcrumb(new PathBreadcrumbView(this))
    , m_field(new QLineEdit(this))
    , m_modeButton(plainButton(this))
    , m_editButton(plainButton(this))
    , m_editSpacer(new QWidget(this))
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setMaximumWidth(800);
    setFixedHeight(barHeight);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(8, 0, 0, 0);
    row->setSpacing(6);
    row->addWidget(m_leading);
    row->addLayout(m_stack, 1);
    row->addWidget(m_modeButton);
    row->addWidget(m_editButton);
    row->addWidget(m_editSpacer);
    row->addSpacing(6);
    m_editSpacer->setFixedWidth(0); // with the trailing 6 it makes the 6-wide stand-in of text mode
    m_stack->addWidget(m_breadcrumb);
    m_stack->addWidget(m_field);

    m_breadcrumb->setCompactWidthThreshold(compactThreshold);
    m_breadcrumb->setCompactTrailingCount(compactTrailing);
    // A chip's URL goes straight out as submitted; m_path stays as it is until setPath brings the
    // new folder.
    connect(m_breadcrumb, &PathBreadcrumbView::navigateRequested, this, &AddressBarView::submitted);
    connect(m_breadcrumb, &PathBreadcrumbView::beginEditingRequested, this, &AddressBarView::beginEdit);

    m_field->setFrame(false);
    m_field->setPlaceholderText(QStringLiteral("Path"));
    m_field->setFont(PelkFont::mono(font()));
    m_field->setAccessibleName(QStringLiteral("Address bar"));
    m_field->setAccessibleDescription(QStringLiteral("Enter a folder path and press return to navigate"));
    // The clear base lets the rounded background drawn in paintEvent show through the field.
    QPalette fieldPalette = m_field->palette();
    fieldPalette.setColor(QPalette::Base, Qt::transparent);
    m_field->setPalette(fieldPalette);
    m_field->installEventFilter(this);
    connect(m_field, &QLineEdit::returnPressed, this, &AddressBarView::submit);

    connect(m_modeButton, &QToolButton::clicked, this, &AddressBarView::toggleMode);
    connect(m_editButton, &QToolButton::clicked, this, [this] {
        if (m_editing)
            endEditing(); // what was typed is dropped: the next edit refills the field
        else
            beginEdit();
    });

    // The flag is set directly because setAlwaysText returns early on an unchanged value: with a
    // stored false it would leave the buttons without icons. The steps below do its work once
    // instead.
    UserDefaults &defaults = UserDefaults::standard();
    m_alwaysText = defaults.boolValue(alwaysTextKey(), false);
    defaults.observe(alwaysTextKey(), this, [this] { setAlwaysText(UserDefaults::standard().boolValue(alwaysTextKey(), false)); });
    refreshBreadcrumb();
    if (m_alwaysText)
        m_field->setText(m_scope.displayPath(m_path));
    showCurrentForm();
    refreshButtons();
}

QString AddressBarView::alwaysTextKey()
{
    return QStringLiteral("addressBar.alwaysText");
}

QString AddressBarView::editBuffer() const
{
    return m_field->text();
}

void AddressBarView::setPath(const QString &path)
{
    if (path == m_path)
        return;
    m_path = path;
    // In breadcrumb form the field is left alone, since beginEdit refills it anyway.
    refreshBreadcrumb();
    // While the user types in the field, the host never overwrites the text.
    if (m_alwaysText && !m_field->hasFocus())
        m_field->setText(m_scope.displayPath(m_path));
}

void AddressBarView::setLocation(const QUrl &location)
{
    // Locations that give the same scope are one to the bar, as the folder itself comes from
    // m_path. Only the chips are redrawn here, and setPath formats the field with the scope it
    // finds, so call this first when both change.
    const LocationScope scope = LocationScope::of(location);
    if (scope == m_scope)
        return;
    m_scope = scope;
    refreshBreadcrumb();
}

void AddressBarView::setOpenInNewTab(std::function<void(const QUrl &)> action)
{
    m_breadcrumb->setOpenInNewTab(std::move(action));
}

// Also works in the middle of an edit: setEditing finds nothing to change, but the typed text is
// replaced by the current path and selected again.
void AddressBarView::beginEdit()
{
    m_field->setText(m_scope.displayPath(m_path));
    setEditing(true);
    // The field is in place at once here, so it takes the focus now: a focus request left for
    // a later turn could take it back from a control the user has clicked meanwhile.
    m_field->setFocus(Qt::ShortcutFocusReason);
    m_field->selectAll();
}

void AddressBarView::toggleMode()
{
    if (m_alwaysText) {
        // An edit that was open when text mode was entered leaves m_editing true. Unless it is
        // cleared here, showCurrentForm would keep the field on top instead of the chips.
        m_editing = false;
        m_field->clearFocus();
        // The write also reaches the observer set up in the constructor. Whichever of the observer
        // and the direct call comes first does the work; the other finds the flag unchanged and
        // returns.
        UserDefaults::standard().setBool(alwaysTextKey(), false);
        setAlwaysText(false);
    } else {
        m_field->setText(m_scope.displayPath(m_path));
        UserDefaults::standard().setBool(alwaysTextKey(), true);
        setAlwaysText(true);
    }
}

void AddressBarView::submit()
{
    const QString typed = m_field->text();
    // An empty text (and, on a remote tab, a text that is no absolute path) goes nowhere: the
    // tab stays where it is and the path keeps naming it.
    if (const std::optional<QUrl> target = m_scope.submitURL(typed)) {
        // The path is taken over before the signals go out, so a host that answers pathEdited by
        // calling setPath with the same text changes nothing.
        m_path = typed;
        refreshBreadcrumb();
        Q_EMIT pathEdited(typed);
        Q_EMIT submitted(*target);
    }
    // Reached for refused text too: the field gives up the keyboard either way, and in text mode
    // the refill below puts the current path back over what was typed.
    endEditing();
    if (m_alwaysText)
        m_field->setText(m_scope.displayPath(m_path));
}

void AddressBarView::bindCommand(ActionRegistry &registry)
{
    registry.handle(CommandID::openAddressBar, this, [this] {
        if (!m_alwaysText) {
            beginEdit();
            return;
        }
        // In text mode the field is already on top, so focus is enough. beginEdit would also set
        // m_editing and overwrite text being typed.
        m_field->setFocus(Qt::ShortcutFocusReason);
        m_field->selectAll();
    });
}

void AddressBarView::setAlwaysText(bool alwaysText)
{
    if (alwaysText == m_alwaysText)
        return;
    m_alwaysText = alwaysText;
    if (alwaysText)
        m_field->setText(m_scope.displayPath(m_path));
    showCurrentForm();
    refreshButtons();
}

void AddressBarView::setEditing(bool editing)
{
    if (editing == m_editing)
        return;
    m_editing = editing;
    showCurrentForm();
    refreshButtons();
}

void AddressBarView::endEditing()
{
    // Noted before setEditing, because swapping the stack hides the field and can already take its
    // focus; editingEnded would then be missed.
    const bool hadFocus = m_field->hasFocus();
    // This clears m_editing before any focus is lost, so the FocusOut that follows queues no
    // second end in eventFilter.
    setEditing(false);
    if (m_field->hasFocus())
        m_field->clearFocus();
    if (hadFocus)
        Q_EMIT editingEnded(); // the keyboard goes back to the window's list
}

void AddressBarView::showCurrentForm()
{
    QWidget *shown = (m_editing || m_alwaysText) ? static_cast<QWidget *>(m_field) : m_breadcrumb;
    // Going from an edit to text mode keeps the field on top, so nothing is swapped and no fade
    // runs.
    if (m_stack->currentWidget() == shown)
        return;
    m_stack->setCurrentWidget(shown);
    fadeIn(shown);
}

void AddressBarView::fadeIn(QWidget *widget)
{
    // A bar that is not on screen yet, as during construction, takes its form without a fade.
    if (PelkAnimation::reduceMotion() || !isVisible())
        return;
    // The widget owns the effect and the effect owns the animation. Setting a new effect deletes
    // the old one, so a swap back in mid-fade drops the earlier animation with it.
    auto *fade = new QGraphicsOpacityEffect(widget);
    widget->setGraphicsEffect(fade);
    auto *animation = new QPropertyAnimation(fade, "opacity", fade);
    animation->setDuration(PelkAnimation::standard.durationMs);
    animation->setEasingCurve(PelkAnimation::standard.easing);
    animation->setStartValue(0.0);
    animation->setEndValue(1.0);
    // The effect renders through a pixmap on every repaint: drop it once faded in.
    connect(animation, &QPropertyAnimation::finished, widget, [widget] { widget->setGraphicsEffect(nullptr); });
    animation->start();
}

void AddressBarView::refreshButtons()
{
    // Drawn in the theme's colour of the moment they paint.
    m_modeButton->setIcon(
        PelkTokens::symbol(m_alwaysText ? PelkSymbol::Name::columns : PelkSymbol::Name::textAlignLeft, PelkToken::secondary, 10, 1.8));
    // Icon and texts name the form a click leads to, not the one shown now.
    m_modeButton->setToolTip(m_alwaysText ? QStringLiteral("Show breadcrumb chips") : QStringLiteral("Show as plain text path"));
    m_modeButton->setAccessibleName(m_alwaysText ? QStringLiteral("Switch to breadcrumb chips") : QStringLiteral("Switch to text path"));
    m_editButton->setVisible(!m_alwaysText);
    m_editSpacer->setVisible(m_alwaysText);
    m_editButton->setIcon(PelkTokens::symbol(m_editing ? PelkSymbol::Name::checkmark : PelkSymbol::Name::pencil, PelkToken::secondary, 10));
    m_editButton->setToolTip(m_editing ? QStringLiteral("Finish editing path") : QStringLiteral("Edit path"));
    m_editButton->setAccessibleName(m_editing ? QStringLiteral("Confirm path") : QStringLiteral("Edit path"));
}

// Needed after a change of m_path or m_scope, since currentURL is built from both.
void AddressBarView::refreshBreadcrumb()
{
    m_breadcrumb->setURL(currentURL(), m_scope);
}

bool AddressBarView::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != m_field)
        return QWidget::eventFilter(watched, event);
    const auto isEscape = [event] { return static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape; };
    // Qt sends ShortcutOverride before it tries shortcuts; once accepted, the key comes back as
    // the KeyPress handled below.
    if (event->type() == QEvent::ShortcutOverride && isEscape()) {
        event->accept(); // the field's, not a window shortcut's
        return false;
    }
    if (event->type() == QEvent::KeyPress && isEscape()) {
        endEditing(); // the text stays in the field
        return true;
    }
    // A popup, such as the field's context menu, borrows the focus only for a while, so it does
    // not end the edit.
    if (event->type() == QEvent::FocusOut && static_cast<QFocusEvent *>(event)->reason() != Qt::PopupFocusReason) {
        // Clicking elsewhere abandons an edit without going anywhere.
        if (m_editing && !m_alwaysText)
            QTimer::singleShot(0, this, [this] {
                // By this turn the focus may have come back, and then the edit goes on. Otherwise
                // the form changes without editingEnded, as the keyboard already belongs to
                // another control.
                if (!m_field->hasFocus())
                    setEditing(false);
            });
    }
    return QWidget::eventFilter(watched, event);
}

void AddressBarView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The outline is 0.5 wide and centred on the path, so an inset of 0.25 keeps its outer half
    // inside the widget.
    const QRectF frame = QRectF(rect()).adjusted(0.25, 0.25, -0.25, -0.25);
    QPainterPath shape;
    shape.addRoundedRect(frame, 6, 6);
    painter.fillPath(shape, PelkColor::backgroundSecondary(palette()));
    painter.setPen(QPen(PelkColor::withAlpha(PelkColor::primary(palette()), 0.08), 0.5));
    painter.drawPath(shape);
}

void AddressBarView::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::PaletteChange)
        refreshButtons();
    QWidget::changeEvent(event);
}

QSize AddressBarView::sizeHint() const
{
    return QSize(480, barHeight);
}

QSize AddressBarView::minimumSizeHint() const
{
    return QSize(200, barHeight);
}

} // namespace Pelk
