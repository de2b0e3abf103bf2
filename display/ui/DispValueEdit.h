#pragma once
// The value edit modes: a number between two limits (slider or keypad), a date, a time, a PIN,
// an IPv4 address and an IP port, edited as a text whose digits the keypad overwrites.
#include <cstddef>
#include <string>

#include "ui/DispTextEdit.h"

constexpr size_t kEditFormatMax = 50;   // characters of the host's format that are read
constexpr size_t kEditValueText = 128;  // the edit text and its terminating zero

enum : int16_t {
    VALUE_KEY_ZERO = 9,
    VALUE_KEY_CONFIRM = 10,
    VALUE_KEY_CANCEL = 11,
    VALUE_KEY_SIGN = 12,
    VALUE_KEY_ZERO_WIDE = 13,
    kValueKeys = 14,
};

struct DispValueGeometry {
    int16_t sliderX, sliderY, sliderLength, sliderHeight;
    int16_t knobWidth, knobHeight, knobY;
    int16_t valueLineY;
    GdiRect field, maxRow, minRow;
};

// Lays the keypad and the geometry out for the orientation of the display started last.
void CA_EditValueInit();
CENDRA_RESULT CA_EditValueStart(int16_t view, float minimum, float maximum, float* value, const char* format);
CENDRA_RESULT CA_EditValueDateStart(int16_t* day, int16_t* month, int16_t* year);
CENDRA_RESULT CA_EditValueTimeStart(int16_t unused, int16_t* hour, int16_t* minute);
CENDRA_RESULT CA_EditValuePWStart(uint32_t* pin, int16_t masked);
CENDRA_RESULT CA_EditValueIPStart(uint8_t* address, int16_t unused);
CENDRA_RESULT CA_EditValueIPPortStart(int16_t* port);
// Ends whichever value mode runs (flag 1 confirm, otherwise cancel): RET_FALSE with none
// running, ERR_INVALID_ARG while the text edit mode or the text view runs.
CENDRA_RESULT CA_EditValueEndEditMode(int16_t flag);
// Drops the host's variables (the display ends): a later end writes nothing there.
void CA_EditValueForget();
CENDRA_RESULT CA_EditValueMakeKeyEvent(int16_t key);
CENDRA_RESULT CA_EditValueSetCharacter(char character);
CENDRA_RESULT CA_EditValueKeyClickEvent(int16_t key, int16_t keySet, int16_t kind);
CENDRA_RESULT CA_EditValueHighlightKey(GdiCtx* ctx, int16_t key);

// The format is usable as one %[flags][width][.precision] f, e or g conversion (at most
// kEditFormatMax characters are read; the format need not end with a zero).
bool DispEditFormatUsable(const char* format);
// The value printed with a usable format in the C locale into out (bounded); false when the
// text did not fit.
bool DispEditPrint(const char* format, double value, char* out, size_t size);

// The texts the value mode's last drawing showed (without the edit field's escapes): on the
// slider view the value line and the limits' boxes, on the keypad view the edit field and the
// limits' rows.
struct DispValueShown {
    bool slider = false;
    std::string value, minimum, maximum;
};

// State for checks.
const DispValueShown& CA_EditValueShown();
const char* CA_EditValueText();
int16_t CA_EditValueCursor();
int16_t CA_EditValuePressedKey();
int16_t CA_EditValueKnob();
float CA_EditValueWorking();
GdiRect CA_EditValueKey(int16_t key);
const DispValueGeometry& CA_EditValueGeometry();
