#pragma once
// The number of text lines a memory image was read from, for the progress window and the log.
#include <cstdint>

#include "platform/Stream.h"

namespace istren {

// The text lines from the records' start `from` up to and including the end record (":00000001"
// or "S9") or the next tag line.
uint32_t RecordLines(const platform::TMemoryStream& stream, uint32_t from);

} // namespace istren
