#pragma once
// Cendra's display functions: the records the host hands over, the callbacks it installs and
// the exported Disp* and Demo* functions. Every function returns a CENDRA_RESULT (RET_OK ..
// ERR_AT_WORK); the host calls them from one thread, and callbacks run inside the call.
//
// The records are native structures with real pointers. The byte layout in which the device
// sends them during remote operation is an interface format that the host decodes with its own
// codec; the wire sizes are kept below for reference. Nothing here may be cast onto wire bytes.
#include "CendraTypes.h"
#include <cstdint>

// ---- Records ----------------------------------------------------------------------------------

// Wire sizes of the records in the device's layout (packed, little-endian, 32-bit pointers).
enum : uint16_t {
    CENDRA_WIRE_SIZE_DISPLAY = 276,
    CENDRA_WIRE_SIZE_STATUSBAR = 962,
    CENDRA_WIRE_SIZE_STATUSELEMENT = 96,
    CENDRA_WIRE_SIZE_PAGE = 2166,          // the 2164-byte page and its font-set word
    CENDRA_WIRE_SIZE_ANZEIGEELEMENT = 134,
    CENDRA_WIRE_SIZE_TASTE = 16,
    CENDRA_WIRE_SIZE_IMAGE = 12,
    CENDRA_WIRE_SIZE_COLOR = 4,
    CENDRA_WIRE_SIZE_DISPLAYCOLOR = 120,
    CENDRA_WIRE_SIZE_TEXTVIEWITEM = 8,
    CENDRA_WIRE_SIZE_DIAGRAM = 56,
    CENDRA_WIRE_SIZE_DATALOGGERCURVE = 18,
    CENDRA_WIRE_SIZE_DATALOGGERRECORD = 38,
};

enum : uint16_t {
    CENDRA_PAGE_ELEMENTS = 16,
    CENDRA_STATUS_ELEMENTS = 10,
    CENDRA_SOFT_KEYS = 4,
    CENDRA_SCHEMES = 8,
    CENDRA_SCHEME_COLORS = 30,
    CENDRA_KEY_LABELS = 12,
    CENDRA_STATUS_TEXT_COPY = 80,
    CENDRA_KEYBOARD_MAP = 256,
};

// The display set-up.
struct SDyraDisplay {
    uint16_t Orientation;          // 1 portrait 240 × 320, otherwise landscape 320 × 240
    int16_t ScrollbarMode;         // 0 always, 1 never, 2 while the page names a neighbour
    uint16_t Reserved;             // not read
    uint16_t StatusbarHeight;
    uint16_t ScrollbarWidth;
    uint16_t KeyAreaHeight;
    int16_t FontSet;               // 0, 1, 2, 3, 5; others select set 2
    uint8_t KeyboardMap[CENDRA_KEYBOARD_MAP];
    uint16_t DefaultColorScheme;   // 0..7, for pages that ask for scheme -1
    int16_t DateFormat;            // 0..3
    uint16_t Clock24h;
};

// A picture: Width × Height 16-bit pixels of the graphics memory's format, row after row.
struct SDyraImage {
    uint16_t Id;
    uint16_t Height;
    uint16_t Width;
    uint16_t FillFirst;
    const uint16_t* Pixels;
};

struct SDyraStatusElement {
    uint16_t Index;                // slot 0..9 the element is filed in
    uint16_t Used;
    uint16_t X;
    uint16_t Kind;                 // 0 nothing, 1 text, 2 image
    const SDyraImage* Image;
    const char* Text;
    char TextCopy[CENDRA_STATUS_TEXT_COPY];
};

struct SDyraStatusBar {
    uint16_t Visible;              // kept, not evaluated
    SDyraStatusElement Elements[CENDRA_STATUS_ELEMENTS];
};

// One soft key.
struct SDyraTaste {
    const char* Line1;
    const char* Line2;
    uint16_t Line1X;
    uint16_t Line2X;
    uint16_t Align1;
    uint16_t Align2;
};

// One 12-byte entry of a data-logger record: time stamp and value.
struct SDyraDataloggerEntry {
    uint8_t Stamp[8];              // year, week, month (bits 0..3), hour, day (bits 1..7), minute
    float Value;
};

struct SDyraDataloggerRecord {
    SDyraDataloggerEntry Entries[3];
    uint16_t Valid;                // 1: the record counts
};

