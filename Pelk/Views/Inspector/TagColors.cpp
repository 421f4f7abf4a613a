/*
 * Turns a tag's label index into a name, a colour and a round icon, and builds the pop-up that
 * picks one. A single table feeds them all with its order as the index, so the menu items, which
 * carry their position, and the swatches agree.
 */
#include "TagColors.h"

#include <QMenu>
#include <QPainter>
#include <QPixmap>
#include <QToolButton>

namespace Pelk::TagColors {

namespace {
struct Label
{
    const char *name;
    QRgb colour;
};
// The desktop's standard named colours.
constexpr Label labels[count] = {
    {"None", 0},           {"Gray", 0xff8e8e93},  {"Green", 0xff34c759}, {"Purple", 0xffaf52de},
    {"Blue", 0xff007aff},  {"Yellow", 0xffffcc00}, {"Red", 0xffff3b30},   {"Orange", 0xffff9500},
};
} // namespace

QString colorName(qint64 index)
{
    return index >= 0 && index < count ? QString::fromLatin1(labels[index].name) : QString();
}

QColor swatch(qint64 index)
{
    if (index <= 0 || index >= count)
        return QColor(Qt::transparent);
    return QColor::fromRgba(labels[index].colour);
}

QIcon dot(const QColor &fill, int side, std::optional<QColor> ring)
{
    // Twice the pixels at ratio 2, set before the painter starts: side 10 gives a 20 by 20 pixmap
    // painted in 10 by 10 units.
    QPixmap pixmap(side * 2, side * 2);
    pixmap.setDevicePixelRatio(2);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setPen(ring ? QPen(*ring, 1) : Qt::NoPen);
    painter.setBrush(fill);
    // The half-unit inset keeps a ring one unit wide whole: for side 10 the outline runs from 0.5
    // to 9.5 and the pen reaches 0 and 10.
    painter.drawEllipse(QRectF(0.5, 0.5, side - 1, side - 1));
    return QIcon(pixmap);
}

void attachMenu(QToolButton *button, std::function<void(int index)> chosen)
{
    button->setAccessibleName(QStringLiteral("Tag colour"));
    button->setPopupMode(QToolButton::InstantPopup);
    button->setAutoRaise(true);
    auto *menu = new QMenu(button);
    for (int index = 0; index < count; ++index) {
        QAction *item = menu->addAction(colorName(index));
        item->setData(index);
        QObject::connect(item, &QAction::triggered, button, [chosen, index] { chosen(index); });
    }
    button->setMenu(menu);
}

} // namespace Pelk::TagColors
