#pragma once
// The renderer and the surface paint through the platform's canvas.
#include "platform/paint/Canvas.h"

namespace marvok {
using namespace platform::paint;
}