// A curve's value block: record 0 is the newest.
struct SDyraDataloggerValues {
    uint16_t Count;
    uint16_t Reserved;
    const SDyraDataloggerRecord* Records;
};

struct SDyraDataloggerCurve {
    const char* Name;
    const SDyraDataloggerValues* Values;   // null: a block without records
    int16_t Selector;              // 0 entry 1, 1 entry 2, 2 entry 0
    float Offset;
    float Factor;
};

struct SDyraDiagram {
    uint16_t ShowLegend;
    uint16_t ShowTitle;
    const char* Title;
    uint16_t ShowYText;
    const char* YText;
    uint16_t ShowXText;
    const char* XText;
    uint16_t AutoScale;
    float Max;
    float Min;
    uint16_t ShowTimeLabels;
    uint16_t ShowYLabels;
    const char* YLabelFormat;
    uint16_t XDivisions;
    uint16_t YDivisions;
    int16_t YGrid;
    int16_t XGrid;
    int16_t TimeRange;
    const SDyraDataloggerCurve* Curve1;
    const SDyraDataloggerCurve* Curve2;
};

// A display element.
struct SDyraAnzeigeelement {
    uint16_t Index;                // position 0..15 in the page
    uint16_t Used;
    int16_t Top;
    int16_t Left;
    uint16_t Width;
    uint16_t Height;
    uint16_t FuncOffset;
    uint16_t Indent;
    uint16_t Style;                // 0 flat, 1 raised, 2 raised while active
    uint16_t TransparentBackground;
    const char* Label;
    uint16_t Value;
    uint16_t Min;
    uint16_t Max;
    const char* FuncText;
    const SDyraImage* Symbol;
    SDyraTaste Keys[CENDRA_SOFT_KEYS];
    uint16_t HasKeys;
    uint16_t NotSelectable;
    uint16_t NoKeyEvent;
    uint16_t FuncKind;             // 0 none, 1 text, 2 symbol, 3 bar, 4 data-logger chart
    uint16_t LabelVAlign;
    uint16_t LabelHAlign;
    uint16_t FuncVAlign;
    uint16_t FuncHAlign;
    const SDyraDiagram* Diagram;
    const SDyraImage* BackgroundImage;
    uint16_t ImageVPlace;
    uint16_t ImageHPlace;
    uint16_t ImageX;
    uint16_t ImageY;
};

// A page with its font-set word.
struct SDyraPage {
    int16_t PageNumber;
    int16_t PrevPage;
    int16_t NextPage;
    uint16_t ShowStatusbar;
    uint16_t ShowHeading;
    SDyraAnzeigeelement Elements[CENDRA_PAGE_ELEMENTS];
    const SDyraImage* BackgroundImage;
    const char* Heading;
    int16_t ColorScheme;           // 0..7, or -1 for the display's default scheme
    int16_t FontSet;
};

struct SDyraColor {
    uint8_t R;
    uint8_t G;
    uint8_t B;
    uint8_t Attr;                  // not 0: drawn as transparent by the display application
};

// A colour scheme of 30 colours; crosses the interface by value.
struct SDyraDisplayColor {
    SDyraColor Colors[CENDRA_SCHEME_COLORS];
};

struct SDyraTextViewItem {
    const char* Text;
    const char* Picture;           // RSS only; null: no picture
};

// ---- Callbacks --------------------------------------------------------------------------------
// Every argument is a signed 16-bit value in a 32-bit slot; results are ignored.

typedef int32_t (*DispLogCallback)(int16_t* codeWord, char* text);
typedef int32_t (*DispKeyCallback)(int32_t key, int32_t element, int32_t page, int32_t state);
typedef int32_t (*DispClickCallback)(int32_t part, int32_t key, int32_t element, int32_t page, int32_t touchKind);
typedef int32_t (*DispEditCallback)(int32_t editKind, int32_t result);

// Touch kinds of DispTouch.
enum : int16_t {
    DISP_TOUCH_DOWN = 2,
    DISP_TOUCH_MOVE = 4,
    DISP_TOUCH_UP = 5,
};

// Edit kinds reported through the edit callback.
enum : int16_t {
    DISP_EDIT_TEXT = 1,
    DISP_EDIT_VALUE = 2,
    DISP_EDIT_DATE = 3,
    DISP_EDIT_TIME = 4,
    DISP_EDIT_PIN = 5,
    DISP_EDIT_IP = 9,
    DISP_EDIT_IPPORT = 10,
};

