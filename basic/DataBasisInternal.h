#pragma once
// Shared by the source files of TDataBasis.
#include "basic/Trace.h"

namespace kavrin::detail {
inline constexpr const char* kDataBasisSource = "DataBasis";
}

#define DB_TRACE(fn) KAVRIN_TRACE(fn, ::kavrin::detail::kDataBasisSource)
