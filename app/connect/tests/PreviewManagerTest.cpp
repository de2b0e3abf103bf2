// The device preview: settings read from the flash image with their fallbacks and messages,
// the start-up records, the start picture on the start page, zoom and display size, mouse to
// touch, the display library's log callback, and the stop sequence, also inside the control's
// own mouse event.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QTest>
#include <QWindow>
#include <QPointer>
#include <QScrollArea>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/connect/BitmapData.h"
#include "app/connect/ConnectTimers.h"
#include "app/connect/PreviewManager.h"
#include "app/connect/SimControl.h"
#include "testing/support/Files.h"
#include "testing/support/HexText.h"
#include "testing/support/QtTestApp.h"
#include "testing/support/Sandbox.h"

namespace {

using anvira::TProjectData;
using anvira::connect::IPreviewHost;
using anvira::connect::TBitmapData;
using anvira::connect::TDisplaySimulatorControl;
using anvira::connect::TPreviewManagerDyra;
namespace flash = anvira::connect::preview_flash;

// One message box as RecordingHost received it; the defaulted equality lets a test compare the
// whole list of boxes, in order, with a single EXPECT_EQ.
struct Box {
    std::string text, caption;
    bool operator==(const Box&) const = default;
};
// Lets gtest print a mismatching Box as {caption: text}.
std::ostream& operator<<(std::ostream& o, const Box& b) { return o << "{" << b.caption << ": " << b.text << "}"; }

// Stands in for the preview's host window. Every box, log line and reported exception is stored
// rather than shown, and each method returns at once, so a test can check afterwards what the
// manager reported and in which order.
class RecordingHost : public IPreviewHost {
public:
    std::vector<Box> boxes;
    std::vector<std::string> lines;
    std::vector<std::string> exceptions;
    // The answer LogActive gives; a test sets it before Make to have the manager treat the log
    // window as open.
    bool logWindow = false;
    // Counts ShowLogWindow calls; the log callback test expects one per line it logs.
    int logShown = 0;
    // Each box the manager shows is expected with style 0, and every call returns 1 to the
    // manager.
    int ShowMessage(const std::string& text, const std::string& caption, unsigned style) override {
        EXPECT_EQ(style, 0u);
        boxes.push_back({text, caption});
        return 1;
    }
    bool LogActive() const override { return logWindow; }
    void Log(const std::string& line) override { lines.push_back(line); }
    void ShowLogWindow() override { ++logShown; }
    // Only the what() text is kept. OnException then runs while the report is still in progress,
    // which is where a test can end the preview from inside the report.
    void PreviewException(const std::exception& e) override {
        exceptions.emplace_back(e.what());
        if (OnException)
            OnException();
    }
    std::function<void()> OnException;  // runs as the exception's box would be open
};

using Flash = std::map<uint32_t, uint8_t>;
// Little-endian, low byte first: Put16(f, a, 0x0A03) stores 0x03 at a and 0x0A at a + 1, which is
// why the settings test expects the colour scheme 0x0A03 to read as 3.
void Put16(Flash& f, uint32_t a, uint16_t v) {
    f[a] = uint8_t(v);
    f[a + 1] = uint8_t(v >> 8);
}
// Same byte order over four bytes: 0x01020304 lands as 04 03 02 01 at a to a + 3.
void Put32(Flash& f, uint32_t a, uint32_t v) {
    for (int i = 0; i < 4; ++i) f[a + uint32_t(i)] = uint8_t(v >> (8 * i));
}

// Each test gets a sandbox root with an images directory for start pictures, a scroll area that
// hosts the simulator control, and a manual timer service, so pacing delays pass only when a test
// calls Advance.
class PreviewTest : public testsupport::Sandbox {
protected:
    void SetUp() override {
        // The Qt application has to exist before any widget, here the scroll area, is created.
        testsupport::QtApp();
        testsupport::Sandbox::SetUp();
        images = root + "/images/";
        std::filesystem::create_directories(images);
        host = std::make_unique<QScrollArea>();
        // Resetting the image id counter makes the ids the manager hands out independent of the
        // tests that ran before.
        TBitmapData::NextImageId = TBitmapData::kFixedImageId;
    }
    void TearDown() override {
        // The manager is reset before the scroll area it was given, since its control lives in
        // that scroll area.
        manager.reset();
        host.reset();
        testsupport::Sandbox::TearDown();
    }
    // A project whose device data hold the flash bytes (and a project id).
    void UseFlash(Flash bytes) {
        // Written after the caller's bytes, so these four bytes at 0x200036 are the same in every
        // image, whatever a case put there.
        Put32(bytes, 0x200036, 0x01020304);
        const std::string block(TProjectData::FlashBlockName);
        // The flash bytes go in as Intel HEX text inside the block named FlashBlockName. They sit
        // in the device document that SetCompilerData reads, with CRLF line ends.
        const std::string doc = "<Device>\r\n<Device/0/Application/0>\r\n<" + block + ">\r\n" +
                                testsupport::IntelHex(bytes) + "</" + block + ">\r\n</Device>\r\n";
        const std::string file = root + "/device.rixe";
        testsupport::WriteFile(file, doc);
        // An ASSERT in this void helper only leaves the helper; the calling test goes on with
        // whatever project data it had.
        ASSERT_TRUE(project.SetCompilerData(file));
    }
    // The manager takes the logging flag, zoom and pacing in milliseconds when it is built, so
    // tests change logging before calling Make.
    void Make(int zoom = 1, uint32_t pacing = 0) {
        manager = std::make_unique<TPreviewManagerDyra>(rec, nullptr, 0, project, images, zoom, host.get(),
                                                        logging, pacing, nullptr, &timers);
    }
    // The manager looks for its start picture in the images directory by name: Landscape.bmp or
    // Portrait.bmp, depending on the orientation setting.
    void WriteStartPicture(const std::string& name, int w, int h, QRgb colour) {
        QImage img(w, h, QImage::Format_RGB32);
        img.fill(colour);
        ASSERT_TRUE(img.save(QString::fromStdString(images + name), "BMP"));
    }

