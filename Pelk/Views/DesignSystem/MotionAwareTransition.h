#pragma once

#include "PelkAnimation.h"

class QAbstractSlider;
class QVariantAnimation;
class QWidget;

namespace Pelk {

// The reduce-motion rule for views that come and go: with reduce motion on (read at each
// change, so switching it takes effect on the next one) the widget is shown or hidden at once;
// otherwise it fades in or out.
namespace MotionAwareTransition {
void setVisible(QWidget *widget, bool visible, PelkAnimation::Spec spec = PelkAnimation::micro);
// Whether the next change is instant (reduce motion on).
bool isIdentity();
// Moves a scroll bar to target: at once with reduce motion on (or when it is there), else
// through animation, which drives the bar's value (a running move is replaced).
void scrollTo(QAbstractSlider *bar, QVariantAnimation *animation, int target);
} // namespace MotionAwareTransition

} // namespace Pelk
