/*
 * Reads bytes, words and blocks of a download image by device address, each read clipping the
 * requested range against the image's window through Inside and filling the rest with 0xFF.
 * GetHexBlock is the one place that copies image bytes; GetHexByte, and through it GetHexWord and
 * GetHexDWord, go through it one byte at a time. ImageChecksum and RangeHasData use the same span
 * directly to avoid a buffer.
 */
#include "app/connect/DownloadImage.h"

#include <algorithm>
#include <cstring>

#include "app/include/HexFileData.h"

namespace anvira::connect {

namespace {

// The image bytes of [address, address + count) that lie inside the window, as an offset into
// Data() and a length; the rest reads as 0xFF.
struct TSpan {
    uint64_t before = 0;  // bytes in front of the window
    uint64_t offset = 0;  // index of the first byte inside
    uint64_t length = 0;  // bytes inside
};

// Works in 64 bits so that address + count and the window's end cannot wrap. Example: window
// 0x1000 of size 0x100, read 0x0FF0 count 0x20 gives lo 0x1000, hi 0x1010, so before 0x10, offset
// 0, length 0x10.
TSpan Inside(const THexFileData& image, uint32_t address, uint32_t count) {
    TSpan s;
    const uint64_t from = address;
    const uint64_t to = from + count;  // exclusive
    const uint64_t first = image.dwAddrStart;
    const uint64_t last = first + image.Size();  // exclusive
    const uint64_t lo = std::max(from, first);
    const uint64_t hi = std::min(to, last);
    // No overlap, or no data, puts all count bytes in front, so callers fill them all with 0xFF.
    if (image.Data() == nullptr || lo >= hi) {
        s.before = count;
        return s;
    }
    s.before = lo - from;
    s.offset = lo - first;
    s.length = hi - lo;
    return s;
}

} // namespace

uint8_t GetHexByte(const THexFileData* image, uint32_t address) {
    if (!image)
        return 0;
    uint8_t b = 0xFF;
    GetHexBlock(image, address, 1, &b, false);
    return b;
}

uint16_t GetHexWord(const THexFileData* image, uint32_t address) {
    if (!image)
        return 0;
    return uint16_t(GetHexByte(image, address) | GetHexByte(image, address + 1) << 8);
}

uint32_t GetHexDWord(const THexFileData* image, uint32_t address) {
    if (!image)
        return 0;
    uint32_t v = 0;
    // Starting at the highest address and shifting left leaves the byte at address + 3 in the top
    // byte, as for 0x11 0x22 0x33 0x44 giving 0x44332211.
    for (int i = 3; i >= 0; --i)
        v = v << 8 | GetHexByte(image, address + static_cast<uint32_t>(i));
    return v;
}

uint32_t GetHexBlock(const THexFileData* image, uint32_t address, uint32_t count, uint8_t* buffer, bool stopAtZero) {
    if (!image || count == 0)
        return 0;
    if (stopAtZero) {
        uint32_t n = 0;
        while (n < count) {
            GetHexBlock(image, address + n, 1, buffer + n, false);
            // The increment comes before the break, so a zero byte is counted and copied: "AB\0"
            // returns 3.
            if (buffer[n++] == 0)
                break;
        }
        return n;
    }
    const TSpan s = Inside(*image, address, count);
    std::memset(buffer, 0xFF, count);
    if (s.length > 0)
        std::memcpy(buffer + s.before, image->Data() + s.offset, static_cast<std::size_t>(s.length));
    return count;
}

uint16_t ImageChecksum(const THexFileData* image, uint32_t address, uint32_t count) {
    uint32_t sum = 0;
    if (!image) {
        // Without an image every byte reads 0.
        return 0xFFFF;
    }
    const TSpan s = Inside(*image, address, count);
    // Only the low 16 bits reach the result, so a truncating cast loses nothing.
    sum += static_cast<uint32_t>((count - s.length) * 0xFFu);  // bytes outside read as 0xFF
    const uint8_t* p = image->Data() + s.offset;
    for (uint64_t i = 0; i < s.length; ++i)
        sum += p[i];
    // Example: two bytes 0x01 and 0x02 inside the window sum to 3 and give 0xFFFC.
    return static_cast<uint16_t>(0xFFFF - sum);
}

bool RangeHasData(const THexFileData* image, uint32_t address, uint32_t count) {
    if (!image)
        return false;
    const TSpan s = Inside(*image, address, count);
    const uint8_t* p = image->Data() + s.offset;
    return std::any_of(p, p + s.length, [](uint8_t b) { return b != 0xFF; });
}

bool HasData(const uint8_t* bytes, uint32_t count) {
    for (uint32_t i = 0; i < count; ++i)
        if (bytes[i] != 0xFF)
            return true;
    return false;
}

} // namespace anvira::connect
