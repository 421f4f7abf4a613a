#pragma once

#include <QColor>
#include <QIcon>
#include <QString>

#include <functional>
#include <optional>

class QToolButton;

namespace Pelk {

// The tag colour table of both tags sections and their chips: a label index to the name of its
// colour menu item and to the colour drawn for it. 0 is "None"; 0 and any index outside 0 to 7
// (another program may write one) draw nothing (a transparent swatch).
namespace TagColors {
inline constexpr int count = 8;
QString colorName(qint64 index); // asked only for 0 to 7
QColor swatch(qint64 index);
// A filled circle of side pixels in fill (transparent for "None"), ringed where a ring is
// given (the colour menu's face, where a transparent dot would vanish).
QIcon dot(const QColor &fill, int side, std::optional<QColor> ring = std::nullopt);
// Makes button the colour menu of a tags section: a pop-up of the eight colours, 0 to 7, each
// item carrying its index as data and calling chosen with it.
void attachMenu(QToolButton *button, std::function<void(int index)> chosen);
} // namespace TagColors

} // namespace Pelk
