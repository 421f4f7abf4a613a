#pragma once

#include "AppServices.h"
#include "Models/AppState/WindowStores.h"

namespace PelkTest {

// What the shell hands a window's model: the runner's application stores.
inline Pelk::WindowStores windowStores()
{
    return Pelk::AppServices::current().windowStores();
}

} // namespace PelkTest
