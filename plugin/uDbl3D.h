// One vertex of the grid: TDbl3D, as the host sees it in libQelt.h.
#pragma once

#include "libQelt.h"
