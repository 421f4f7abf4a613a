#pragma once

#include "PelkToken.h"

#include <QObject>
#include <QPalette>

#include <functional>
#include <vector>

class QLabel;
class QWidget;

namespace Pelk {

// Keeps what a widget derived from its palette (a colour role set to a design token, a style
// sheet, a symbol's pixmap) in step with the palette it inherits: the application's, which the
// theme and the accent change, or its parent's. Each look is made now and again after every
// change of that palette, from the inherited palette, never from the widget's own (which holds
// what was set before), and never re-entrantly. A colour role or a style sheet set again
// replaces the one set before.
class PaletteFollower : public QObject
{
    Q_OBJECT
public:
    using Restyle = std::function<void(QWidget *widget, const QPalette &inherited)>;

    static void follow(QWidget *widget, Restyle restyle);
    // The same under a name: a later look of the same name takes the earlier one's place.
    static void follow(QWidget *widget, const QString &name, Restyle restyle);
    // The role at the token's colour: its enabled form in the active and inactive groups, its
    // disabled form in the disabled group.
    static void setRole(QWidget *widget, QPalette::ColorRole role, PelkToken token);
    // The role at a colour made from the inherited palette (a material, a tint of the accent),
    // in every group; it replaces a token set on the same role.
    using Colour = std::function<QColor(const QPalette &inherited)>;
    static void setRole(QWidget *widget, QPalette::ColorRole role, Colour colour);
    // The colours a label, a field's text and a button's caption are drawn in.
    static void setTextColour(QWidget *widget, PelkToken token);
    static void setStyleSheet(QWidget *widget, std::function<QString(const QPalette &inherited)> sheet);
    // A label's picture: the symbol of a system name in the token's colour (none for an empty
    // name).
    static void setSymbol(QLabel *label, const QString &systemName, PelkToken token, int side);

    // Every follower's looks made again, outer widgets first. A change of the application's
    // palette reaches widgets in no particular order, so a look made as its widget heard of
    // the change may have started from a parent that had not yet; this makes them all again
    // once every palette has settled.
    static void restyleAll();

    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    explicit PaletteFollower(QWidget *widget);
    static PaletteFollower *of(QWidget *widget);
    QPalette inherited() const;
    void restyle();

    QWidget *m_widget;
    std::vector<std::pair<QString, Restyle>> m_restyles;
    bool m_restyling = false;
};

} // namespace Pelk
