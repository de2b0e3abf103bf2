#pragma once
// One input of the remote-display fuzzer: a synthetic flash image of texts and pictures,
// overwritten at its start by as many input bytes as the input's first two bytes say (at most
// 0x1000, little-endian), then records taken from the input one after another
// (a code chosen from the remote display's table, a length, the bytes), each fed through the
// codec and the resolution into Cendra as the link delivers it.
#include <cstddef>
#include <cstdint>

namespace remotefuzz {

// Runs one input on a display started once per process.
void RunOne(const uint8_t* data, std::size_t size);

} // namespace remotefuzz
