#include "PelkStyle.h"

#include "PelkColor.h"
#include "PelkContrast.h"

#include <QApplication>
#include <QHash>
#include <QPainter>
#include <QPen>
#include <QStyleFactory>
#include <QStyleOption>

#include <algorithm>

namespace Pelk {

namespace {

// Fusion's outline is the window colour darker(140): the window colour that gives an outline
// legible (3:1 with room) against every surface the indicator may sit on.
QColor windowForOutline(const QPalette &palette)
{
    QColor window = palette.color(QPalette::Window);
    const QList<QColor> surfaces = PelkContrast::surfaces(palette);
    const auto legible = [&surfaces](const QColor &outline) {
        for (const QColor &surface : surfaces) {
            if (PelkContrast::ratio(outline, surface) < PelkContrast::graphic + 0.3)
                return false;
        }
        return true;
    };
    const float step = PelkColor::isDark(palette) ? 0.025f : -0.025f;
    for (int i = 0; i < 40 && !legible(window.darker(140)); ++i)
        window = QColor::fromHsvF(window.hsvHueF(), window.hsvSaturationF(), std::clamp(window.valueF() + step, 0.0f, 1.0f));
    return window;
}

} // namespace

PelkStyle::PelkStyle(QStyle *base) : QProxyStyle(base) {}

void PelkStyle::drawPrimitive(PrimitiveElement element, const QStyleOption *option, QPainter *painter,
                              const QWidget *widget) const
{
    const bool indicator = element == PE_IndicatorCheckBox || element == PE_IndicatorRadioButton;
    const auto *button = qstyleoption_cast<const QStyleOptionButton *>(option);
    if (!indicator || !button
        || baseStyle()->name().compare(QLatin1String("fusion"), Qt::CaseInsensitive) != 0) {
        QProxyStyle::drawPrimitive(element, option, painter, widget);
        return;
    }
    // Worked out once per palette, not for every box a list paints (painting is on the main
    // thread only).
    static QHash<qint64, QColor> windows;
    const qint64 key = option->palette.cacheKey();
    auto found = windows.constFind(key);
    if (found == windows.constEnd()) {
        if (windows.size() > 64)
            windows.clear();
        found = windows.insert(key, windowForOutline(option->palette));
    }
    QStyleOptionButton lit(*button);
    // Also when disabled: the faded mark inside says so, an invisible box would not.
    lit.palette.setColor(QPalette::All, QPalette::Window, *found);
    QProxyStyle::drawPrimitive(element, &lit, painter, widget);
}

void PelkStyle::drawControl(ControlElement element, const QStyleOption *option, QPainter *painter,
                            const QWidget *widget) const
{
    QProxyStyle::drawControl(element, option, painter, widget);
    const auto *button = qstyleoption_cast<const QStyleOptionButton *>(option);
    if (element != CE_PushButton || !button || !(button->features & QStyleOptionButton::DefaultButton)
        || !(button->state & State_HasFocus)
        || baseStyle()->name().compare(QLatin1String("fusion"), Qt::CaseInsensitive) != 0)
        return;
    // Fusion marks focus on a button with the same outline it gives the default button, so
    // the button Return presses showed no sign of holding the focus: a ring inside says so.
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing, true);
    painter->setPen(QPen(button->palette.color(QPalette::Highlight), 1.5));
    painter->setBrush(Qt::NoBrush);
    painter->drawRoundedRect(QRectF(button->rect).adjusted(3.5, 3.5, -3.5, -3.5), 2, 2);
    painter->restore();
}

void PelkStyle::install()
{
    if (qobject_cast<PelkStyle *>(QApplication::style()))
        return;
    // The proxy takes the desktop's style by name, so that the application keeps its own.
    QApplication::setStyle(new PelkStyle(QStyleFactory::create(QApplication::style()->name())));
}

} // namespace Pelk
