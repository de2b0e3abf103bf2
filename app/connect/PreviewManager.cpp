// The device preview: settings from the flash image, start-up records, start picture,
// simulator control, touches, and the stop sequence.
#include "app/connect/PreviewManager.h"

#include <QImage>
#include <QImageReader>
#include <QScrollArea>
#include <QWidget>
#include <algorithm>

#include "app/connect/BitmapData.h"
#include "app/connect/SimControl.h"
#include "platform/CodePage.h"
#include "platform/qt/QtSupport.h"
#include "app/include/TextTable.h"

namespace anvira::connect {
namespace {

// Set by the constructor and cleared by the destructor only while it still points at that manager.
// Instance and the static LogCallback reach the manager through it, because the callback's
// signature carries no manager.
TPreviewManagerDyra* g_manager = nullptr;

// The last mouse-move position lasts for the program's whole run.
int32_t g_lastMoveX = 0;
int32_t g_lastMoveY = 0;

// Touch kinds passed to DispTouch by MouseDown, MouseMove and MouseUp.
constexpr uint16_t kTouchPressed = 2;
constexpr uint16_t kTouchMoved = 4;
constexpr uint16_t kTouchReleased = 5;
// The code that CodeName names ERR_GDI; LogCallback shows a box for it whether or not logging is
// on.
constexpr int16_t kErrGdi = -100;

// Static storage: the heading and status element texts point here, so those pointers stay valid
// for the whole run.
const char kEmpty[] = "";

// Key and click handlers that do nothing, installed by Start; both answer 0.
int32_t NoKey(int32_t, int32_t, int32_t, int32_t) { return 0; }
int32_t NoClick(int32_t, int32_t, int32_t, int32_t, int32_t) { return 0; }

// The caller works out the check on the value already read; only when it fails does a box appear
// and the fallback replace the value.
void Clamp(uint16_t& value, bool ok, uint16_t fallback, IPreviewHost& host, const char* text, const char* caption) {
    if (ok) return;
    host.ShowMessage(text, caption, 0);
    value = fallback;
}

}  // namespace

// ---- base ----

TPreviewManager::~TPreviewManager() { wrapper_.reset(); }

// Does nothing before Start has created the wrapper.
void TPreviewManager::Refresh() {
    if (!wrapper_) return;
    wrapper_->Invalidate(originX_, originY_, -1, -1);
    wrapper_->Repaint();
}

// ---- construction: settings and records ----

TPreviewManagerDyra::TPreviewManagerDyra(IPreviewHost& host, QWidget* owner, int32_t, const TProjectData& project,
                                         const std::string& imageFolder, int32_t zoom, QWidget* hostControl,
                                         bool logging, uint32_t touchPacing, lumard::TXPortProtocol* protocol,
                                         TTimerService* timers)
    : TPreviewManager(owner, hostControl), owner_host_(host), project_(project),
      cdi_(timers ? *timers : ProgramTimerService()) {
    // A zoom of 0 becomes 1 and a zoom of 5 becomes 3.
    zoom_ = std::clamp<int32_t>(zoom, 1, 3);
    // A later manager replaces the pointer, and the destructor then leaves it alone.
    g_manager = this;
    logging_ = logging;
    // The start-up records need both the logging flag and the host's log window.
    if (logging_ && owner_host_.LogActive()) {
        const std::pair<const char*, int> types[] = {{"U8: ", 1},  {"S8: ", 1},  {"U16: ", 2}, {"S16: ", 2},
                                                     {"U32: ", 4}, {"S32: ", 4}, {"F32: ", 4}, {"F64: ", 8},
                                                     {"U1: ", 2},  {"ENUM: ", 2}};
        const std::pair<const char*, int> records[] = {
            {"SDyraDataloggerCurve: ", CENDRA_WIRE_SIZE_DATALOGGERCURVE},
            {"SDyraDiagram: ", CENDRA_WIRE_SIZE_DIAGRAM},
            {"SDyraImage: ", CENDRA_WIRE_SIZE_IMAGE},
            {"SDyraTaste: ", CENDRA_WIRE_SIZE_TASTE},
            {"SDyraAnzeigeelement: ", CENDRA_WIRE_SIZE_ANZEIGEELEMENT},
            {"SDyraDisplay: ", CENDRA_WIRE_SIZE_DISPLAY},
            {"SDyraPage: ", CENDRA_WIRE_SIZE_PAGE},
            {"SDyraStatusElement: ", CENDRA_WIRE_SIZE_STATUSELEMENT},
            {"SDyraStatusBar: ", CENDRA_WIRE_SIZE_STATUSBAR},
            {"SDyraColor: ", CENDRA_WIRE_SIZE_COLOR},
            {"SDyraDisplayColor: ", CENDRA_WIRE_SIZE_DISPLAYCOLOR},
            {"SDyraTextViewItem: ", CENDRA_WIRE_SIZE_TEXTVIEWITEM}};
        AddLogLine("");
        AddLogLine("----- Preview gestartet -----");
        AddLogLine("");
        // Each line is the label followed by the size, e.g. "U16: 2".
        for (const auto& [label, size] : types) AddLogLine(label + std::to_string(size));
        AddLogLine("");
        for (const auto& [label, size] : records) AddLogLine(label + std::to_string(size));
        AddLogLine("U1: 2");
        AddLogLine("");
    }
    // The order matters: ComputeDisplayArea and the start picture name both rest on the
    // orientation, which ReadSettings has clamped to 0 or 1.
    ReadColorSchemes();
    ReadSettings();
    ComputeDisplayArea();
    imageFolder_ = imageFolder;
    if (settings_.Orientation == 0)
        startPictureFile_ = imageFolder_ + "Landscape.bmp";
    else if (settings_.Orientation == 1)
        startPictureFile_ = imageFolder_ + "Portrait.bmp";
    // The log buffer and the three records start out cleared; Start fills the records before
    // handing them to the library.
    logCode_ = 0;
    logText_.fill(0);
    logTextSize_ = uint16_t(logText_.size());
    startPage_ = SDyraPage{};
    display_ = SDyraDisplay{};
    statusBar_ = SDyraStatusBar{};
    cdi_.SetProtocol(protocol);
    cdi_.SetTouchPacing(touchPacing);
    // A touch held for the pacing leaves from the timer: its failure goes where a mouse
    // handler's goes.
    // The report may show a box in which the preview ends: it reaches the host, not the manager.
    cdi_.OnTouchException = [host = &owner_host_](const std::exception& e) { host->PreviewException(e); };
}

// Without device data every setting reads as 0 (the image would answer erased flash).
uint16_t TPreviewManagerDyra::FlashWord(uint32_t address) const {
    return project_.GetDeviceData().Size() == 0 ? 0 : project_.GetFlashWord(address);
}

uint32_t TPreviewManagerDyra::FlashDWord(uint32_t address) const {
    return project_.GetDeviceData().Size() == 0 ? 0 : project_.GetFlashDWord(address);
}

// Reads CENDRA_SCHEMES pointers from the table, four bytes apart, and each points at that scheme's
// colours, also four bytes apart. Colour 0 is never read and stays zero. For scheme 2 the pointer
// sits at 0x2000E6 + 8 = 0x2000EE.
void TPreviewManagerDyra::ReadColorSchemes() {
    schemes_.clear();
    for (uint32_t i = 0; i < CENDRA_SCHEMES; ++i) {
        const uint32_t address = FlashDWord(preview_flash::kColorSchemeTable + 4 * i);
        SDyraDisplayColor scheme{};
        for (uint32_t c = 1; c < CENDRA_SCHEME_COLORS; ++c) {
            // A colour word holds red, green, blue and the attribute in memory order.
            const uint32_t word = FlashDWord(address + 4 * (c - 1));
            // Example: the word 0x80FF4020 gives red 0x20, green 0x40, blue 0xFF and attribute
            // 0x80.
            scheme.Colors[c] = SDyraColor{uint8_t(word), uint8_t(word >> 8), uint8_t(word >> 16), uint8_t(word >> 24)};
        }
        schemes_.push_back(scheme);
    }
}

void TPreviewManagerDyra::ReadSettings() {
    TPreviewSettings& s = settings_;
    // Only the low byte of the word counts: 0x0101 reads as 1.
    s.Orientation = uint8_t(FlashWord(preview_flash::kOrientation));
    Clamp(s.Orientation, s.Orientation <= 1, 0, owner_host_, "Error: unsupported Einbaulage, setting to Landscape",
          "TPreviewManagerDyra::InitEinbaulage");
    s.ScrollbarMode = uint8_t(FlashWord(preview_flash::kScrollbarMode));
    // Values above 2 fall back to 2.
    Clamp(s.ScrollbarMode, s.ScrollbarMode <= 2, 2, owner_host_,
          "Error: unsupported Scrollbarmode, setting to Automatic", "TPreviewManagerDyra::InitScrollbalken");
    s.StatusbarHeight = FlashWord(preview_flash::kStatusbarHeight);
    s.ScrollbarWidth = FlashWord(preview_flash::kScrollbarWidth);
    s.KeyAreaHeight = FlashWord(preview_flash::kKeyAreaHeight);
    // Charset keeps the whole word; anything above 5 falls back to 2.
    s.Charset = FlashWord(preview_flash::kCharset);
    Clamp(s.Charset, s.Charset <= 5, 2, owner_host_, "Error: unsupported Charset, setting to 1252",
          "TPreviewManagerDyra::InitCharset");
    s.KeyboardSet = uint8_t(FlashWord(preview_flash::kKeyboardSet));
    Clamp(s.KeyboardSet, s.KeyboardSet <= 1, 0, owner_host_, "Error: unsupported , setting to German",
          "TPreviewManagerDyra::InitKeyboardSet");
    // The low byte is read as signed: 0xFF gives -1, which is stored as 0xFFFF and then replaced
    // by 0. 0x05 passes, and 0x08 falls back to 0.
    const int8_t scheme = int8_t(uint8_t(FlashWord(preview_flash::kDefaultColorScheme)));
    s.DefaultColorScheme = uint16_t(scheme < 0 ? 0xFFFF : scheme);
    Clamp(s.DefaultColorScheme, scheme >= 0 && scheme <= 7, 0, owner_host_,
          "Error: unsupported Colourscheme, setting to 1", "TPreviewManagerDyra::InitDefaultFarbschema");
}

void TPreviewManagerDyra::ComputeDisplayArea() {
    // At zoom 2, landscape is 640 by 480 and portrait 480 by 640. Any other orientation sets the
    // width to -1 and leaves the height as it is; LayOutHost sizes such a value as 0.
    if (settings_.Orientation == 0) {
        width_ = zoom_ * 320;
        height_ = zoom_ * 240;
    } else if (settings_.Orientation == 1) {
        width_ = zoom_ * 240;
        height_ = zoom_ * 320;
    } else {
        width_ = -1;
    }
}

TPreviewManagerDyra* TPreviewManagerDyra::Instance() { return g_manager; }

// ---- start ----

bool TPreviewManagerDyra::Start(int, bool) {
    // The wrapper is created on the host control. Refresh, SetZoom, SetWrapperState,
    // GetDisplaySize and MouseMove check whether it exists.
    wrapper_ = std::make_unique<TPreviewWrapper>(host_);
    bool ok = true;
    // A missing start picture does not stop the start: the rest still runs and only the result is
    // false.
    if (!LoadStartPicture())
        ok = false;
    LayOutHost();
    // The simulator control: a new one each start, parented to the host control.
    ReleaseControl();
    control_ = std::make_unique<TDisplaySimulatorControl>(owner_);
    // A scroll area takes the control as its widget; any other host becomes its parent.
    if (auto* area = qobject_cast<QScrollArea*>(host_)) {
        area->setWidget(control_.get());
    } else if (host_) {
        control_->setParent(host_);
    }
    control_->OnError = [](TDisplaySimulatorControl&, const char*) {};
    control_->OnInstructionInfo = [](TDisplaySimulatorControl&, int32_t) {};
    // The handlers capture this and go through Guarded, so a touch's std::exception reaches the
    // host instead of leaving the Qt event handler.
    control_->OnMouseDown = [this](TDisplaySimulatorControl&, Qt::MouseButton, Qt::KeyboardModifiers, int32_t x,
                                   int32_t y) { Guarded(&TPreviewManagerDyra::MouseDown, x, y); };
    control_->OnMouseUp = [this](TDisplaySimulatorControl&, Qt::MouseButton, Qt::KeyboardModifiers, int32_t x,
                                 int32_t y) { Guarded(&TPreviewManagerDyra::MouseUp, x, y); };
    control_->OnMouseMove = [this](TDisplaySimulatorControl&, Qt::KeyboardModifiers, int32_t x, int32_t y) {
        Guarded(&TPreviewManagerDyra::MouseMove, x, y);
    };
    ApplyToControl();
    control_->show();

    // The library calls come in this order: handlers and log function first, then the records are
    // filled and handed over with DispInitDisplay, followed by the windows, one colour scheme per
    // index, the default scheme, and the start page last.
    cdi_.DispSetKeyEvent(&NoKey);
    cdi_.DispSetClickEvent(&NoClick);
    // The library gets the addresses of logCode_ and logText_ along with the buffer size;
    // LogCallback bounds its reading by the same buffer.
    cdi_.DispSetLogFunction(&TPreviewManagerDyra::LogCallback, &logCode_, logText_.data(), logTextSize_);
    FillDisplayRecords();
    cdi_.DispInitDisplay(&display_, &statusBar_, KeyLabels().data(), 1);
    cdi_.DispInitWindows();
    for (size_t i = 0; i < schemes_.size(); ++i) cdi_.DispUpdateColors(schemes_[i], int16_t(i));
    cdi_.DispSetDisplayDefaultColor(int16_t(settings_.DefaultColorScheme));
    cdi_.DispSetClientMode(1);
    ShowStartPage(0, true, true);
    return ok;
}

bool TPreviewManagerDyra::LoadStartPicture() {
    startPicture_ = std::make_unique<QImage>();
    QImageReader reader(platform::qt::FromPath(startPictureFile_));
    // An empty name also fails. On failure the picture is dropped and startPictureData_ is not
    // set, so BuildStartPage leaves the background image as it is.
    if (startPictureFile_.empty() || !reader.read(startPicture_.get())) {
        startPicture_.reset();
        owner_host_.ShowMessage("Das Startbild \"" + platform::PathForMessage(startPictureFile_) +
                                    "\" kann nicht geladen werden.",
                                TextTable::Text(41), 0);
        return false;
    }
    // The bitmap data is built over the loaded QImage, which startPicture_ keeps.
    startPictureData_ = std::make_unique<TBitmapData>("Startbild", 1, startPicture_.get(), false,
                                                      TBitmapKeyColor{15, 0, 15, 0}, true);
    return true;
}

void TPreviewManagerDyra::LayOutHost() {
    if (!host_) return;
    if (auto* area = qobject_cast<QScrollArea*>(host_)) {
        // Scrollbars and frame are switched off, and the host sits at 0,0 with the zoomed display
        // size.
        area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        area->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        area->setFrameShape(QFrame::NoFrame);
    }
    host_->move(0, 0);
    host_->resize(std::max<int32_t>(width_, 0), std::max<int32_t>(height_, 0));
}

// The control gets the device's own display size and the zoom, so that the simulated bitmap
// is the display itself and the zoom is applied once, when painting.
void TPreviewManagerDyra::ApplyToControl() {
    if (!control_) return;
    const bool portrait = settings_.Orientation == 1;
    control_->SetDisplaySize(portrait ? 240 : 320, portrait ? 320 : 240);
    control_->SetZoom(zoom_);
    control_->SetAspectRatio(aspectMul_, aspectDiv_);
}

void TPreviewManagerDyra::FillDisplayRecords() {
    // Any orientation other than 1 goes to the library as landscape.
    display_.Orientation = settings_.Orientation == 1 ? 1 : 0;
    display_.ScrollbarMode = int16_t(settings_.ScrollbarMode);
    display_.Reserved = 0;
    display_.StatusbarHeight = settings_.StatusbarHeight;
    display_.ScrollbarWidth = settings_.ScrollbarWidth;
    display_.KeyAreaHeight = settings_.KeyAreaHeight;
    std::copy(KeyboardMap().begin(), KeyboardMap().end(), display_.KeyboardMap);
    statusBar_.Visible = 1;
    // Every status element starts unused, with empty text and no image.
    for (uint16_t i = 0; i < CENDRA_STATUS_ELEMENTS; ++i) {
        SDyraStatusElement& e = statusBar_.Elements[i];
        e.Index = i;
        e.Used = 0;
        e.X = 0;
        e.Kind = 1;
        e.Image = nullptr;
        e.Text = kEmpty;
    }
}

void TPreviewManagerDyra::BuildStartPage() {
    // Every element of the start page is cleared, so the start page shows only its background.
    for (SDyraAnzeigeelement& e : startPage_.Elements) {
        e.Used = 0;
        e.HasKeys = 0;
    }
    if (startPictureData_)
        startPage_.BackgroundImage = startPictureData_->ImageAddress();
    startPage_.Heading = kEmpty;
    startPage_.ShowHeading = 0;
    startPage_.PageNumber = 0;
    startPage_.NextPage = -1;
    startPage_.PrevPage = -1;
    startPage_.ShowStatusbar = 0;
}

bool TPreviewManagerDyra::ShowStartPage(int, bool show, bool) {
    // With show false nothing is sent, and the call still reports success.
    if (!show) return true;
    BuildStartPage();
    // Edit mode is ended before the page is set.
    cdi_.DispEndEditMode();
    cdi_.DispSetPageData(&startPage_, -1);
    return true;
}

// ---- size and zoom ----

void TPreviewManagerDyra::GetDisplaySize(int32_t& width, int32_t& height) const {
    // Once started, the size is the wrapper's; before that it is the computed zoomed size.
    if (wrapper_) {
        width = wrapper_->Width();
        height = wrapper_->Height();
    } else {
        width = width_;
        height = height_;
    }
}

void TPreviewManagerDyra::SetZoom(int32_t zoom) {
    zoom_ = std::clamp<int32_t>(zoom, 1, 3);
    // Both aspect factors follow the zoom, so the ratio handed to the control stays 1 to 1.
    aspectMul_ = aspectDiv_ = zoom_;
    ComputeDisplayArea();
    if (wrapper_) {
        LayOutHost();
        // The rectangle runs from the origin to the origin plus the new size: zoom 2 in landscape
        // gives 0,0 to 640,480.
        wrapper_->Invalidate(originX_, originY_, originX_ + width_, originY_ + height_);
    }
    ApplyToControl();
}

void TPreviewManagerDyra::SetWrapperState(uint8_t state) {
    if (wrapper_) wrapper_->SetState(state);
}

// ---- touches ----

void TPreviewManagerDyra::Guarded(void (TPreviewManagerDyra::*touch)(int32_t, int32_t), int32_t x, int32_t y) {
    // Only std::exception is caught; anything else leaves the handler.
    try {
        (this->*touch)(x, y);
    } catch (const std::exception& e) {
        owner_host_.PreviewException(e);
    }
}

// The device takes touches on its display only: a point beyond an edge is taken at that edge.
void TPreviewManagerDyra::ClampToDisplay(int32_t& x, int32_t& y) const {
    const bool portrait = settings_.Orientation == 1;
    // Landscape example: x 400 becomes 319, and y -5 becomes 0.
    x = std::clamp<int32_t>(x, 0, (portrait ? 240 : 320) - 1);
    y = std::clamp<int32_t>(y, 0, (portrait ? 320 : 240) - 1);
}

void TPreviewManagerDyra::Touch(int32_t x, int32_t y, uint16_t kind) {
    ClampToDisplay(x, y);
    cdi_.DispTouch(uint16_t(x), uint16_t(y), kind, true);
}

void TPreviewManagerDyra::MouseDown(int32_t x, int32_t y) {
    mouseDown_ = true;
    // Control pixels are divided by the zoom: at zoom 2, 101,60 becomes 50,30. Setting mouseDown_
    // is what lets MouseMove send moves.
    Touch(x / zoom_, y / zoom_, kTouchPressed);
}

// The release goes out wherever the button was let go, so that the device never keeps a
// pressed touch.
void TPreviewManagerDyra::MouseUp(int32_t x, int32_t y) {
    // mouseDown_ is cleared first, so later moves send no touch.
    mouseDown_ = false;
    Touch(x / zoom_, y / zoom_, kTouchReleased);
}

void TPreviewManagerDyra::MouseMove(int32_t x, int32_t y) {
    // Before Start no move is taken. The coordinates are used as display pixels, without the zoom
    // division that press and release apply.
    if (!wrapper_) return;
    // Moves beyond an edge are moves along it: one touch per new point of the display.
    ClampToDisplay(x, y);
    // The last position is kept even while no button is down, and it is global: a move to the
    // point last seen, by this manager or an earlier one, sends no touch.
    const bool moved = x != g_lastMoveX || y != g_lastMoveY;
    if (moved) {
        g_lastMoveX = x;
        g_lastMoveY = y;
    }
    if (moved && mouseDown_)
        Touch(x, y, kTouchMoved);
}

// ---- the display library's log ----

const char* TPreviewManagerDyra::CodeName(int16_t code) {
    switch (code) {
    case 0: return "RET_OK";
    case 1: return "RET_FALSE";
    case -1: return "ERR_UNKNOWN";
    case -2: return "ERR_NOTIMPL";
    case -3: return "ERR_OUT_OF_RANGE";
    case -4: return "ERR_INVALID_ARG";
    case -100: return "ERR_GDI";
    case -200: return "ERR_AT_WORK";
    default: return "unbekannter Fehlercode";
    }
}

int32_t TPreviewManagerDyra::LogCallback(int16_t* code, char* text) {
    TPreviewManagerDyra* m = g_manager;
    // Without a manager the callback does nothing.
    if (!m) return 0;
    // A null code is taken as 0 and named RET_OK.
    const int16_t value = code ? *code : 0;
    std::string line = std::string("FehlerCode: ") + CodeName(value) + "//";
    if (text) {
        // The library writes into the manager's buffer; never read past it.
        const char* end = text;
        // The manager's own buffer bounds the scan: a text that fills all 128 bytes without a
        // terminator yields 128 characters.
        const char* limit = text == m->logText_.data() ? text + m->logText_.size() : nullptr;
        while ((!limit || end < limit) && *end) ++end;
        line.append(text, size_t(end - text));
    }
    // The line is logged and the log window shown only with logging on; the GDI box below comes
    // regardless.
    if (m->logging_ && m->owner_host_.LogActive()) {
        m->owner_host_.Log(line);
        m->owner_host_.ShowLogWindow();
    }
    if (value == kErrGdi)
        m->owner_host_.ShowMessage(line, "GDI-Fehler", 0);
    return 0;
}

void TPreviewManagerDyra::AddLogLine(const std::string& line) {
    // Checks only the host's log window; the constructor and destructor also check logging_.
    if (owner_host_.LogActive()) owner_host_.Log(line);
}

// ---- fixed tables ----

const std::array<const char*, CENDRA_KEY_LABELS>& TPreviewManagerDyra::KeyLabels() {
    // Static, so the pointers handed to DispInitDisplay stay valid for the whole run.
    static const std::array<const char*, CENDRA_KEY_LABELS> labels{
        "A/a", "S1", "S2", "S3", "S4", "l\xF6schen", "Speichern", "", "Abbruch", "Speich.", "Abbr.", "Text11"};
    return labels;
}

const std::array<uint8_t, CENDRA_KEYBOARD_MAP>& TPreviewManagerDyra::KeyboardMap() {
    // Built once, on the first call, and every entry not written stays 0x20. The four pages give
    // their first 39 bytes each, 156 entries. Three single characters and 0x80 to 0x9F follow,
    // then four entries are skipped and keep the fill. Three more characters and 0xA0 to 0xBF come
    // last, 230 entries in all.
    static const std::array<uint8_t, CENDRA_KEYBOARD_MAP> map = [] {
        std::array<uint8_t, CENDRA_KEYBOARD_MAP> m{};
        m.fill(0x20);
        const char* pages[4] = {
            "1234567890QWERTZUIOPASDFGHJKLYXCVBNM,.-",
            "!\"\xA7$%&/()=qwertzuiopasdfghjklyxcvbnm;:_",
            "\xC4\xE4\xD6\xF6\xDC\xFC\xDF@#*\xC0\xC1\xC2\xC3\xC5\xC6\xC7\xC8\xC9\xCA\xCB\xCC\xCD\xCE\xCF\xD0\xD1\xD2"
            "\xD3\xD4\xD5\xD7\xD8\xD9\xDA\xDB\xDD\xDE ",
            "{}[]+'?<>\\\xE0\xE1\xE2\xE3\xE5\xE6\xE7\xE8\xE9\xEA\xEB\xEC\xED\xEE\xEF\xF0\xF1\xF2\xF3\xF4\xF5\xF7\xF8"
            "\xF9\xFA\xFB\xFD\xFE\xFF"};
        size_t at = 0;
        for (const char* page : pages)
            for (int i = 0; i < 39; ++i) m[at++] = uint8_t(page[i]);
        m[at++] = 0x5E;
        m[at++] = 0x7C;
        m[at++] = 0x7E;
        for (int c = 0x80; c <= 0x9F; ++c) m[at++] = uint8_t(c);
        at += 4;  // spaces
        m[at++] = 0x7F;
        m[at++] = 0x20;
        m[at++] = 0x20;
        for (int c = 0xA0; c <= 0xBF; ++c) m[at++] = uint8_t(c);
        return m;
    }();
    return map;
}

// ---- stop ----

// The preview may end inside one of the control's mouse events (a touch's failure is reported
// in a box, and the connection ends while it is open): the control decides when it goes.
void TPreviewManagerDyra::ReleaseControl() {
    if (!control_) return;
    // takeWidget removes the control from the scroll area and hands its ownership back, so only
    // Release decides its end.
    if (auto* area = qobject_cast<QScrollArea*>(host_); area && area->widget() == control_.get())
        area->takeWidget();
    // release gives up the unique_ptr's ownership before Release is called, so control_ is null
    // afterwards and a second ReleaseControl does nothing.
    control_.release()->Release();
}

TPreviewManagerDyra::~TPreviewManagerDyra() {
    // The start page goes back on the display before the library is shut down.
    ShowStartPage(0, true, true);
    cdi_.DispDone();
    // The library keeps the addresses of this manager's log buffer: they go with it.
    cdi_.DispSetLogFunction(nullptr, nullptr, nullptr, 0);
    ReleaseControl();
    startPicture_.reset();
    startPictureData_.reset();
    if (logging_ && owner_host_.LogActive()) {
        AddLogLine("");
        AddLogLine("------ Preview beendet -----");
        AddLogLine("");
    }
    // Cleared only while it points here, so a newer manager stays reachable.
    if (g_manager == this) g_manager = nullptr;
}

}  // namespace anvira::connect
