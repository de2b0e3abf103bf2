#pragma once
// Result codes shared by every exported function of the display library.
#include <cstdint>

typedef int16_t CENDRA_RESULT;

enum : int16_t {
    RET_OK = 0,
    RET_FALSE = 1,
    ERR_UNKNOWN = -1,
    ERR_NOTIMPL = -2,
    ERR_OUT_OF_RANGE = -3,
    ERR_INVALID_ARG = -4,
    ERR_GDI = -100,
    ERR_AT_WORK = -200,
};

#if defined(__GNUC__)
#define CENDRA_EXPORT extern "C" __attribute__((visibility("default")))
#else
#define CENDRA_EXPORT extern "C"
#endif
