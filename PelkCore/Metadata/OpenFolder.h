#pragma once

// The open-folder handle of the tree walks lives with the platform layer now.
#include "Platform/OpenFolder.h"
