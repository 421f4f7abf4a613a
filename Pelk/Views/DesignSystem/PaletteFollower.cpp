/*
 * Attaches to a widget one follower, which is both its child and its event filter, and stores the
 * widget's looks as closures. The setters only build such closures and pass them to follow(),
 * which runs a look at once and keeps it for later. A palette or parent change, or restyleAll(),
 * runs the stored looks again in their order, each given the result of inherited(). m_restyling
 * keeps the changes made by the looks from starting another round.
 */
#include "PaletteFollower.h"

#include <QApplication>
#include <QEvent>
#include <QLabel>
#include <QWidget>

#include <algorithm>

namespace Pelk {

PaletteFollower::PaletteFollower(QWidget *widget) : QObject(widget), m_widget(widget)
{
    setObjectName(QStringLiteral("pelk.paletteFollower"));
    widget->installEventFilter(this);
}

PaletteFollower *PaletteFollower::of(QWidget *widget)
{
    // Only direct children are searched, since a deeper search could return the follower of a
    // child widget.
    if (auto *existing = widget->findChild<PaletteFollower *>(QStringLiteral("pelk.paletteFollower"), Qt::FindDirectChildrenOnly))
        return existing;
    return new PaletteFollower(widget);
}

void PaletteFollower::follow(QWidget *widget, Restyle restyle)
{
    follow(widget, QString(), std::move(restyle));
}

void PaletteFollower::follow(QWidget *widget, const QString &name, Restyle restyle)
{
    PaletteFollower *follower = of(widget);
    auto &looks = follower->m_restyles;
    const auto same = std::find_if(looks.begin(), looks.end(), [&name](const auto &look) { return look.first == name; });
    // Unnamed looks share the empty name but must not replace one another, so they are always
    // appended. A replaced look keeps its place in the order.
    if (!name.isEmpty() && same != looks.end())
        same->second = restyle;
    else
        looks.emplace_back(name, restyle);
    // The earlier flag is put back rather than cleared, so a nested call does not lift the guard
    // of the one around it.
    const bool restyling = follower->m_restyling;
    follower->m_restyling = true;
    restyle(widget, follower->inherited());
    follower->m_restyling = restyling;
}

void PaletteFollower::setRole(QWidget *widget, QPalette::ColorRole role, PelkToken token)
{
    // The name comes from the role's number (WindowText, 0, gives "role-0"). The other overload
    // builds the same name, which is how a token and a made colour replace each other.
    follow(widget, QStringLiteral("role-%1").arg(int(role)), [role, token](QWidget *target, const QPalette &inherited) {
        QPalette own = target->palette();
        const QColor enabled = PelkTokens::colour(token, inherited, QPalette::Active);
        const QColor disabled = PelkTokens::colour(token, inherited, QPalette::Disabled);
        // Skips setPalette when nothing would change. An equal colour that was never set
        // explicitly does not count, hence isBrushSet.
        if (own.color(QPalette::Active, role) == enabled && own.color(QPalette::Inactive, role) == enabled
            && own.color(QPalette::Disabled, role) == disabled && own.isBrushSet(QPalette::Active, role))
            return;
        own.setColor(QPalette::Active, role, enabled);
        own.setColor(QPalette::Inactive, role, enabled);
        own.setColor(QPalette::Disabled, role, disabled);
        target->setPalette(own);
    });
}

void PaletteFollower::setRole(QWidget *widget, QPalette::ColorRole role, Colour colour)
{
    follow(widget, QStringLiteral("role-%1").arg(int(role)), [role, colour = std::move(colour)](QWidget *target, const QPalette &inherited) {
        const QColor made = colour(inherited);
        QPalette own = target->palette();
        if (own.isBrushSet(QPalette::Active, role) && own.color(QPalette::Active, role) == made
            && own.color(QPalette::Inactive, role) == made && own.color(QPalette::Disabled, role) == made)
            return;
        own.setColor(role, made);
        target->setPalette(own);
    });
}

void PaletteFollower::setTextColour(QWidget *widget, PelkToken token)
{
    for (const QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        setRole(widget, role, token);
}

void PaletteFollower::setStyleSheet(QWidget *widget, std::function<QString(const QPalette &)> sheet)
{
    follow(widget, QStringLiteral("styleSheet"), [sheet = std::move(sheet)](QWidget *target, const QPalette &inherited) {
        const QString text = sheet(inherited);
        // Qt polishes a widget again even when the sheet it is given is the same, so an equal one
        // is skipped.
        if (target->styleSheet() != text)
            target->setStyleSheet(text);
    });
}

void PaletteFollower::setSymbol(QLabel *label, const QString &systemName, PelkToken token, int side)
{
    follow(label, QStringLiteral("symbol"), [systemName, token, side](QWidget *target, const QPalette &inherited) {
        // The cast holds because the look is stored with, and run on, the label given to
        // setSymbol.
        auto *picture = static_cast<QLabel *>(target);
        if (systemName.isEmpty()) {
            picture->setPixmap(QPixmap());
            return;
        }
        const QColor colour = PelkTokens::colour(token, inherited);
        // The side is in logical pixels: 16 at a device ratio of 2 asks for a picture of 32 device
        // pixels.
        picture->setPixmap(PelkSymbol::iconFor(systemName, colour, side).pixmap(QSize(side, side), picture->devicePixelRatioF()));
    });
}

void PaletteFollower::restyleAll()
{
    // Outer widgets first: a look set on a parent is what its children's looks start from.
    QList<std::pair<int, PaletteFollower *>> followers;
    for (QWidget *widget : QApplication::allWidgets()) {
        if (auto *follower = widget->findChild<PaletteFollower *>(QStringLiteral("pelk.paletteFollower"), Qt::FindDirectChildrenOnly)) {
            // Counts the ancestors: a top-level widget without a parent gets 0, its child 1, a
            // grandchild 2. Sorting by this restyles a parent before its descendants.
            int depth = 0;
            for (QWidget *up = widget->parentWidget(); up; up = up->parentWidget())
                ++depth;
            followers.append({depth, follower});
        }
    }
    std::stable_sort(followers.begin(), followers.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    for (const auto &[depth, follower] : followers)
        follower->restyle();
}

QPalette PaletteFollower::inherited() const
{
    QWidget *parent = m_widget->parentWidget();
    // A window does not take its parent's palette by default in Qt, so even a dialog with a parent
    // starts from the application's palette.
    if (parent && !m_widget->isWindow())
        return parent->palette();
    return QApplication::palette(m_widget);
}

bool PaletteFollower::eventFilter(QObject *watched, QEvent *event)
{
    // A look that calls setPalette raises PaletteChange on this same widget; without the flag that
    // would restyle without end or needlessly. A new parent counts too, as it brings another
    // palette to inherit.
    if (watched == m_widget && !m_restyling
        && (event->type() == QEvent::PaletteChange || event->type() == QEvent::ParentChange))
        restyle();
    return QObject::eventFilter(watched, event);
}

void PaletteFollower::restyle()
{
    m_restyling = true;
    // Taken once, so that all looks of a round start from the same palette, whatever the earlier
    // ones set.
    const QPalette from = inherited();
    for (const auto &look : m_restyles)
        look.second(m_widget, from);
    m_restyling = false;
}

} // namespace Pelk
