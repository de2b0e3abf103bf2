#pragma once
// The live picture of the device's screen in the main window. The main window creates one
// TPreviewManagerDyra when the preview starts (local preview and remote operation alike) and
// deletes it when the preview stops. The manager reads the device's display settings from the
// project's flash image, owns the preview wrapper, the display simulator control, the client
// display interface through which Cendra is driven and the start picture, and turns mouse
// actions on the picture into touches for the device.
#include <array>
#include <cstdint>
#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "Cendra.h"
#include "app/connect/ClientDisplay.h"
#include "app/connect/ClientDisplayWrapper.h"
#include "app/project/ProjectData.h"

class QImage;
class QWidget;

namespace lumard {
class TXPortProtocol;
}

namespace anvira::connect {

class TBitmapData;
class TDisplaySimulatorControl;

// What the preview needs of the main window.
class IPreviewHost {
public:
    virtual ~IPreviewHost() = default;
    // The program's message box with OK only (style 0).
    virtual int ShowMessage(const std::string& text, const std::string& caption, unsigned style) = 0;
    // The log window of the main window: whether there is one, a line for it, and bringing it up.
    virtual bool LogActive() const = 0;
    virtual void Log(const std::string& line) = 0;
    virtual void ShowLogWindow() = 0;
    // An exception out of a mouse handler (a touch without a remote connection) goes to the
    // program's exception filter.
    virtual void PreviewException(const std::exception& e) = 0;
};

// Device settings read from the flash image, checked and with their fallbacks applied.
struct TPreviewSettings {
    uint16_t Orientation = 0;       // 0 landscape, 1 portrait
    uint16_t ScrollbarMode = 0;     // 0, 1, 2
    uint16_t StatusbarHeight = 0;
    uint16_t ScrollbarWidth = 0;
    uint16_t KeyAreaHeight = 0;
    uint16_t Charset = 0;           // 0..5
    uint16_t KeyboardSet = 0;       // 0 German, 1
    uint16_t DefaultColorScheme = 0;  // 0..7
};

// Flash addresses of the display settings.
namespace preview_flash {
inline constexpr uint32_t kOrientation = 0x2000E2;
inline constexpr uint32_t kScrollbarMode = 0x2000B6;
inline constexpr uint32_t kStatusbarHeight = 0x200534;
inline constexpr uint32_t kScrollbarWidth = 0x200536;
inline constexpr uint32_t kKeyAreaHeight = 0x200538;
inline constexpr uint32_t kCharset = 0x200530;
inline constexpr uint32_t kKeyboardSet = 0x200532;
inline constexpr uint32_t kDefaultColorScheme = 0x20052A;
inline constexpr uint32_t kColorSchemeTable = 0x2000E6;
}  // namespace preview_flash

// The abstract base: host control, wrapper, owner window and the origin of refresh rectangles.
class TPreviewManager {
public:
    TPreviewManager(QWidget* owner, QWidget* host) : owner_(owner), host_(host) {}
    virtual ~TPreviewManager();
    TPreviewManager(const TPreviewManager&) = delete;
    TPreviewManager& operator=(const TPreviewManager&) = delete;

    virtual bool ShowStartPage(int unused, bool show, bool unused2) = 0;
    virtual bool Start(int unused, bool unused2) = 0;
    // Invalidates and repaints the whole area through the wrapper.
    void Refresh();
    TPreviewWrapper* Wrapper() const { return wrapper_.get(); }

protected:
    QWidget* owner_;
    QWidget* host_;
    std::unique_ptr<TPreviewWrapper> wrapper_;
    int32_t originY_ = 0;
    int32_t originX_ = 0;
};

class TPreviewManagerDyra : public TPreviewManager {
public:
    // owner: the main window (parent of the simulator control); host: its display area
    // (a QScrollArea or any widget); imageFolder ends with a path separator; protocol may be
    // null (no touches go out); timers: the pacing timer of the touches (null: the program's).
    TPreviewManagerDyra(IPreviewHost& host, QWidget* owner, int32_t unused, const TProjectData& project,
                        const std::string& imageFolder, int32_t zoom, QWidget* hostControl, bool logging,
                        uint32_t touchPacing, lumard::TXPortProtocol* protocol, TTimerService* timers = nullptr);
    ~TPreviewManagerDyra() override;

