#pragma once
// The text view (RSS texts with or without a picture, e-mails) over the elements of a host page,
// and the splash picture over the whole content area.
#include <cstddef>

#include "ui/DispImage.h"
#include "ui/DispTextEdit.h"

constexpr int16_t kTextViewLines = 9;
constexpr size_t kTextViewLineBuffer = 60;   // 59 characters and the terminating zero
constexpr int16_t kTextViewLineMax = 100;    // characters of a line looked at, beyond every buffer
constexpr int16_t kTextViewPictureElement = 9;
constexpr int16_t kTextViewBack = 10;
constexpr int16_t kTextViewForward = 11;
constexpr int16_t kTextViewMailElement = 12;

CENDRA_RESULT TextViewModeStartRss(const SDyraTextViewItem* item);
CENDRA_RESULT TextViewModeStartEMail(const SDyraTextViewItem* item);
// Ends a running text view (RET_OK, also with nothing running); a running editor goes on: RET_FALSE.
CENDRA_RESULT TextViewModeEnd();
CENDRA_RESULT ShowSplashScreen(const char* picture);

struct DispLineBreak {
    CENDRA_RESULT result;   // RET_OK, ERR_INVALID_ARG (null text)
    size_t used;            // characters used: the skipped ones and the line's
    bool ended;             // the text ended with this line
};
// Breaks one line of `text` into `line` (a buffer of lineSize bytes) for an element of `width`
// pixels, measured in the page font. A line holds at most lineSize - 1 characters: a longer one
// ends at its last blank (or is cut there) and the rest of the text is used by the next line.
DispLineBreak CA_TextViewModeLineBreak(uint16_t width, const char* text, char* line, size_t lineSize);

// Paints the picture window: background and the no-picture mark (mode 7).
CENDRA_RESULT CA_TextViewModePaintPicture();
// State for checks.
int16_t CA_TextViewModePageFlag();
const char* CA_TextViewModeLine(int16_t i);
GDI_HANDLE CA_TextViewModePictureWindow();
GDI_HANDLE CA_TextViewModeSplashWindow();
// The no-picture mark, 14 x 16 colour words.
const uint16_t* CA_TextViewModeNoPictureMark();
