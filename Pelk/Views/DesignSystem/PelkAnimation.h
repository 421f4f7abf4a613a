#pragma once

#include <QEasingCurve>

namespace Pelk {

// Animation tokens of the views.
namespace PelkAnimation {
struct Spec
{
    int durationMs;
    QEasingCurve::Type easing;
};
inline constexpr Spec snap{80, QEasingCurve::OutQuad};         // launcher result list
inline constexpr Spec micro{120, QEasingCurve::OutQuad};      // dimming of stale rows
inline constexpr Spec standard{180, QEasingCurve::InOutQuad}; // bars opening and closing
inline constexpr Spec shimmer{1000, QEasingCurve::Linear};    // loading placeholders, repeated

// The stand-in for the desktop's reduce-motion setting: the preference "animationSpeed"
// set to "reduced". Views then skip transitions and keep placeholders still.
bool reduceMotion();
} // namespace PelkAnimation

} // namespace Pelk
