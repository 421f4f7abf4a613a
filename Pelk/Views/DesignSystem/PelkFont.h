#pragma once

#include <QFont>

namespace Pelk {

// Text styles of the views. Sizes are in device-independent pixels, the unit every metric of
// the views is given in, so a 14 "point" row font is 14 pixels high at scale 1 whatever the
// screen's DPI setting.
namespace PelkFont {
QFont title(const QFont &base);          // 17 px semibold: sheet headers
QFont body(const QFont &base, qreal pixelSize = 13);
QFont bodyEmphasized(const QFont &base); // 13 px medium
QFont secondary(const QFont &base); // 12 px: pane header, tab chips
QFont caption(const QFont &base);  // 11 px
QFont caption2(const QFont &base); // 10 px
QFont title3(const QFont &base);   // 15 px
QFont monospacedBold(const QFont &base, qreal pixelSize);
QFont micro(const QFont &base);                     // 10 px semibold: breadcrumb chips
QFont mono(const QFont &base, qreal pixelSize = 12); // the address bar's path field
QFont monoMicro(const QFont &base);                 // 11 px monospaced
} // namespace PelkFont

} // namespace Pelk
