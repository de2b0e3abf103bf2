#pragma once
// TPreviewWrapper: the preview's handle on the control that hosts the picture. The picture
// itself is painted by the display simulator control, so invalidating and repainting through
// the wrapper have no visible effect; its size answers come from the host on each call.
#include <cstdint>

#include <QWidget>

namespace anvira::connect {

class TPreviewWrapper {
public:
    explicit TPreviewWrapper(QWidget* host) : host_(host) {}

    int32_t Width() const { return host_ ? host_->width() : 0; }
    int32_t Height() const { return host_ ? host_->height() : 0; }
    void SetState(uint8_t state) {
        if (state != state_)
            state_ = state;
    }
    uint8_t State() const { return state_; }
    // Right or bottom -1: up to the area's end. No effect: the simulator control paints.
    void Invalidate(int32_t /*left*/, int32_t /*top*/, int32_t /*right*/, int32_t /*bottom*/) {}
    void Repaint() {}
    QWidget* Host() const { return host_; }

private:
    uint8_t state_ = 0;
    QWidget* host_;
};

} // namespace anvira::connect
