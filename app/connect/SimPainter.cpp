// QPainter implementation of the simulator's painting hooks.
#include "app/connect/SimPainter.h"

#include <QImage>
#include <QPainter>
#include <algorithm>
#include <cstring>

namespace anvira::connect {
namespace {

// The simulator keeps 24-bit rows bottom to top, blue, green, red; QImage wants them top down.
QImage ToImage(const uint8_t* pixels, int32_t width, int32_t height, int32_t stride) {
    QImage img(width, height, QImage::Format_BGR888);
    for (int32_t y = 0; y < height; ++y)
        std::memcpy(img.scanLine(y), pixels + size_t(height - 1 - y) * size_t(stride), size_t(width) * 3);
    return img;
}

void Draw(SimHostDC dc, int32_t x, int32_t y, const uint8_t* pixels, int32_t width, int32_t height, int32_t stride) {
    auto* painter = static_cast<QPainter*>(dc);
    if (!painter || !pixels || width <= 0 || height <= 0) return;
    painter->drawImage(QPoint(x, y), ToImage(pixels, width, height, stride));
}

void Stretch(SimHostDC dc, int32_t x, int32_t y, int32_t width, int32_t height, const uint8_t* pixels,
             int32_t srcWidth, int32_t srcHeight, int32_t stride) {
    auto* painter = static_cast<QPainter*>(dc);
    if (!painter || !pixels || srcWidth <= 0 || srcHeight <= 0) return;
    painter->save();
    painter->setRenderHint(QPainter::SmoothPixmapTransform, false);
    painter->drawImage(QRect(x, y, width, height), ToImage(pixels, srcWidth, srcHeight, stride));
    painter->restore();
}

int32_t Read(SimHostDC, SimHostBitmap bitmap, uint8_t* pixels, int32_t width, int32_t height, int32_t stride) {
    const auto* image = static_cast<const QImage*>(bitmap);
    if (!image || image->isNull() || !pixels || width <= 0 || height <= 0) return 0;
    const QImage bgr = image->convertToFormat(QImage::Format_BGR888);
    const int32_t rows = std::min<int32_t>(height, bgr.height());
    const size_t bytes = size_t(std::min<int32_t>(width, bgr.width())) * 3;
    for (int32_t y = 0; y < rows; ++y)
        std::memcpy(pixels + size_t(height - 1 - y) * size_t(stride), bgr.constScanLine(y), bytes);
    return rows;
}

const SimPaintHooks kHooks{Draw, Stretch, Read};

}  // namespace

void InstallSimPainting() { CendraPaintInstall(&kHooks); }

}  // namespace anvira::connect
