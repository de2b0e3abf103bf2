// QPainter implementation of the simulator's painting hooks.
#include "app/connect/SimPainter.h"

#include <QImage>
#include <QPainter>
#include <QRegion>
#include <algorithm>
#include <cstring>
#include <vector>

namespace anvira::connect {
namespace {

SimPaintStats g_stats;

// The parts of `target` that the painter's clip leaves open (all of it without a clip).
QRegion OpenPart(const QPainter& painter, const QRect& target) {
    if (!painter.hasClipping())
        return QRegion(target);
    return painter.clipRegion().intersected(target);
}

// Copies the area `part` (target coordinates) of an unscaled bitmap placed at `origin`. The
// simulator keeps 24-bit rows bottom to top, blue, green, red; QImage wants them top down.
QImage CopyPart(const uint8_t* pixels, int32_t height, int32_t stride, const QPoint& origin, const QRect& part) {
    QImage img(part.width(), part.height(), QImage::Format_BGR888);
    const size_t bytes = size_t(part.width()) * 3;
    for (int row = 0; row < part.height(); ++row) {
        const int32_t sy = part.top() - origin.y() + row;
        const int32_t sx = part.left() - origin.x();
        std::memcpy(img.scanLine(row), pixels + size_t(height - 1 - sy) * size_t(stride) + size_t(sx) * 3, bytes);
    }
    return img;
}

// Nearest-neighbour scaling of the area `part` of a bitmap stretched over `target`: target
// pixel t takes source pixel (t - target start) * source size / target size, so that every
// part of a target paints the same pixels as the whole.
QImage StretchPart(const uint8_t* pixels, int32_t srcWidth, int32_t srcHeight, int32_t stride, const QRect& target,
                   const QRect& part) {
    QImage img(part.width(), part.height(), QImage::Format_RGB32);
    std::vector<int32_t> column(size_t(part.width()));
    for (int i = 0; i < part.width(); ++i)
        column[size_t(i)] = int32_t(int64_t(part.left() - target.left() + i) * srcWidth / target.width());
    for (int row = 0; row < part.height(); ++row) {
        const int32_t sy = int32_t(int64_t(part.top() - target.top() + row) * srcHeight / target.height());
        const uint8_t* src = pixels + size_t(srcHeight - 1 - sy) * size_t(stride);
        auto* out = reinterpret_cast<QRgb*>(img.scanLine(row));
        for (int i = 0; i < part.width(); ++i) {
            const uint8_t* p = src + size_t(column[size_t(i)]) * 3;
            out[i] = qRgb(p[2], p[1], p[0]);
        }
    }
    return img;
}

void Draw(SimHostDC dc, int32_t x, int32_t y, const uint8_t* pixels, int32_t width, int32_t height, int32_t stride) {
    auto* painter = static_cast<QPainter*>(dc);
    if (!painter || !pixels || width <= 0 || height <= 0) return;
    const QRect target(x, y, width, height);
    for (const QRect& part : OpenPart(*painter, target)) {
        painter->drawImage(part.topLeft(), CopyPart(pixels, height, stride, target.topLeft(), part));
        g_stats.pixels += uint64_t(part.width()) * uint64_t(part.height());
    }
    ++g_stats.paints;
}

void Stretch(SimHostDC dc, int32_t x, int32_t y, int32_t width, int32_t height, const uint8_t* pixels,
             int32_t srcWidth, int32_t srcHeight, int32_t stride) {
    auto* painter = static_cast<QPainter*>(dc);
    if (!painter || !pixels || srcWidth <= 0 || srcHeight <= 0 || width <= 0 || height <= 0) return;
    const QRect target(x, y, width, height);
    for (const QRect& part : OpenPart(*painter, target)) {
        painter->drawImage(part.topLeft(), StretchPart(pixels, srcWidth, srcHeight, stride, target, part));
        g_stats.pixels += uint64_t(part.width()) * uint64_t(part.height());
    }
    ++g_stats.paints;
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

SimPaintStats SimPaintStatistics() { return g_stats; }

}  // namespace anvira::connect
