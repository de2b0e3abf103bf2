// The display simulator control.
#include "app/connect/SimControl.h"

#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <algorithm>

#include "app/connect/SimPainter.h"

namespace anvira::connect {
namespace {

// The control that the static simulator callbacks forward to. The constructor sets it, and
// CloseSimulator clears it only while it still names this control, so closing an older control
// leaves a newer control's registration in place.
TDisplaySimulatorControl* g_instance = nullptr;

// Rounds a non-negative quotient up, so that a stretched rectangle covers every control pixel
// that shows a pixel of the display rectangle.
int32_t DivUp(int64_t value, int32_t divisor) {
    // Adding divisor - 1 before dividing rounds a non-negative value up: 11 * 3 = 33 over 2 gives
    // 17, not 16, so the half-covered control pixel is included. Negative values fall back to
    // truncating division.
    return int32_t(value >= 0 ? (value + divisor - 1) / divisor : value / divisor);
}

}  // namespace

// The simulator is opened first. The painting hooks and the three callbacks are installed into it
// next, and the final rebuild makes the first picture at the default 320 x 240.
TDisplaySimulatorControl::TDisplaySimulatorControl(QWidget* owner) : QWidget(owner) {
    g_instance = this;
    SimInit();
    InstallSimPainting();
    SimInstallErrorCallback(&TDisplaySimulatorControl::ErrorCallback);
    SimInstallGraphicsAcceleratorCallback(&TDisplaySimulatorControl::GraphicsAcceleratorCallback);
    SimInstallScreenRefreshUnitCallback(&TDisplaySimulatorControl::ScreenRefreshCallback);
    // Painting covers every exposed pixel itself: Qt neither erases nor fills the background.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_NoSystemBackground);
    setAutoFillBackground(false);
    setMouseTracking(true);
    setCursor(Qt::PointingHandCursor);
    simulatorActive_ = true;
    setVisible(true);
    SimRebuildDisplay(0);
}

// Release has already closed the simulator when released_ is set, so the destructor closes it only
// otherwise.
TDisplaySimulatorControl::~TDisplaySimulatorControl() {
    if (!released_)
        CloseSimulator();
}

// The callbacks are removed before SimDone, so no callback can reach this control while the
// simulator shuts down or after it is gone.
void TDisplaySimulatorControl::CloseSimulator() {
    SimInstallErrorCallback(nullptr);
    SimInstallGraphicsAcceleratorCallback(nullptr);
    SimInstallScreenRefreshUnitCallback(nullptr);
    if (g_instance == this)
        g_instance = nullptr;
    SimDone();
}

// The simulator is closed only on the first call. Deletion is deferred with deleteLater while an
// owner's mouse handler is still on the stack.
void TDisplaySimulatorControl::Release() {
    if (!released_) {
        released_ = true;
        // The simulator is the process's one: a control started meanwhile must keep its own.
        CloseSimulator();
        simulatorActive_ = false;
        setEnabled(false);
        hide();
    }
    // Qt still reaches the control when its event handler has returned (a right button's
    // context menu, for one): it must not be gone before.
    if (handlingMouse_ > 0)
        deleteLater();
    else
        delete this;
}

template <typename F>
void TDisplaySimulatorControl::RunMouseHandler(F&& handler) {
    // After Release, the owner's handlers are no longer called. The guard's destructor lowers the
    // depth on every exit from the handler, which keeps handlingMouse_ balanced for Release.
    if (released_)
        return;
    ++handlingMouse_;
    struct TDone {
        int& depth;
        ~TDone() { --depth; }
    } done{handlingMouse_};
    handler();
}

TDisplaySimulatorControl* TDisplaySimulatorControl::Instance() { return g_instance; }

// The graphics accelerator and the screen refresh unit are created over the same memory block,
// then the picture is rebuilt from them.
void TDisplaySimulatorControl::CreateSimulator(void* memory, uint32_t size, int16_t* mainPosition, int32_t unused) {
    SimCreateGraphicsAccelerator(memory, size);
    SimCreateScreenRefreshUnit(memory, size, mainPosition, unused);
    SimRebuildDisplay(0);
}

void TDisplaySimulatorControl::DestroySimulator() {
    SimDestroyGraphicsAccelerator();
    SimDestroyScreenRefreshUnit();
    // ApplySize shows the control only while simulatorActive_ is set, so later size changes keep
    // it hidden.
    simulatorActive_ = false;
    hide();
}

// After the sequence runs, the display is rebuilt only where the simulator needs it. The
// instruction count stored here is what paintEvent reports through OnInstructionInfo.
void TDisplaySimulatorControl::ProcessSequence(const void* words, uint16_t count) {
    SimProcessSequence(words, count);
    SimRebuildIfNecessary(0);
    NoOfProcessedInstructions = SimGetNoOfAcceleratorInstructions();
}

void TDisplaySimulatorControl::RebuildDisplay() { SimRebuildDisplay(0); }

void TDisplaySimulatorControl::UpdateDisplay() { RebuildDisplay(); }

void TDisplaySimulatorControl::SetDisplaySize(int32_t width, int32_t height) {
    // Negative sizes become 0. ControlPoint and the paint hooks then see an empty area instead of
    // a negative one.
    displayWidth_ = std::max<int32_t>(width, 0);
    displayHeight_ = std::max<int32_t>(height, 0);
    ApplySize();
    SimSetBitmapSize(displayWidth_, displayHeight_);
    // Until the rebuild has made the new picture, paints show the background.
    update();
    SimRebuildDisplay(0);
}

void TDisplaySimulatorControl::SetAspectRatio(int32_t multiplier, int32_t divisor) {
    aspectMul_ = std::max<int32_t>(multiplier, 1);
    aspectDiv_ = std::max<int32_t>(divisor, 1);
    ApplySize();
    update();
}

void TDisplaySimulatorControl::SetZoom(int32_t zoom) {
    zoom_ = std::clamp(zoom, kMinZoom, kMaxZoom);
    ApplySize();
    update();
}

void TDisplaySimulatorControl::ImportBackground(const QImage* bitmap) {
    if (!bitmap)
        return;
    SimImportBackground(nullptr, HostBitmap(bitmap), bitmap->width(), bitmap->height());
    SimRebuildDisplay(0);
}

QSize TDisplaySimulatorControl::ControlSize(int32_t width, int32_t height) const {
    // Zoom scales both axes, and the aspect ratio widens only the axis of its larger term. For
    // example, 320 x 240 at zoom 2 with 3/2 gives 960 x 480.
    int32_t w = width * zoom_;
    int32_t h = height * zoom_;
    if (aspectMul_ > aspectDiv_)
        w = w * aspectMul_ / aspectDiv_;
    if (aspectDiv_ > aspectMul_)
        h = h * aspectDiv_ / aspectMul_;
    return QSize(w, h);
}

QRect TDisplaySimulatorControl::ControlRect(const SimRect& rect) const {
    if (zoom_ == 1 && aspectMul_ == 1 && aspectDiv_ == 1)
        return QRect(QPoint(rect.left, rect.top), QPoint(rect.right - 1, rect.bottom - 1));
    // The products are taken in 64 bits so that large coordinates cannot overflow. Left and top
    // round down and right and bottom round up. For example, display columns 1..3 (right
    // exclusive) at 3/2 become l = 1 and r = DivUp(9, 2) = 5, giving control columns 1..4.
    int64_t left = int64_t(rect.left) * zoom_, right = int64_t(rect.right) * zoom_;
    int64_t top = int64_t(rect.top) * zoom_, bottom = int64_t(rect.bottom) * zoom_;
    int32_t l = int32_t(left), r = int32_t(right), t = int32_t(top), b = int32_t(bottom);
    if (aspectMul_ > aspectDiv_) {
        l = int32_t(left * aspectMul_ / aspectDiv_);
        r = DivUp(right * aspectMul_, aspectDiv_);
    }
    if (aspectDiv_ > aspectMul_) {
        t = int32_t(top * aspectDiv_ / aspectMul_);
        b = DivUp(bottom * aspectDiv_, aspectMul_);
    }
    return QRect(QPoint(l, t), QPoint(r - 1, b - 1));
}

QPoint TDisplaySimulatorControl::DisplayPoint(int32_t x, int32_t y) const {
    // This inverts ControlSize: the zoom is removed first, then the stretch, each rounding down.
    // For example, control x 5 at zoom 1 and 3/2 gives 5 * 2 / 3 = 3.
    x /= zoom_;
    y /= zoom_;
    if (aspectMul_ > aspectDiv_)
        x = x * aspectDiv_ / aspectMul_;
    if (aspectDiv_ > aspectMul_)
        y = y * aspectMul_ / aspectDiv_;
    return QPoint(x, y);
}

void TDisplaySimulatorControl::ApplySize() {
    // This is reached from every size, zoom or aspect change.
    setFixedSize(ControlSize(displayWidth_, displayHeight_));
    setVisible(simulatorActive_);
}

void TDisplaySimulatorControl::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    // The clip limits the hooks to the exposed region, and each hook copies only the open parts of
    // the bitmap.
    painter.setClipRegion(event->region());
    const uint64_t before = SimPaintStatistics().paints;
    if (zoom_ == 1 && aspectMul_ == 1 && aspectDiv_ == 1) {
        SimDrawBitmap(HostDC(&painter), 0, 0);
    } else {
        const QSize size = ControlSize(displayWidth_, displayHeight_);
        SimStretchBitmap(HostDC(&painter), 0, 0, size.width(), size.height());
    }
    // Nothing painted (no picture yet, or a new size not yet rebuilt): the background, never
    // what the backing store held before.
    if (SimPaintStatistics().paints == before)
        painter.fillRect(event->rect(), palette().color(QPalette::Window));
    if (OnInstructionInfo)
        OnInstructionInfo(*this, NoOfProcessedInstructions);
}