    anvira::connect::TManualTimerService timers;
    RecordingHost rec;
    TProjectData project;
    std::string images;
    bool logging = false;
    std::unique_ptr<QScrollArea> host;
    std::unique_ptr<TPreviewManagerDyra> manager;
};

}  // namespace

TEST_F(PreviewTest, SettingsFromTheFlashImageWithTheirFallbacks) {
    struct Case {
        const char* name;
        Flash bytes;
        uint16_t orientation, scrollbar, charset, keyboard, scheme;
        std::vector<Box> boxes;
    };
    // Bytes the flash image does not hold read as erased flash (0xFF): every setting is written.
    auto with = [](std::initializer_list<std::pair<uint32_t, uint16_t>> words) {
        // Each of the five settings is first written as 0 so that no case reads erased flash; the
        // words of the case then overwrite them.
        Flash f;
        for (uint32_t a : {flash::kOrientation, flash::kScrollbarMode, flash::kCharset, flash::kKeyboardSet,
                           flash::kDefaultColorScheme})
            Put16(f, a, 0);
        for (auto [a, v] : words) Put16(f, a, v);
        return f;
    };
    // Worked through the case "every setting wrong": orientation 7 falls back to 0, scrollbar mode
    // 3 to 2, charset 0xFFFF to 2, keyboard set 2 to 0 and scheme 0xFF to 0, each with its own box
    // in that order. Scheme 7 passes and 8 falls back, and only the low byte of each word is
    // judged (0x0101 reads as 1, 0x0300 as 0).
    const std::vector<Case> cases = {
        {"valid", with({{flash::kOrientation, 1}, {flash::kScrollbarMode, 1}, {flash::kCharset, 5},
                        {flash::kKeyboardSet, 1}, {flash::kDefaultColorScheme, 7}}),
         1, 1, 5, 1, 7, {}},
        {"only low bytes count", with({{flash::kOrientation, 0x0101}, {flash::kScrollbarMode, 0x0300},
                                       {flash::kKeyboardSet, 0x0100}, {flash::kDefaultColorScheme, 0x0A03}}),
         1, 0, 0, 0, 3, {}},
        {"orientation 2", with({{flash::kOrientation, 2}}), 0, 0, 0, 0, 0,
         {{"Error: unsupported Einbaulage, setting to Landscape", "TPreviewManagerDyra::InitEinbaulage"}}},
        {"every setting wrong",
         with({{flash::kOrientation, 7}, {flash::kScrollbarMode, 3}, {flash::kCharset, 0xFFFF},
               {flash::kKeyboardSet, 2}, {flash::kDefaultColorScheme, 0xFF}}),
         0, 2, 2, 0, 0,
         {{"Error: unsupported Einbaulage, setting to Landscape", "TPreviewManagerDyra::InitEinbaulage"},
          {"Error: unsupported Scrollbarmode, setting to Automatic", "TPreviewManagerDyra::InitScrollbalken"},
          {"Error: unsupported Charset, setting to 1252", "TPreviewManagerDyra::InitCharset"},
          {"Error: unsupported , setting to German", "TPreviewManagerDyra::InitKeyboardSet"},
          {"Error: unsupported Colourscheme, setting to 1", "TPreviewManagerDyra::InitDefaultFarbschema"}}},
        {"scheme 8", with({{flash::kDefaultColorScheme, 8}}), 0, 0, 0, 0, 0,
         {{"Error: unsupported Colourscheme, setting to 1", "TPreviewManagerDyra::InitDefaultFarbschema"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh project per case, so no device data from an earlier case carries over into
        // UseFlash.
        project = TProjectData();
        rec.boxes.clear();
        UseFlash(c.bytes);
        Make();
        const auto& s = manager->Settings();
        EXPECT_EQ(s.Orientation, c.orientation);
        EXPECT_EQ(s.ScrollbarMode, c.scrollbar);
        EXPECT_EQ(s.Charset, c.charset);
        EXPECT_EQ(s.KeyboardSet, c.keyboard);
        EXPECT_EQ(s.DefaultColorScheme, c.scheme);
        EXPECT_EQ(rec.boxes, c.boxes);
        // Reset here so the next case's Make starts from no manager.
        manager.reset();
    }
}

TEST_F(PreviewTest, AProjectWithoutDeviceDataReadsAsZerosWithoutMessages) {
    // Without device data every setting reads 0 and no box is shown. At zoom 2 the landscape
    // display of 320 by 240 reports 640 by 480.
    Make(2);
    EXPECT_TRUE(rec.boxes.empty());
    EXPECT_EQ(manager->Settings().Orientation, 0);
    ASSERT_EQ(manager->ColorSchemes().size(), 8u);
    for (const SDyraDisplayColor& s : manager->ColorSchemes())
        for (const SDyraColor& c : s.Colors) EXPECT_EQ(c.R | c.G | c.B | c.Attr, 0);
    int32_t w = 0, h = 0;
    manager->GetDisplaySize(w, h);
    EXPECT_EQ(w, 640);
    EXPECT_EQ(h, 480);
    EXPECT_EQ(manager->StartPictureFile(), images + "Landscape.bmp");
}

TEST_F(PreviewTest, ColourSchemesComeFromTheSchemeTable) {
    Flash f;
    // Flash words for the display set-up heights, checked after Start at the end.
    Put16(f, flash::kStatusbarHeight, 30);
    Put16(f, flash::kScrollbarWidth, 40);
    Put16(f, flash::kKeyAreaHeight, 44);
    // Eight 32-bit pointers: scheme i starts at 0x201000 + 0x100 * i. Scheme 3 therefore sits at
    // 0x201300, the only one that gets colour words here.
    for (uint32_t i = 0; i < 8; ++i) Put32(f, flash::kColorSchemeTable + 4 * i, 0x201000 + 0x100 * i);
    // Word c fills colour c + 1 with its bytes, low first, as R, G, B and Attr. For c = 0 the word
    // 0x01000180 gives colour 1 with R 0x80, G 1, B 0, Attr 1.
    for (uint32_t c = 0; c < 29; ++c) Put32(f, 0x201300 + 4 * c, 0x01000000u | c << 16 | (c + 1) << 8 | 0x80u);
    UseFlash(f);
    Make();
    const SDyraDisplayColor& s = manager->ColorSchemes().at(3);
    EXPECT_EQ(s.Colors[0].R | s.Colors[0].G | s.Colors[0].B | s.Colors[0].Attr, 0) << "colour 0 stays 0";
    for (int c = 1; c < 30; ++c) {
        EXPECT_EQ(s.Colors[c].R, 0x80);
        EXPECT_EQ(s.Colors[c].G, c);
        EXPECT_EQ(s.Colors[c].B, c - 1);
        EXPECT_EQ(s.Colors[c].Attr, 1);
    }
    // Scheme 2's words were never written, so its colours read as erased flash.
    EXPECT_EQ(manager->ColorSchemes().at(2).Colors[5].R, 0xFF) << "erased flash";
    // Start builds the display set-up record from the flash heights.
    manager->Start(0, true);
    const SDyraDisplay& d = manager->DisplaySetUp();
    EXPECT_EQ(d.StatusbarHeight, 30);
    EXPECT_EQ(d.ScrollbarWidth, 40);
    EXPECT_EQ(d.KeyAreaHeight, 44);
    EXPECT_EQ(d.FontSet, 0);
    EXPECT_EQ(d.DefaultColorScheme, 0);
}

TEST_F(PreviewTest, RecordsForTheDisplayLibrary) {
    const auto& map = TPreviewManagerDyra::KeyboardMap();
    struct At {
        size_t index;
        uint8_t value;
    } at[] = {{0, 0x31}, {9, 0x30}, {38, 0x2D}, {39, 0x21}, {41, 0xA7}, {78, 0xC4}, {84, 0xDF}, {116, 0x20},
              {117, 0x7B}, {155, 0xFF}, {156, 0x5E}, {159, 0x80}, {190, 0x9F}, {191, 0x20}, {195, 0x7F},
              {198, 0xA0}, {229, 0xBF}, {233, 0x20}};
    // The table is compared at sample positions only, with the index in the failure message.
    for (const At& a : at) EXPECT_EQ(map[a.index], a.value) << a.index;
    const auto& labels = TPreviewManagerDyra::KeyLabels();
    EXPECT_STREQ(labels[5], "l\xF6schen");
    EXPECT_STREQ(labels[7], "");
    EXPECT_STREQ(labels[11], "Text11");

    // The start picture has to exist so that the start page gets a background image.
    WriteStartPicture("Landscape.bmp", 320, 240, qRgb(0, 0, 255));
    Make();
    manager->Start(0, true);
    // The status bar has ten elements, each with its own index, kind 1 and an empty text rather
    // than a null pointer.
    const SDyraStatusBar& bar = manager->StatusBar();
    EXPECT_EQ(bar.Visible, 1);
    for (uint16_t i = 0; i < 10; ++i) {
        EXPECT_EQ(bar.Elements[i].Index, i);
        EXPECT_EQ(bar.Elements[i].Kind, 1);
        ASSERT_NE(bar.Elements[i].Text, nullptr);
        EXPECT_STREQ(bar.Elements[i].Text, "");
    }
    // The start page links to no other page (-1 both ways) and hides the status bar. It carries
    // the start picture with the fixed image id and its width of 320.
    const SDyraPage& page = manager->StartPage();
    EXPECT_EQ(page.NextPage, -1);
    EXPECT_EQ(page.PrevPage, -1);
    EXPECT_EQ(page.ShowStatusbar, 0);
    ASSERT_NE(page.BackgroundImage, nullptr);
    EXPECT_EQ(page.BackgroundImage->Id, 0xFFFE);
    EXPECT_EQ(page.BackgroundImage->Width, 320);
    EXPECT_EQ(page.BackgroundImage->Pixels[0], 0x800F);
}

TEST_F(PreviewTest, StartShowsTheStartPictureAtEachZoom) {
    // Left half red, right half another colour, so the grab shows whether the picture is scaled
    // across the whole control.
    QImage picture(320, 240, QImage::Format_RGB32);
    for (int y = 0; y < 240; ++y)
        for (int x = 0; x < 320; ++x) picture.setPixel(x, y, x < 160 ? qRgb(255, 0, 0) : qRgb(0, 0x88, 0xFF));
    ASSERT_TRUE(picture.save(QString::fromStdString(images + "Landscape.bmp"), "BMP"));
    Make(1);
    EXPECT_TRUE(manager->Start(0, true));
    EXPECT_TRUE(rec.boxes.empty());
    for (int zoom : {1, 2, 3}) {
        SCOPED_TRACE(zoom);
        // SetZoom after Start resizes the host to the display size times the zoom and rescales the
        // picture. At zoom 3 the point (300 * 3, 100 * 3) still falls in the right half.
        manager->SetZoom(zoom);
        EXPECT_EQ(host->size(), QSize(320 * zoom, 240 * zoom));
        auto* control = manager->SimulatorControl();
        ASSERT_NE(control, nullptr);
        const QImage shot = control->grab().toImage().convertToFormat(QImage::Format_RGB32);
        ASSERT_EQ(shot.size(), QSize(320 * zoom, 240 * zoom));
        EXPECT_EQ(shot.pixel(10 * zoom, 100 * zoom), qRgb(255, 0, 0));
        EXPECT_EQ(shot.pixel(300 * zoom, 100 * zoom), qRgb(0, 0x88, 0xFF));
        // The bottom right pixel proves the scaled picture reaches the control's last row and
        // column.
        EXPECT_EQ(shot.pixel(shot.width() - 1, shot.height() - 1), qRgb(0, 0x88, 0xFF));
    }
}

TEST_F(PreviewTest, AMissingStartPictureIsReportedAndThePreviewStillStarts) {
    // Without Landscape.bmp, Start returns false after one box captioned Fehler that names the
    // file. The control still exists, and the page simply has no background.
    Make();
    EXPECT_FALSE(manager->Start(0, true));
    ASSERT_EQ(rec.boxes.size(), 1u);
    EXPECT_EQ(rec.boxes[0].caption, "Fehler");
    EXPECT_NE(rec.boxes[0].text.find("Landscape.bmp"), std::string::npos);
    EXPECT_EQ(manager->StartPictureData(), nullptr);
    EXPECT_NE(manager->SimulatorControl(), nullptr);
    EXPECT_EQ(manager->StartPage().BackgroundImage, nullptr);
}

TEST_F(PreviewTest, ZoomIsClampedAndResizesTheHost) {
    // Orientation 1 makes the display portrait, 240 by 320, and the start picture Portrait.bmp.
    UseFlash([] {
        Flash f;
        Put16(f, flash::kOrientation, 1);
        return f;
    }());
    WriteStartPicture("Portrait.bmp", 240, 320, qRgb(0, 255, 0));
    Make(1);
    manager->Start(0, true);
    struct Case {
        int zoom;
        QSize area;
    } cases[] = {{2, {480, 640}}, {0, {240, 320}}, {-3, {240, 320}}, {3, {720, 960}}, {9, {720, 960}}};
    // Zoom is kept between 1 and 3: 0 and -3 act as 1 (240 by 320), and 9 acts as 3 (720 by 960).
    // The control takes the same size as GetDisplaySize reports.
    for (const Case& c : cases) {
        manager->SetZoom(c.zoom);
        int32_t w = 0, h = 0;
        manager->GetDisplaySize(w, h);
        EXPECT_EQ(QSize(w, h), c.area) << c.zoom;
        EXPECT_EQ(manager->SimulatorControl()->size(), c.area) << c.zoom;
        EXPECT_GE(manager->Zoom(), 1);
    }
}

TEST_F(PreviewTest, MouseActionsBecomeTouches) {
    Make(2);
    manager->Start(0, true);
    std::vector<std::string> sent;
    // The sender receives the raw touch record. Its bytes 0, 2 and 4 are read as little-endian
    // 16-bit words and written as "x,y code".
    manager->ClientDisplay().SetTouchSender([&](const lumard::DISP_TOUCH_Transmit& t) {
        const auto* b = reinterpret_cast<const uint8_t*>(&t);
        auto u16 = [&](int at) { return std::to_string(b[at] | b[at + 1] << 8); };
        sent.push_back(u16(0) + "," + u16(2) + " " + u16(4));
    });
    auto echo = [&] { manager->ClientDisplay().SendNextRemoteTouch(); };
    manager->MouseMove(50, 25);   // no button down: nothing sent, position remembered
    // Control pixels are divided by the zoom with the remainder dropped: 101 / 2 = 50 and 51 / 2 =
    // 25, so the press goes out at 50,25.
    manager->MouseDown(101, 51);  // control pixels at zoom 2
    manager->MouseMove(50, 25);   // the same position as the last move: nothing
    manager->MouseMove(60, 30);
    timers.Advance(1);  // the pacing of 0 ms: the clock has moved on since the press
    echo();
    // 1 / 2 = 0 in both axes, so the release goes out at 0,0.
    manager->MouseUp(1, 1);
    echo();
    echo();
    manager->MouseMove(70, 35);  // button up again: nothing
    // Codes as sent: 2 for the press, 4 for the one move that changed the position, 5 for the
    // release.
    EXPECT_EQ(sent, (std::vector<std::string>{"50,25 2", "60,30 4", "0,0 5"}));
}

// A drag that leaves the picture touches the display's edge, in both orientations and at
// every zoom; the release goes out where the button was let go, also off the picture.
TEST_F(PreviewTest, TouchesOffThePictureAreTakenAtTheDisplaysEdge) {
    // Worked case, orientation 0 at zoom 2: the press at control pixel (-30, 20) becomes (0, 10),
    // the move to (350, 500) is held to (319, 239), and the release returns to (0, 10). A release
    // one past the edge, (320, 240) at zoom 1, is also held to (319, 239). In portrait the limits
    // become 239 and 319.
    struct Case {
        uint16_t orientation;
        int zoom;
        QPoint down, move, up;  // down and up in control pixels, move in display pixels
        std::vector<std::string> sent;
    } cases[] = {
        {0, 2, {-30, 20}, {350, 500}, {-30, 20}, {"0,10 2", "319,239 4", "0,10 5"}},
        {0, 1, {700, -5}, {-1, -70000}, {320, 240}, {"319,0 2", "0,0 4", "319,239 5"}},
        {0, 3, {959, 719}, {319, 239}, {960, 720}, {"319,239 2", "319,239 4", "319,239 5"}},
        {1, 2, {500, 700}, {240, 320}, {-1, -1}, {"239,319 2", "239,319 4", "0,0 5"}},
        {1, 1, {239, 319}, {-5, 400}, {100, 400}, {"239,319 2", "0,319 4", "100,319 5"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.orientation) + " zoom " + std::to_string(c.zoom));
        Flash f;
        Put16(f, flash::kOrientation, c.orientation);
        // Each case replaces the device data with a flash holding only its orientation, and Make
        // builds a fresh manager at the case's zoom.
        UseFlash(f);
        Make(c.zoom);
        manager->Start(0, true);
        std::vector<std::string> sent;
        manager->ClientDisplay().SetTouchSender([&](const lumard::DISP_TOUCH_Transmit& t) {
            sent.push_back(std::to_string(t.U16(0)) + "," + std::to_string(t.U16(2)) + " " + std::to_string(t.U16(4)));
        });
        auto echo = [&] {
            // One millisecond on the manual clock lets each touch past the pacing of 0 before the
            // next one is released.
            timers.Advance(1);
            manager->ClientDisplay().SendNextRemoteTouch();
        };
        manager->MouseDown(c.down.x(), c.down.y());
        echo();
        manager->MouseMove(c.move.x(), c.move.y());
        echo();
        manager->MouseUp(c.up.x(), c.up.y());
        echo();
        EXPECT_EQ(sent, c.sent);
        // Reset per case, so the next Make builds the only preview.
        manager.reset();
    }
}

// The throw comes out of the touch sender while the control handles its own mouse press. The
// manager passes it to PreviewException rather than letting it leave the event, and only the
// message text is recorded.
TEST_F(PreviewTest, ATouchThatCannotBeSentGoesToTheExceptionFilter) {
    Make(1);
    manager->Start(0, true);
    manager->ClientDisplay().SetTouchSender(
        [](const lumard::DISP_TOUCH_Transmit&) { throw std::runtime_error("IP-Socket not open!"); });
    ASSERT_NE(manager->SimulatorControl(), nullptr);
    manager->SimulatorControl()->OnMouseDown(*manager->SimulatorControl(), Qt::LeftButton, Qt::NoModifier, 5, 5);
    EXPECT_EQ(rec.exceptions, (std::vector<std::string>{"IP-Socket not open!"}));
}

TEST_F(PreviewTest, ATouchHeldForThePacingThatCannotBeSentGoesToTheExceptionFilter) {
    // A pacing of 100 ms; the first send succeeds, and every later one throws.
    Make(1, 100);
    manager->Start(0, true);
    int sends = 0;
    manager->ClientDisplay().SetTouchSender([&](const lumard::DISP_TOUCH_Transmit&) {
        if (sends++ > 0)
            throw std::runtime_error("IP-Socket not connected!");
    });
    TDisplaySimulatorControl& control = *manager->SimulatorControl();
    control.OnMouseDown(control, Qt::LeftButton, Qt::NoModifier, 5, 5);
    manager->ClientDisplay().SendNextRemoteTouch();
    // The release arrives within the pacing, so it is held rather than sent, and nothing has been
    // reported yet.
    control.OnMouseUp(control, Qt::LeftButton, Qt::NoModifier, 5, 5);
    EXPECT_EQ(manager->ClientDisplay().HeldTouches(), 1u);
    EXPECT_TRUE(rec.exceptions.empty());
    // Once 101 ms have passed, the timer sends the held release. Its throw reaches the exception
    // filter from the timer rather than from a mouse event.
    timers.Advance(101);
    EXPECT_EQ(rec.exceptions, (std::vector<std::string>{"IP-Socket not connected!"}));
}

TEST_F(PreviewTest, LogCallbackLinesAndTheGdiBox) {
    Make();
    int16_t code = -100;
    char text[] = "kein Speicher";
    // With logging off, a code of -100 writes no line but shows a box captioned GDI-Fehler. The
    // box text is the code name, then //, then the library's text.
    TPreviewManagerDyra::LogCallback(&code, text);
    EXPECT_TRUE(rec.lines.empty()) << "logging is off";
    EXPECT_EQ(rec.boxes, (std::vector<Box>{{"FehlerCode: ERR_GDI//kein Speicher", "GDI-Fehler"}}));
    manager.reset();

    logging = true;
    rec.logWindow = true;
    rec.boxes.clear();
    Make();
    // The constructor with logging on writes its start lines; they are cleared so only the
    // callback's lines are compared.
    rec.lines.clear();
    struct Case {
        int16_t code;
        const char* line;
    } cases[] = {{0, "FehlerCode: RET_OK//x"},           {1, "FehlerCode: RET_FALSE//x"},
                 {-1, "FehlerCode: ERR_UNKNOWN//x"},     {-2, "FehlerCode: ERR_NOTIMPL//x"},
                 {-3, "FehlerCode: ERR_OUT_OF_RANGE//x"}, {-4, "FehlerCode: ERR_INVALID_ARG//x"},
                 {-200, "FehlerCode: ERR_AT_WORK//x"},   {7, "FehlerCode: unbekannter Fehlercode//x"}};
    std::vector<std::string> want;
    // Each code maps to its name, and any code not in the table, such as 7, gives unbekannter
    // Fehlercode; the library's text follows after //.
    for (const Case& c : cases) {
        int16_t v = c.code;
        char x[] = "x";
        TPreviewManagerDyra::LogCallback(&v, x);
        want.push_back(c.line);
    }
    EXPECT_EQ(rec.lines, want);
    // Each logged line also asks the host to show the log window, and none of these codes shows a
    // box.
    EXPECT_EQ(rec.logShown, int(std::size(cases)));
    EXPECT_TRUE(rec.boxes.empty());
}

TEST_F(PreviewTest, StartAndStopLogLines) {
    Make();
    // With logging off, neither building nor destroying the manager writes a line.
    manager.reset();
    EXPECT_TRUE(rec.lines.empty()) << "logging off: no line at all";

    logging = true;
    rec.logWindow = true;
    WriteStartPicture("Landscape.bmp", 320, 240, qRgb(1, 2, 3));
    // With logging on, the constructor writes a banner and the sizes of the record types, checked
    // line for line.
    Make();
    const std::vector<std::string> start = {"", "----- Preview gestartet -----", "", "U8: 1", "S8: 1", "U16: 2",
                                            "S16: 2", "U32: 4", "S32: 4", "F32: 4", "F64: 8", "U1: 2", "ENUM: 2", "",
                                            "SDyraDataloggerCurve: 18", "SDyraDiagram: 56", "SDyraImage: 12",
                                            "SDyraTaste: 16", "SDyraAnzeigeelement: 134", "SDyraDisplay: 276",
                                            "SDyraPage: 2166", "SDyraStatusElement: 96", "SDyraStatusBar: 962",
                                            "SDyraColor: 4", "SDyraDisplayColor: 120", "SDyraTextViewItem: 8",
                                            "U1: 2", ""};
    EXPECT_EQ(rec.lines, start);
    manager->Start(0, true);
    rec.lines.clear();
    // Destroying a started preview writes the stop banner and takes the control out of the host's
    // scroll area.
    manager.reset();
    // The display library's own reports during the stop come first.
    std::vector<std::string> own;
    for (const std::string& l : rec.lines)
        if (l.rfind("FehlerCode: ", 0) != 0) own.push_back(l);
    EXPECT_EQ(own, (std::vector<std::string>{"", "------ Preview beendet -----", ""}));
    EXPECT_EQ(host->widget(), nullptr) << "the control went with the preview";
}

// A touch that cannot be sent reports its exception from inside the control's mouse event; the
// report shows a box, and while it is open the preview may end (the device dropped the
// connection). The control whose event is still being handled outlives that event, as the
// window system delivers it (a right button also asks for a context menu there).
TEST_F(PreviewTest, APreviewEndedWhileAMouseEventReportsItsTouchLeavesTheEventSafe) {
    // Both buttons go through the window system, so the press reaches the control through its real
    // mouse event handler, with the throwing sender called inside it.
    for (Qt::MouseButton button : {Qt::LeftButton, Qt::RightButton}) {
        SCOPED_TRACE(button == Qt::LeftButton ? "left" : "right");
        Make(1);
        manager->Start(0, true);
        manager->ClientDisplay().SetTouchSender(
            [](const lumard::DISP_TOUCH_Transmit&) { throw std::runtime_error("IP-Socket not open!"); });
        // QPointer turns null when the control is deleted, which is how the test sees the control
        // go after its event.
        QPointer<TDisplaySimulatorControl> control = manager->SimulatorControl();
        ASSERT_TRUE(control);
        // Shown so the host has a native window that QTest can send mouse events to.
        host->show();
        QWindow* window = host->windowHandle();
        ASSERT_NE(window, nullptr);
        bool ended = false;
        // Ends the preview from inside the exception report, which runs inside the control's mouse
        // press handler.
        rec.OnException = [&] {
            manager.reset();  // the preview stops while the box is open
            ended = true;
        };
        // The point (5, 5) of the control is mapped to host coordinates, since the event is sent
        // to the host's window.
        QTest::mousePress(window, button, Qt::NoModifier, control->mapTo(host.get(), QPoint(5, 5)));
        EXPECT_TRUE(ended);
        ASSERT_FALSE(rec.exceptions.empty());
        EXPECT_EQ(rec.exceptions.back(), "IP-Socket not open!");
        // Cleared so that no further report tries to end a preview, there being none left to end.
        rec.OnException = nullptr;
        QTest::mouseRelease(window, button, Qt::NoModifier, QPoint(5, 5));
        // The control goes once its event is over, and with it the simulator it held.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_FALSE(control);
        EXPECT_EQ(TDisplaySimulatorControl::Instance(), nullptr);
        // A preview started again works as before.
        Make(1);
        manager->Start(0, true);
        std::vector<uint16_t> sent;
        manager->ClientDisplay().SetTouchSender(
            [&](const lumard::DISP_TOUCH_Transmit& t) { sent.push_back(t.U16(4)); });
        manager->SimulatorControl()->OnMouseDown(*manager->SimulatorControl(), Qt::LeftButton, Qt::NoModifier, 5, 5);
        EXPECT_EQ(sent, (std::vector<uint16_t>{2}));
        manager.reset();
        // Hidden again so the next button starts from the same state.
        host->hide();
    }
}
