#pragma once

#include <QColor>
#include <QString>

namespace Pelk {

// The tag colour table of both tags sections and their chips: a label index to the name of its
// colour menu item and to the colour drawn for it. 0 is "None"; 0 and any index outside 0 to 7
// (another program may write one) draw nothing (a transparent swatch).
namespace TagColors {
inline constexpr int count = 8;
QString colorName(qint64 index); // asked only for 0 to 7
QColor swatch(qint64 index);
} // namespace TagColors

} // namespace Pelk
