// The display simulator control: sizes and rectangles under zoom and aspect ratio, the painted
// picture at zoom 1 to 3, painting of the exposed part only, the background while there is no
// current picture, and the mouse events.
#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QImage>
#include <QMouseEvent>
#include <QPaintEvent>
#include <memory>
#include <string>
#include <vector>

#include "app/connect/SimControl.h"
#include "app/connect/SimPainter.h"
#include "testing/support/QtTestApp.h"

namespace {

using anvira::connect::SimPaintStatistics;
using anvira::connect::TDisplaySimulatorControl;

constexpr int kW = 8, kH = 4;

// The colour of display pixel (x, y) of the test pattern, 4 bits a channel.
int Red4(int x, int) { return 2 * x; }
int Green4(int, int y) { return 4 * y + 1; }
int Blue4(int x, int y) { return (x + y) % 16; }
QRgb PatternAt(int x, int y) { return qRgb(Red4(x, y) * 17, Green4(x, y) * 17, Blue4(x, y) * 17); }

void PutWord(std::vector<uint8_t>& mem, size_t at, uint32_t w) {
    for (int i = 0; i < 4; ++i) mem[at + size_t(i)] = uint8_t(w >> (8 * i));
}

// A control bound to its own graphics memory, with an 8 x 4 display whose 16-bit main layer at
// 0x100 holds the pattern.
class SimControlTest : public ::testing::Test {
protected:
    static constexpr size_t kProgram = 0x1000;
    void SetUp() override {
        testsupport::QtApp();
        mem.assign(0x2000, 0);
        control = std::make_unique<TDisplaySimulatorControl>();
        control->CreateSimulator(mem.data(), uint32_t(mem.size()), pos, 2);
        control->SetDisplaySize(kW, kH);
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x) {
                const uint16_t v = uint16_t(0x8000 | Red4(x, y) << 8 | Green4(x, y) << 4 | Blue4(x, y));
                mem[0x100 + size_t(2 * (y * kW + x))] = uint8_t(v);
                mem[0x101 + size_t(2 * (y * kW + x))] = uint8_t(v >> 8);
            }
    }
    void TearDown() override {
        if (control) control->DestroySimulator();
        control.reset();
    }
    void ShowMainLayer() {
        size_t at = kProgram;
        for (uint32_t w : {0x01008000u, 0x00089004u, 0x0000F000u}) PutWord(mem, (at += 4) - 4, w);
        control->ProcessSequence(mem.data() + kProgram, 3);
    }
    QImage Grab() { return control->grab().toImage().convertToFormat(QImage::Format_RGB32); }

    std::vector<uint8_t> mem;
    int16_t pos[2] = {0, 0};
    std::unique_ptr<TDisplaySimulatorControl> control;
};

// Records the region of every paint event of a widget.
class PaintRecorder : public QObject {
public:
    std::vector<QRegion> regions;
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::Paint) regions.push_back(static_cast<QPaintEvent*>(e)->region());
        return false;
    }
};

bool WaitFor(const std::function<bool()>& done) {
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > 30000) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

}  // namespace

