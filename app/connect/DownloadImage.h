#pragma once
// Reads of the download image by device address. A byte outside the image's window, or of an
// image without data, reads as 0xFF, as an erased device memory does; no read reports an error.
#include <cstdint>

namespace anvira {
class THexFileData;
}

namespace anvira::connect {

// The byte at an address; 0 when there is no image.
uint8_t GetHexByte(const THexFileData* image, uint32_t address);
// Low byte at the address, high byte at the next; 0 without an image.
uint16_t GetHexWord(const THexFileData* image, uint32_t address);
// Four bytes from the address on, the first the lowest; 0 without an image.
uint32_t GetHexDWord(const THexFileData* image, uint32_t address);
// Copies count bytes from the address on into buffer; with stopAtZero also stops after
// copying a zero byte. Returns the bytes copied; 0 and the buffer untouched without an image.
uint32_t GetHexBlock(const THexFileData* image, uint32_t address, uint32_t count, uint8_t* buffer, bool stopAtZero);
// The checksum the device computes over count bytes from the address on: 0xFFFF minus their
// sum, in 16 bits.
uint16_t ImageChecksum(const THexFileData* image, uint32_t address, uint32_t count);
// True when one of the count bytes is not 0xFF.
bool HasData(const uint8_t* bytes, uint32_t count);
// True when the image holds a byte other than 0xFF among count addresses from the address on.
bool RangeHasData(const THexFileData* image, uint32_t address, uint32_t count);

} // namespace anvira::connect