// ---- Export numbers ---------------------------------------------------------------------------
// The host binds Cendra's exports by these numbers: the alphabetical order of the names of all
// exports, from 1. ELF exports by name; libCendra.so exports exactly these functions (cendra.map).
// 65..84 are the simulator functions of CendraSim.h.
#ifdef __cplusplus
struct CendraExportNumber {
    int number;
    const char* name;
};
inline constexpr CendraExportNumber kCendraExportNumbers[] = {
    {1, "DemoBitmap"}, {2, "DemoButton"}, {3, "DemoDone"}, {4, "DemoInit"}, {5, "DemoText"},
    {6, "DispActivateAnzeigeelement"}, {7, "DispBeginUpdate"}, {8, "DispButtonPressed"},
    {9, "DispButtonReleased"}, {10, "DispCloseStartUpDialog"}, {11, "DispDone"},
    {12, "DispEndEditDateMode"}, {13, "DispEndEditIPMode"}, {14, "DispEndEditIPPortMode"},
    {15, "DispEndEditMode"}, {16, "DispEndEditPWMode"}, {17, "DispEndEditTextMode"},
    {18, "DispEndEditTimeMode"}, {19, "DispEndEditValueMode"}, {20, "DispEndUpdate"},
    {21, "DispGetTextSize"}, {22, "DispInitDisplay"}, {23, "DispInitDisplayColors"},
    {24, "DispInitWindows"}, {25, "DispLoadStartUpPage"}, {26, "DispOpenStartUpDialog"},
    {27, "DispSetAnzeigeelementData"}, {28, "DispSetAnzeigeelementFuncPositionValue"},
    {29, "DispSetAnzeigeelementFuncSymbol"}, {30, "DispSetAnzeigeelementFuncText"},
    {31, "DispSetClickEvent"}, {32, "DispSetClientMode"}, {33, "DispSetDisplayData"},
    {34, "DispSetDisplayDefaultColor"}, {35, "DispSetDisplaySettings"}, {36, "DispSetEditEvent"},
    {37, "DispSetKeyEvent"}, {38, "DispSetLogFunction"}, {39, "DispSetPageData"},
    {40, "DispSetSCrollbarBehaviour"}, {41, "DispSetStartUpMessage"}, {42, "DispSetStatusBarData"},
    {43, "DispSetStatusBarElementData"}, {44, "DispSetStatusBarElementFuncPositionValue"},
    {45, "DispSetStatusBarElementFuncSymbol"}, {46, "DispSetStatusBarElementFuncText"},
    {47, "DispShowSplashScreen"}, {48, "DispStartEditDateMode"}, {49, "DispStartEditIPMode"},
    {50, "DispStartEditIPPortMode"}, {51, "DispStartEditPWMode"}, {52, "DispStartEditTextMode"},
    {53, "DispStartEditTimeMode"}, {54, "DispStartEditValueMode"}, {55, "DispTextViewModeEnd"},
    {56, "DispTextViewModeStartEMail"}, {57, "DispTextViewModeStartRss"}, {58, "DispTouch"},
    {59, "DispTouchCalibrate"}, {60, "DispUpdateAnzeigeelement"}, {61, "DispUpdateAnzeigeelementData"},
    {62, "DispUpdateColors"}, {63, "DispUpdateKeyData"}, {64, "DthConvertBitmap"},
    {65, "SimCreateGraphicsAccelerator"}, {66, "SimCreateScreenRefreshUnit"},
    {67, "SimDestroyGraphicsAccelerator"}, {68, "SimDestroyScreenRefreshUnit"}, {69, "SimDone"},
    {70, "SimDrawBitmap"}, {71, "SimGetColorInfo"}, {72, "SimGetNoOfAcceleratorInstructions"},
    {73, "SimImportBackground"}, {74, "SimInit"}, {75, "SimInstallErrorCallback"},
    {76, "SimInstallGraphicsAcceleratorCallback"}, {77, "SimInstallScreenRefreshUnitCallback"},
    {78, "SimProcessSequence"}, {79, "SimRebuildDisplay"}, {80, "SimRebuildIfNecessary"},
    {81, "SimRebuildLine"}, {82, "SimRebuildRect"}, {83, "SimSetBitmapSize"}, {84, "SimStretchBitmap"},
};
inline constexpr int kCendraExportCount = 84;
#endif

