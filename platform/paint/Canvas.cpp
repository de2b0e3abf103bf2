/*
 * Converts between 0x00BBGGRR colours and QColor, and keeps a QPainter open on the bound image
 * while that image is non-null.
 */
#include "platform/paint/Canvas.h"

#include <QImage>

namespace platform::paint {

QColor ToQColor(TColor color)
{
    // Red is the low byte: 0x00FF8000 gives red 0x00, green 0x80 and blue 0xFF.
    return QColor(int(color & 0xFF), int((color >> 8) & 0xFF), int((color >> 16) & 0xFF));
}

TColor FromQColor(const QColor& color)
{
    return TColor(color.red()) | (TColor(color.green()) << 8) | (TColor(color.blue()) << 16);
}

TCanvas::TCanvas(QImage* image) : image_(image)
{
    if (image_ && !image_->isNull())
        painter_.begin(image_);
}

TCanvas::~TCanvas()
{
    if (painter_.isActive())
        painter_.end();
}

void TCanvas::Rebind(QImage* image)
{
    if (painter_.isActive())
        painter_.end();
    image_ = image;
    if (image_ && !image_->isNull())
        painter_.begin(image_);
}

void TCanvas::FillRect(const TRect& rect)
{
    if (Brush.Style == TBrushStyle::bsClear || !painter_.isActive())
        return;
    if (rect.Right <= rect.Left || rect.Bottom <= rect.Top)
        return;
    // Right and bottom are exclusive: {2,3,5,7} fills a 3 by 4 area whose top-left corner is
    // (2,3).
    painter_.fillRect(QRect(rect.Left, rect.Top, rect.Right - rect.Left, rect.Bottom - rect.Top), ToQColor(Brush.Color));
}

} // namespace platform::paint
