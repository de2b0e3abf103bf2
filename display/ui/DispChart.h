#pragma once
// The data-logger chart of a display element (function kind 4): up to two curves of the
// device's data logger in the element's function area, with axes, divisions, grid, texts,
// value and time labels and a legend. The chart only reads the host's records.
#include <cstddef>
#include <cstdint>

#include "Cendra.h"
#include "gdi/GdiMem.h"
#include "ui/DispContentPaint.h"

// What the chart takes from the display beside the element.
struct DispChartSettings {
    GDI_HANDLE font = 0;             // the page font
    uint8_t fontColour = DISP_COL_TEXT;
    uint8_t transparentColour = DISP_COL_TRANSPARENT;
    int16_t dateFormat = 0;          // 0, 1: day before month; 2, 3: month before day
    uint16_t clock24h = 1;
    const char* weekWord = nullptr;  // key-label entry 11, before the calendar week
};

// Draws the chart of element `e` (its Diagram must not be null). RET_OK; ERR_OUT_OF_RANGE when
// the chart does not fit its area (the area is crossed out) or the area is empty;
// ERR_INVALID_ARG for a null YText, a curve selector outside 0..2 or a scale of 0.
CENDRA_RESULT DispDrawDatalogger(const DispPaint& paint, const SDyraAnzeigeelement& e, const DispChartSettings& s);

// ---- Labels -----------------------------------------------------------------------------------

constexpr size_t kDispLabelMax = 64;

// A value-label format is used as a format only when it holds exactly one conversion
// %[flags][width][.precision] of f, e or g (other text around it, "%%" for a percent sign).
bool DispChartLabelFormatUsable(const char* format);
// A value printed with the label format in the C locale, bounded; an unusable format is the label
// as it stands. When the text is longer than the format applied to 0, the format applied to 0 with
// every character but "." replaced by "#".
void DispChartValueLabel(const char* format, double value, char* out, size_t size);
// The time label of a record's time stamp by TimeRange (0 hour ... 5 year by weeks, others "---").
void DispChartTimeLabel(const uint8_t stamp[8], int16_t timeRange, const DispChartSettings& s, char* out,
                        size_t size);

// ---- Value blocks in the device's layout --------------------------------------------------------

// Reads a curve's value block as the device sends it: U16 Count, U16 (not read), then Count
// records of 38 bytes. A block shorter than its 4-byte header is refused (false); Count is
// bounded by the records the block holds and by `capacity`.
bool DispChartDecodeValues(const uint8_t* block, size_t size, SDyraDataloggerRecord* records, uint16_t capacity,
                           SDyraDataloggerValues* values);
