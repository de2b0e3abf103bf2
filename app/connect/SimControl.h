#pragma once
// The window control that shows the device's screen as Cendra composes it in the simulated
// screen refresh unit. It holds the process's simulator open (SimInit to SimDone), takes the
// simulator's three callbacks through static functions and the one instance, repaints changed
// rectangles scaled by zoom and aspect ratio without erasing, and hands mouse actions to its
// owner. One instance per process, since the simulator is one per process.
#include <cstdint>
#include <functional>

#include <QWidget>

#include "CendraSim.h"

namespace anvira::connect {

class TDisplaySimulatorControl : public QWidget {
public:
    using ErrorEvent = std::function<void(TDisplaySimulatorControl& sender, const char* text)>;
    using InstructionEvent = std::function<void(TDisplaySimulatorControl& sender, int32_t count)>;
    using ColorEvent = std::function<void(TDisplaySimulatorControl& sender, XColorInfo* info, int32_t x, int32_t y)>;
    using MouseEvent = std::function<void(TDisplaySimulatorControl& sender, Qt::MouseButton button,
                                          Qt::KeyboardModifiers shift, int32_t x, int32_t y)>;
    using MouseMoveEvent =
        std::function<void(TDisplaySimulatorControl& sender, Qt::KeyboardModifiers shift, int32_t x, int32_t y)>;

    static constexpr int32_t kMinZoom = 1;
    static constexpr int32_t kMaxZoom = 3;

    explicit TDisplaySimulatorControl(QWidget* owner = nullptr);
    ~TDisplaySimulatorControl() override;
    TDisplaySimulatorControl(const TDisplaySimulatorControl&) = delete;
    TDisplaySimulatorControl& operator=(const TDisplaySimulatorControl&) = delete;

    // The one instance, or null.
    static TDisplaySimulatorControl* Instance();

    // The owner is done with the control: the simulator closes now and the control stops
    // taking input; the control itself is deleted at once, or, when this runs inside one of its
    // own mouse events (a handler's box in which the owner ends), once that event is over.
    void Release();

    // Binding of the simulated hardware by the host itself; Anvira lets Cendra bind it.
    virtual void CreateSimulator(void* memory, uint32_t size, int16_t* mainPosition, int32_t unused);
    virtual void DestroySimulator();
    virtual void ProcessSequence(const void* words, uint16_t count);
    virtual void RebuildDisplay();
    virtual void UpdateDisplay();
    // Display size in device pixels; the control takes it times zoom, stretched by the aspect.
    virtual void SetDisplaySize(int32_t width, int32_t height);
    // Multiplier and divisor below 1 count as 1.
    virtual void SetAspectRatio(int32_t multiplier, int32_t divisor);
    // Clamped to 1..3.
    virtual void SetZoom(int32_t zoom);
    virtual void ImportBackground(const QImage* bitmap);

    int32_t DisplayWidth() const { return displayWidth_; }
    int32_t DisplayHeight() const { return displayHeight_; }
    int32_t DisplayZoom() const { return zoom_; }
    int32_t AspectRatioMul() const { return aspectMul_; }
    int32_t AspectRatioDiv() const { return aspectDiv_; }
    bool SimulatorActive() const { return simulatorActive_; }
    int32_t NoOfProcessedInstructions = 0;

    // Control size for a display size by the zoom and aspect rule.
    QSize ControlSize(int32_t width, int32_t height) const;
    // A display rectangle (right and bottom exclusive) as the control area that shows it.
    QRect ControlRect(const SimRect& rect) const;
    // A control point back in display pixels.
    QPoint DisplayPoint(int32_t x, int32_t y) const;
    // A mouse position in control pixels, moved onto the control where it lies beyond an edge.
    QPoint ControlPoint(const QPointF& position) const;

    ErrorEvent OnError;
    InstructionEvent OnInstructionInfo;
    ColorEvent OnColorInfo;  // declared for the owner; nothing fires it
    MouseEvent OnMouseDown;
    MouseEvent OnMouseUp;
    MouseMoveEvent OnMouseMove;

    // Simulator callbacks.
    static void ErrorCallback(const char* text);
    static void GraphicsAcceleratorCallback(SimTransferInfo* info);
    static void ScreenRefreshCallback(SimRect* rect);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    void ApplySize();
    void CloseSimulator();
    // Runs a mouse handler of the owner, counted, unless the control has been released.
    template <typename F>
    void RunMouseHandler(F&& handler);

    int32_t displayWidth_ = 320;
    int32_t displayHeight_ = 240;
    int32_t zoom_ = 1;
    int32_t aspectMul_ = 1;
    int32_t aspectDiv_ = 1;
    bool simulatorActive_ = false;
    bool released_ = false;   // Release ran: the simulator is closed, the control awaits deletion
    int handlingMouse_ = 0;   // depth of the owner's mouse handlers running
};

}  // namespace anvira::connect