// ---- Set-up, colours and shut-down ------------------------------------------------------------

// Installs the log channel: callback (null stops reports), code word, text buffer and its
// length; a buffer shorter than 128 bytes is dropped and reports carry a null text.
CENDRA_EXPORT CENDRA_RESULT DispSetLogFunction(DispLogCallback callback, int16_t* codeWord, char* buffer,
                                               uint16_t length);
// Stores the key callback; it takes effect at the next DispInitDisplay.
CENDRA_EXPORT CENDRA_RESULT DispSetKeyEvent(DispKeyCallback callback);
// Hands the click callback at once to the parts of the display.
CENDRA_EXPORT CENDRA_RESULT DispSetClickEvent(DispClickCallback callback);
// Hands the edit callback at once to the edit modes.
CENDRA_EXPORT CENDRA_RESULT DispSetEditEvent(DispEditCallback callback);
// Stores the client mode; 1 makes activation by index take effect.
CENDRA_EXPORT CENDRA_RESULT DispSetClientMode(int16_t mode);
// Starts the display application; mode 1 also restarts the graphics library.
CENDRA_EXPORT CENDRA_RESULT DispInitDisplay(const SDyraDisplay* display, const SDyraStatusBar* statusBar,
                                            const char* const* keyLabels, int16_t mode);
// Creates the windows of the display.
CENDRA_EXPORT CENDRA_RESULT DispInitWindows();
// Stores colour scheme 0..7.
CENDRA_EXPORT CENDRA_RESULT DispInitDisplayColors(SDyraDisplayColor colors, int16_t scheme);
// Stores colour scheme 0..7 and asks the frame windows to repaint.
CENDRA_EXPORT CENDRA_RESULT DispUpdateColors(SDyraDisplayColor colors, int16_t scheme);
// Sets the default scheme and shows the current page again.
CENDRA_EXPORT CENDRA_RESULT DispSetDisplayDefaultColor(int16_t scheme);
// Takes scroll-bar mode, default scheme and font set from the record and shows the page again.
CENDRA_EXPORT CENDRA_RESULT DispSetDisplayData(const SDyraDisplay* display);
// Stores the scroll-bar mode; returns the last result code unchanged.
CENDRA_EXPORT CENDRA_RESULT DispSetSCrollbarBehaviour(int16_t mode);
// Shuts the display down.
CENDRA_EXPORT CENDRA_RESULT DispDone();

// ---- Pages, elements and keys -----------------------------------------------------------------

CENDRA_EXPORT CENDRA_RESULT DispSetPageData(const SDyraPage* page, int16_t activate);
CENDRA_EXPORT CENDRA_RESULT DispLoadStartUpPage(SDyraPage* page);
CENDRA_EXPORT CENDRA_RESULT DispSetAnzeigeelementData(const SDyraAnzeigeelement* element);
CENDRA_EXPORT CENDRA_RESULT DispUpdateAnzeigeelementData(const SDyraPage* page, int16_t element);
CENDRA_EXPORT CENDRA_RESULT DispUpdateAnzeigeelement(int16_t element, int16_t whole);
CENDRA_EXPORT CENDRA_RESULT DispSetAnzeigeelementFuncText(int16_t element, const char* text);
CENDRA_EXPORT CENDRA_RESULT DispSetAnzeigeelementFuncSymbol(int16_t element, const SDyraImage* symbol);
CENDRA_EXPORT CENDRA_RESULT DispSetAnzeigeelementFuncPositionValue(int16_t element, uint16_t value);
CENDRA_EXPORT CENDRA_RESULT DispActivateAnzeigeelement(int16_t element);
CENDRA_EXPORT CENDRA_RESULT DispUpdateKeyData(const SDyraPage* page, int16_t element, int16_t key);
// Measures a text in the display font.
CENDRA_EXPORT CENDRA_RESULT DispGetTextSize(const char* text, uint16_t* height, uint16_t* width);

// ---- Status bar -------------------------------------------------------------------------------