    bool Start(int unused, bool unused2) override;
    bool ShowStartPage(int unused, bool show, bool unused2) override;

    void GetDisplaySize(int32_t& width, int32_t& height) const;
    // Clamped to 1..3.
    void SetZoom(int32_t zoom);
    void SetWrapperState(uint8_t state);

    // The one instance, or null; the display library's callbacks reach the manager through it.
    static TPreviewManagerDyra* Instance();

    TClientDisplayInterface& ClientDisplay() { return cdi_; }
    TDisplaySimulatorControl* SimulatorControl() const { return control_.get(); }
    const TPreviewSettings& Settings() const { return settings_; }
    const std::vector<SDyraDisplayColor>& ColorSchemes() const { return schemes_; }
    const SDyraDisplay& DisplaySetUp() const { return display_; }
    const SDyraStatusBar& StatusBar() const { return statusBar_; }
    const SDyraPage& StartPage() const { return startPage_; }
    const std::string& StartPictureFile() const { return startPictureFile_; }
    const TBitmapData* StartPictureData() const { return startPictureData_.get(); }
    int32_t Zoom() const { return zoom_; }

    // Touch handlers of the simulator control: pressed and released in control pixels, moved
    // in display pixels. A point off the picture (a drag that left it) touches the nearest
    // pixel of the display's edge.
    void MouseDown(int32_t x, int32_t y);
    void MouseUp(int32_t x, int32_t y);
    void MouseMove(int32_t x, int32_t y);

    // The display library's log callback.
    static int32_t LogCallback(int16_t* code, char* text);
    // Name of a display library result code in the log lines.
    static const char* CodeName(int16_t code);

    // The key labels handed to DispInitDisplay.
    static const std::array<const char*, CENDRA_KEY_LABELS>& KeyLabels();
    // The keyboard map of the display set-up.
    static const std::array<uint8_t, CENDRA_KEYBOARD_MAP>& KeyboardMap();

private:
    uint16_t FlashWord(uint32_t address) const;
    uint32_t FlashDWord(uint32_t address) const;
    void ReadSettings();
    void ReadColorSchemes();
    void ComputeDisplayArea();
    void LayOutHost();
    // Closes the simulator control and hands it its deletion (see TDisplaySimulatorControl::Release).
    void ReleaseControl();
    void ApplyToControl();
    void BuildStartPage();
    void FillDisplayRecords();
    bool LoadStartPicture();
    void Guarded(void (TPreviewManagerDyra::*touch)(int32_t, int32_t), int32_t x, int32_t y);
    void ClampToDisplay(int32_t& x, int32_t& y) const;
    void Touch(int32_t x, int32_t y, uint16_t kind);
    void AddLogLine(const std::string& line);

    IPreviewHost& owner_host_;
    std::string imageFolder_;
    std::string startPictureFile_;
    int16_t logCode_ = 0;
    std::array<char, 128> logText_{};
    uint16_t logTextSize_ = 128;
    bool mouseDown_ = false;
    SDyraPage startPage_{};
    SDyraDisplay display_{};
    SDyraStatusBar statusBar_{};
    TProjectData project_;
    std::vector<SDyraDisplayColor> schemes_;
    TPreviewSettings settings_;
    bool logging_ = false;
    TClientDisplayInterface cdi_;
    int32_t width_ = 0;
    int32_t height_ = 0;
    int32_t zoom_ = 1;
    int32_t aspectMul_ = 1;
    int32_t aspectDiv_ = 1;
    std::unique_ptr<TDisplaySimulatorControl> control_;
    std::unique_ptr<QImage> startPicture_;
    std::unique_ptr<TBitmapData> startPictureData_;
};

}  // namespace anvira::connect
