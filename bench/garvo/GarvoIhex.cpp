// Garvo's job of the project upload as a program of its own: the bytes of a binary file are
// put into one block of an output class at the start address, linked and written as
// Intel-HEX text into a file.
//
//   garvo_ihex <input.bin> <output.hex> [start address, default 0x200000]
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>

#include "asmlink/Assembler.h"
#include "platform/Stream.h"

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s input.bin output.hex [start]\n", argv[0]);
        return 2;
    }
    try {
        const uint32_t start = argc > 3 ? uint32_t(std::strtoul(argv[3], nullptr, 0)) : 0x200000u;
        platform::TMemoryStream input;
        input.LoadFromFile(argv[1]);
        const auto size = static_cast<uint32_t>(input.Size());
        garvo::TAssembler assembler("0");
        garvo::TAsmKlasse* klasse =
            assembler.NewKlasse("Software", 1, start, size ? start + size - 1 : start, garvo::akAusgabe);
        garvo::TAsmBlock* block = assembler.NewBlock("SoftwareBlock", klasse, true);
        block->AddData(input.Memory(), size);
        assembler.Linken();
        platform::TFileStream output(argv[2], platform::FileMode::Create);
        assembler.MakeIntelHex(output);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}
