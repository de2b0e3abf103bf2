#pragma once
// The display library's log channel and last result code. Both the graphics library (its panic
// report) and the display application write them, so they sit below both in the base module.
#include "Cendra.h"
#include <cstdint>

// Installs the host's log channel; a buffer shorter than kDispLogMinBuffer is dropped.
void DispLogInstall(DispLogCallback callback, int16_t* codeWord, char* buffer, uint16_t length);

constexpr uint16_t kDispLogMinBuffer = 128;

// Reports "#%4d:%.40s" (line, function) with the code in the host's code word.
void DispLogReport(int16_t code, int line, const char* function);

// Reports "#%4d:%.40s / %.40s" (line, function, detail).
void DispLogReportDetail(int16_t code, int line, const char* function, const char* detail);

int16_t DispLastResult();
// Stores the last result code and hands it back, so an export can end with `return DispSetLastResult(x)`.
int16_t DispSetLastResult(int16_t code);
