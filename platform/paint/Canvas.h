#pragma once
// A drawing surface: a brush and a pen over a QImage, with the class
// library's colour values (0x00BBGGRR) at the interface. The canvas belongs to its creator;
// no object that paints on a canvas owns it.
#include <cstdint>

#include <QPainter>

class QImage;

namespace platform::paint {

// 0x00BBGGRR, as the hosts pass them.
using TColor = uint32_t;
constexpr TColor clBlack = 0x000000;
constexpr TColor clWhite = 0xFFFFFF;
// The transparent colour of bitmaps with a transparent colour.
constexpr TColor clFuchsia = 0xFF00FF;

QColor ToQColor(TColor color);
TColor FromQColor(const QColor& color);

// Left and top belong to the rectangle, right and bottom do not.
struct TRect {
    int Left = 0;
    int Top = 0;
    int Right = 0;
    int Bottom = 0;
    bool operator==(const TRect&) const = default;
};

enum class TBrushStyle { bsSolid, bsClear };

struct TBrush {
    TColor Color = clWhite;
    TBrushStyle Style = TBrushStyle::bsSolid;
    void Assign(const TBrush& other) { *this = other; }
};

struct TPen {
    TColor Color = clBlack;
    void Assign(const TPen& other) { *this = other; }
};

class __attribute__((visibility("default"))) TCanvas {
public:
    // Paints into the image, which must outlive the canvas.
    explicit TCanvas(QImage* image);
    ~TCanvas();
    TCanvas(const TCanvas&) = delete;
    TCanvas& operator=(const TCanvas&) = delete;

    TBrush Brush;
    TPen Pen;

    // Fills the rectangle with the brush (a clear brush paints nothing); an empty or inverted
    // rectangle paints nothing.
    void FillRect(const TRect& rect);

    // Paints into another image from now on (after the owner replaced its picture).
    void Rebind(QImage* image);

    QImage* Image() const { return image_; }
    QPainter& Painter() { return painter_; }

private:
    QImage* image_;
    QPainter painter_;
};

} // namespace platform::paint
