#pragma once
// The exported classes of the base-class library.
#define KAVRIN_EXPORT __attribute__((visibility("default")))

#include <string>

namespace kavrin {
// 8-bit text in the system's code page.
using AnsiString = std::string;
} // namespace kavrin