// While a button is held the control keeps the mouse, also beyond its edges: a point there
// is reported at the nearest edge pixel, so that no owner sees a point off the picture.
QPoint TDisplaySimulatorControl::ControlPoint(const QPointF& position) const {
    const QSize size = ControlSize(displayWidth_, displayHeight_);
    const QPoint p = position.toPoint();
    // The max with 0 keeps the clamp's upper bound valid for a control of zero size.
    return QPoint(std::clamp(p.x(), 0, std::max(size.width() - 1, 0)), std::clamp(p.y(), 0, std::max(size.height() - 1, 0)));
}

void TDisplaySimulatorControl::mousePressEvent(QMouseEvent* event) {
    const QPoint p = ControlPoint(event->position());
    if (OnMouseDown)
        RunMouseHandler([&] { OnMouseDown(*this, event->button(), event->modifiers(), p.x(), p.y()); });
}

void TDisplaySimulatorControl::mouseReleaseEvent(QMouseEvent* event) {
    const QPoint p = ControlPoint(event->position());
    if (OnMouseUp)
        RunMouseHandler([&] { OnMouseUp(*this, event->button(), event->modifiers(), p.x(), p.y()); });
}

void TDisplaySimulatorControl::mouseMoveEvent(QMouseEvent* event) {
    const QPoint p = ControlPoint(event->position());
    // Moves are reported in display pixels. Press and release pass control pixels, and the owner
    // converts those itself.
    const QPoint d = DisplayPoint(p.x(), p.y());
    if (OnMouseMove)
        RunMouseHandler([&] { OnMouseMove(*this, event->modifiers(), d.x(), d.y()); });
}

void TDisplaySimulatorControl::ErrorCallback(const char* text) {
    // The simulator may report an error while no control is registered, or after CloseSimulator
    // has cleared g_instance.
    if (g_instance && g_instance->OnError)
        g_instance->OnError(*g_instance, text);
}

void TDisplaySimulatorControl::GraphicsAcceleratorCallback(SimTransferInfo* info) {
    if (!g_instance)
        return;
    // The transferred area is rebuilt, and then anything else still pending, before the count is
    // read.
    SimRebuildRect(info, 0);
    SimRebuildIfNecessary(0);
    g_instance->NoOfProcessedInstructions = SimGetNoOfAcceleratorInstructions();
}

void TDisplaySimulatorControl::ScreenRefreshCallback(SimRect* rect) {
    if (!g_instance || !rect)
        return;
    // The changed display rectangle only invalidates its scaled control area. The actual drawing
    // happens in a later paintEvent.
    g_instance->update(g_instance->ControlRect(*rect));
}

}  // namespace anvira::connect
