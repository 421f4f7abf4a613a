/*
 * Reads the shared preference at each call and keeps no copy here.
 */
#include "PelkAnimation.h"

#include "Models/Preferences/PreferencesStore.h"

namespace Pelk::PelkAnimation {

bool reduceMotion()
{
    return PreferencesStore::shared().animationSpeed() == AnimationSpeedPref::reduced;
}

} // namespace Pelk::PelkAnimation