TEST_F(SimControlTest, GeometryUnderZoomAndAspect) {
    struct Case {
        int zoom, mul, div;
        QSize size;              // of a 320 x 240 display
        SimRect changed;         // display rectangle, right and bottom exclusive
        QRect invalidated;       // what the control repaints
        QPoint move, reported;   // a mouse move in control pixels and what OnMouseMove gets
    } cases[] = {
        {1, 1, 1, {320, 240}, {10, 20, 30, 40}, QRect(10, 20, 20, 20), {300, 200}, {300, 200}},
        {2, 1, 1, {640, 480}, {10, 20, 30, 40}, QRect(20, 40, 40, 40), {100, 50}, {50, 25}},
        {3, 1, 1, {960, 720}, {1, 2, 3, 4}, QRect(3, 6, 6, 6), {8, 8}, {2, 2}},
        {1, 3, 2, {480, 240}, {10, 0, 20, 5}, QRect(15, 0, 15, 5), {300, 10}, {200, 10}},
        {1, 2, 3, {320, 360}, {0, 10, 5, 20}, QRect(0, 15, 5, 15), {10, 300}, {10, 200}},
        // A stretched right edge is rounded up, so the last control column is repainted too.
        {1, 3, 2, {480, 240}, {0, 0, 3, 1}, QRect(0, 0, 5, 1), {0, 0}, {0, 0}},
        // The preview keeps the ratio at 1 by setting both values to the zoom.
        {2, 2, 2, {640, 480}, {10, 20, 30, 40}, QRect(20, 40, 40, 40), {101, 51}, {50, 25}},
        // Zoom and aspect values that cannot divide are clamped.
        {0, 0, 0, {320, 240}, {10, 20, 30, 40}, QRect(10, 20, 20, 20), {7, 7}, {7, 7}},
        {9, 1, -4, {960, 720}, {1, 2, 3, 4}, QRect(3, 6, 6, 6), {8, 8}, {2, 2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.zoom) + " " + std::to_string(c.mul) + "/" + std::to_string(c.div));
        control->SetDisplaySize(320, 240);
        control->SetZoom(c.zoom);
        control->SetAspectRatio(c.mul, c.div);
        EXPECT_EQ(control->size(), c.size);
        EXPECT_EQ(control->ControlRect(c.changed), c.invalidated);
        QPoint reported(-1, -1);
        control->OnMouseMove = [&](TDisplaySimulatorControl&, Qt::KeyboardModifiers, int32_t x, int32_t y) {
            reported = QPoint(x, y);
        };
        QMouseEvent move(QEvent::MouseMove, QPointF(c.move), QPointF(c.move), Qt::NoButton, Qt::NoButton,
                         Qt::NoModifier);
        QApplication::sendEvent(control.get(), &move);
        EXPECT_EQ(reported, c.reported);
    }
    EXPECT_GE(control->DisplayZoom(), 1);
    EXPECT_LE(control->DisplayZoom(), 3);
}

TEST_F(SimControlTest, PaintsTheDisplayAtZoomOneToThree) {
    ShowMainLayer();
    for (int zoom : {1, 2, 3}) {
        SCOPED_TRACE(zoom);
        control->SetZoom(zoom);
        control->SetAspectRatio(zoom, zoom);
        const QImage shot = Grab();
        ASSERT_EQ(shot.size(), QSize(kW * zoom, kH * zoom));
        for (int y = 0; y < shot.height(); ++y)
            for (int x = 0; x < shot.width(); ++x)
                ASSERT_EQ(shot.pixel(x, y), PatternAt(x / zoom, y / zoom)) << x << "," << y;
    }
}

TEST_F(SimControlTest, PaintsOnlyTheExposedRectangle) {
    ShowMainLayer();
    control->SetZoom(2);
    PaintRecorder recorder;
    control->installEventFilter(&recorder);
    control->show();
    ASSERT_TRUE(WaitFor([&] { return !recorder.regions.empty(); }));
    // The first paint has shown the whole control; nothing else is pending.
    ASSERT_TRUE(WaitFor([&] { return recorder.regions.back().boundingRect() == control->rect(); }));
    // Whatever the showing still has queued is handled before the change is reported.
    for (int i = 0; i < 5; ++i) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
    const size_t paints = recorder.regions.size();
    const auto before = SimPaintStatistics();
    SimRect changed{2, 1, 4, 3};
    TDisplaySimulatorControl::ScreenRefreshCallback(&changed);
    ASSERT_TRUE(WaitFor([&] { return recorder.regions.size() > paints; }));
    EXPECT_EQ(recorder.regions[paints], QRegion(QRect(4, 2, 4, 4)));
    EXPECT_EQ(SimPaintStatistics().pixels - before.pixels, 16u);
    control->removeEventFilter(&recorder);
}

TEST_F(SimControlTest, ShowsTheBackgroundUntilThePictureIsRebuilt) {
    const QRgb background = control->palette().color(QPalette::Window).rgb();
    auto expectBackground = [&](const QImage& shot) {
        ASSERT_EQ(shot.size(), QSize(kW, kH));
        for (int y = 0; y < shot.height(); ++y)
            for (int x = 0; x < shot.width(); ++x) ASSERT_EQ(shot.pixel(x, y), background) << x << "," << y;
    };
    ShowMainLayer();
    ASSERT_EQ(Grab().pixel(1, 1), PatternAt(1, 1));
    // A new bitmap size without a rebuild: the old picture must not come back.
    SimSetBitmapSize(kW, kH + 1);
    expectBackground(Grab());

    // A control whose simulator nobody has bound has no picture at all.
    control->DestroySimulator();
    control.reset();
    control = std::make_unique<TDisplaySimulatorControl>();
    control->SetDisplaySize(kW, kH);
    expectBackground(Grab());
}

