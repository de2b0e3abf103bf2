/*
 * Counts the text lines of a hex file held in a memory stream, from byte offset from up to and
 * including its end record.
 */
#include "devdownload/RecordLines.h"

#include <string>

namespace istren {

uint32_t RecordLines(const platform::TMemoryStream& stream, uint32_t from) {
    const auto* p = stream.Memory();
    const size_t size = size_t(stream.Size());
    uint32_t lines = 0;
    for (size_t at = from; at < size;) {
        size_t end = at;
        while (end < size && p[end] != '\n') ++end;
        std::string line(reinterpret_cast<const char*>(p) + at, end - at);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        // A line beginning with '<' ends the count and is not counted.
        if (!line.empty() && line[0] == '<') break;
        ++lines;
        // An Intel HEX end record or an S9 record is counted, then the count stops: ":10…"
        // followed by ":00000001FF" gives 2.
        if (line.rfind(":00000001", 0) == 0 || line.rfind("S9", 0) == 0) break;
        at = end + 1;
    }
    return lines;
}

} // namespace istren