CENDRA_EXPORT CENDRA_RESULT DispSetStatusBarData(const SDyraStatusBar* statusBar);
CENDRA_EXPORT CENDRA_RESULT DispSetStatusBarElementData(const SDyraStatusElement* element);
CENDRA_EXPORT CENDRA_RESULT DispSetStatusBarElementFuncText(int16_t element, const char* text);
CENDRA_EXPORT CENDRA_RESULT DispSetStatusBarElementFuncSymbol(int16_t element, const SDyraImage* symbol);

// ---- Input ------------------------------------------------------------------------------------

CENDRA_EXPORT CENDRA_RESULT DispTouch(int16_t x, int16_t y, int16_t kind);
// Buttons 0 previous element, 1 next element, 2..5 soft keys 0..3.
CENDRA_EXPORT CENDRA_RESULT DispButtonPressed(int16_t button);
CENDRA_EXPORT CENDRA_RESULT DispButtonReleased(int16_t button);

// ---- Edit modes -------------------------------------------------------------------------------

CENDRA_EXPORT CENDRA_RESULT DispStartEditTextMode(char* text, int16_t maxLength);
CENDRA_EXPORT CENDRA_RESULT DispEndEditTextMode();
CENDRA_EXPORT CENDRA_RESULT DispStartEditValueMode(int16_t view, float minimum, float maximum, float* value,
                                                   const char* format);
CENDRA_EXPORT CENDRA_RESULT DispEndEditValueMode();
CENDRA_EXPORT CENDRA_RESULT DispStartEditDateMode(int16_t* day, int16_t* month, int16_t* year);
CENDRA_EXPORT CENDRA_RESULT DispEndEditDateMode();
CENDRA_EXPORT CENDRA_RESULT DispStartEditTimeMode(int16_t unused, int16_t* hour, int16_t* minute);
CENDRA_EXPORT CENDRA_RESULT DispEndEditTimeMode();
CENDRA_EXPORT CENDRA_RESULT DispStartEditPWMode(uint32_t* number, int16_t hidePW);
CENDRA_EXPORT CENDRA_RESULT DispEndEditPWMode();
CENDRA_EXPORT CENDRA_RESULT DispStartEditIPMode(uint8_t* address, int16_t option);
CENDRA_EXPORT CENDRA_RESULT DispEndEditIPMode();
CENDRA_EXPORT CENDRA_RESULT DispStartEditIPPortMode(int16_t* port);
CENDRA_EXPORT CENDRA_RESULT DispEndEditIPPortMode();
// Cancels the text edit mode and then whichever other edit mode is active.
CENDRA_EXPORT CENDRA_RESULT DispEndEditMode();

// ---- Text view and splash picture -------------------------------------------------------------

CENDRA_EXPORT CENDRA_RESULT DispTextViewModeStartRss(const SDyraTextViewItem* item);
CENDRA_EXPORT CENDRA_RESULT DispTextViewModeStartEMail(const SDyraTextViewItem* item);
CENDRA_EXPORT CENDRA_RESULT DispTextViewModeEnd();
CENDRA_EXPORT CENDRA_RESULT DispShowSplashScreen(const char* picture);

// ---- Not implemented: each returns ERR_NOTIMPL and does nothing -------------------------------

CENDRA_EXPORT CENDRA_RESULT DispBeginUpdate();
CENDRA_EXPORT CENDRA_RESULT DispEndUpdate();
CENDRA_EXPORT CENDRA_RESULT DispOpenStartUpDialog();
CENDRA_EXPORT CENDRA_RESULT DispCloseStartUpDialog();
CENDRA_EXPORT CENDRA_RESULT DispSetDisplaySettings();
CENDRA_EXPORT CENDRA_RESULT DispTouchCalibrate();
CENDRA_EXPORT CENDRA_RESULT DispSetStartUpMessage(int32_t first, int32_t second);
CENDRA_EXPORT CENDRA_RESULT DispSetStatusBarElementFuncPositionValue(int16_t element, int16_t value);

// ---- Demonstration entries --------------------------------------------------------------------

CENDRA_EXPORT CENDRA_RESULT DemoInit();
CENDRA_EXPORT CENDRA_RESULT DemoDone();
CENDRA_EXPORT CENDRA_RESULT DemoText(int32_t a, int32_t b, int32_t c);
CENDRA_EXPORT CENDRA_RESULT DemoBitmap(int32_t a, int32_t b);
CENDRA_EXPORT CENDRA_RESULT DemoButton(int32_t a, int32_t b, int32_t c, int32_t d);
