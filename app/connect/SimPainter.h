#pragma once
// Paints the display simulator's bitmap through QPainter. The simulator's host device context is
// a QPainter* and its host bitmap a const QImage*, each behind the simulator's opaque handle.
//
// Only the part of the target that the painter's clip leaves open is painted, read straight
// from the simulator's own rows: a paint event of a small rectangle costs that rectangle, never
// a conversion of the whole bitmap.
#include <cstdint>

#include "CendraPaint.h"

class QImage;
class QPainter;

namespace anvira::connect {

inline SimHostDC HostDC(QPainter* painter) { return static_cast<SimHostDC>(painter); }
inline SimHostBitmap HostBitmap(const QImage* image) { return const_cast<QImage*>(image); }

// Installs the painting hooks in the simulator (CendraPaintInstall): unscaled drawing,
// nearest-neighbour stretching and reading a QImage.
void InstallSimPainting();

// What the hooks did since the program started: calls that painted something, and target
// pixels written. A caller compares the values before and after a paint to learn whether the
// simulator had a picture to show and how much of it was painted.
struct SimPaintStats {
    uint64_t paints = 0;
    uint64_t pixels = 0;
};
SimPaintStats SimPaintStatistics();

}  // namespace anvira::connect
