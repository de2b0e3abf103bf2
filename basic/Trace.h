#pragma once
// Entry trace of the library's methods: the qualified method name, trace class, trace id -1,
// the source name of the unit and the calling line as decimal digits.
#include "basic/sorvik/Sorvik.h"

#define KAVRIN_STR2(x) #x
#define KAVRIN_STR(x) KAVRIN_STR2(x)
#define KAVRIN_TRACE_CLASS(fn, source, cls) LogFktStart(fn, cls, -1, source, KAVRIN_STR(__LINE__), nullptr)
#define KAVRIN_TRACE(fn, source) KAVRIN_TRACE_CLASS(fn, source, 1024)
