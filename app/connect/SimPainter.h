#pragma once
// Paints the display simulator's bitmap through QPainter. The simulator's host device context is
// a QPainter* and its host bitmap a const QImage*, each behind the simulator's opaque handle.
#include "CendraPaint.h"

class QImage;
class QPainter;

namespace anvira::connect {

inline SimHostDC HostDC(QPainter* painter) { return static_cast<SimHostDC>(painter); }
inline SimHostBitmap HostBitmap(const QImage* image) { return const_cast<QImage*>(image); }

// Installs the painting hooks in the simulator (CendraPaintInstall): unscaled drawing,
// nearest-neighbour stretching and reading a QImage.
void InstallSimPainting();

}  // namespace anvira::connect
