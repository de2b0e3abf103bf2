// Arbitrary remote-display records through the codec and the resolution into Cendra, against
// a synthetic flash image: nothing may read or write past a slot, a block or a record, and no
// pointer the resolution does not set may reach the display library.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "app/connect/tests/RemoteFuzzInput.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Cendra's panic report goes to the standard output; keep the fuzzer's output readable.
    static const bool quiet = std::freopen("/dev/null", "w", stdout) != nullptr;
    if (!quiet)
        std::abort();
    remotefuzz::RunOne(data, size);
    return 0;
}