TEST_F(SimControlTest, PressAndReleaseInControlPixelsMoveInDisplayPixels) {
    control->SetDisplaySize(320, 240);
    control->SetZoom(2);
    std::vector<std::string> events;
    auto button = [&](const char* what) {
        return [&events, what](TDisplaySimulatorControl&, Qt::MouseButton b, Qt::KeyboardModifiers m, int32_t x,
                               int32_t y) {
            events.push_back(std::string(what) + " " + std::to_string(x) + "," + std::to_string(y) +
                             (b == Qt::RightButton ? " right" : "") + (m & Qt::ShiftModifier ? " shift" : ""));
        };
    };
    control->OnMouseDown = button("down");
    control->OnMouseUp = button("up");
    control->OnMouseMove = [&](TDisplaySimulatorControl&, Qt::KeyboardModifiers, int32_t x, int32_t y) {
        events.push_back("move " + std::to_string(x) + "," + std::to_string(y));
    };
    const QPointF at(100, 50);
    QMouseEvent press(QEvent::MouseButtonPress, at, at, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QMouseEvent move(QEvent::MouseMove, at, at, Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QMouseEvent release(QEvent::MouseButtonRelease, at, at, Qt::RightButton, Qt::NoButton, Qt::ShiftModifier);
    QApplication::sendEvent(control.get(), &press);
    QApplication::sendEvent(control.get(), &move);
    QApplication::sendEvent(control.get(), &release);
    EXPECT_EQ(events, (std::vector<std::string>{"down 100,50", "move 50,25", "up 100,50 right shift"}));
}

// With the button held the control keeps getting the mouse beyond its edges; it reports such
// points at its edge, never off the picture.
TEST_F(SimControlTest, PointsBeyondTheEdgesAreReportedAtTheEdge) {
    control->SetDisplaySize(320, 240);
    control->SetZoom(2);
    std::vector<std::string> events;
    control->OnMouseDown = [&](TDisplaySimulatorControl&, Qt::MouseButton, Qt::KeyboardModifiers, int32_t x, int32_t y) {
        events.push_back("down " + std::to_string(x) + "," + std::to_string(y));
    };
    control->OnMouseUp = [&](TDisplaySimulatorControl&, Qt::MouseButton, Qt::KeyboardModifiers, int32_t x, int32_t y) {
        events.push_back("up " + std::to_string(x) + "," + std::to_string(y));
    };
    control->OnMouseMove = [&](TDisplaySimulatorControl&, Qt::KeyboardModifiers, int32_t x, int32_t y) {
        events.push_back("move " + std::to_string(x) + "," + std::to_string(y));
    };
    const QPointF down(-10, 500), move(700, -3), far(-70000, 90000), up(1000, 1000);
    QMouseEvent press(QEvent::MouseButtonPress, down, down, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QMouseEvent moved(QEvent::MouseMove, move, move, Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QMouseEvent movedFar(QEvent::MouseMove, far, far, Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QMouseEvent release(QEvent::MouseButtonRelease, up, up, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(control.get(), &press);
    QApplication::sendEvent(control.get(), &moved);
    QApplication::sendEvent(control.get(), &movedFar);
    QApplication::sendEvent(control.get(), &release);
    EXPECT_EQ(events, (std::vector<std::string>{"down 0,479", "move 319,0", "move 0,239", "up 639,479"}));
}

TEST_F(SimControlTest, ErrorsReachOnErrorOnlyWhenAssigned) {
    SimImportBackground(nullptr, nullptr, kW, kH);  // refused: reported as an error text
    std::vector<std::string> errors;
    control->OnError = [&](TDisplaySimulatorControl& sender, const char* text) {
        EXPECT_EQ(&sender, control.get());
        errors.emplace_back(text);
    };
    SimImportBackground(nullptr, nullptr, kW, kH);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_FALSE(errors[0].empty());
}

TEST_F(SimControlTest, TheInstanceLivesWithTheControl) {
    EXPECT_EQ(TDisplaySimulatorControl::Instance(), control.get());
    control->DestroySimulator();
    EXPECT_FALSE(control->SimulatorActive());
    EXPECT_TRUE(control->isHidden());
    control.reset();
    EXPECT_EQ(TDisplaySimulatorControl::Instance(), nullptr);
    SimRect r{0, 0, 1, 1};
    TDisplaySimulatorControl::ScreenRefreshCallback(&r);  // no instance: nothing happens
    TDisplaySimulatorControl::ErrorCallback("x");
    EXPECT_EQ(SimInit(), 0) << "the control's end has ended the simulator";
    SimDone();
}
