// The accelerator model on its own: registers, transfer kinds, scaling, clipping, range checks.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "SimTestRig.h"
#include "gdi/GaAccelerator.h"
#include "gdi/GaWords.h"

using namespace ga;

namespace {

// The callbacks set in SetUp capture nothing, so what they report is collected in these
// namespace-level vectors. SetUp empties them, so a test that calls SetUp again for each case sees
// only that case's errors, transfer reports and forwarded words.
std::vector<std::string> g_errors;
std::vector<SimTransferInfo> g_transfers;
std::vector<uint32_t> g_forwarded;

// An accelerator bound to a small memory; instruction words go to the top of the memory.
class GaMachine : public ::testing::Test {
protected:
    // 64 KiB of graphics memory. Every source, destination and clip address in the words is an
    // offset into it, and a transfer report's address is mem.data() plus that offset.
    static constexpr size_t kSize = 0x10000;
    // Instruction words are written from here upward, which leaves 0x2000 bytes (2,048 words)
    // above for words and everything below for pixel data, such as the offsets 0x10 and 0x100 used
    // by the tests.
    static constexpr size_t kProgram = 0xE000;

    // Runs before each test and again inside the case loops. Zeroing the memory and binding again
    // also resets the instruction count, the palette registers and the transfer registers, so no
    // state carries from one case to the next.
    void SetUp() override {
        g_errors.clear();
        g_transfers.clear();
        g_forwarded.clear();
        mem.assign(kSize, 0);
        ga.Bind(mem.data(), kSize);
        ga.SetErrorCallback([](const char* t) { g_errors.emplace_back(t); });
        ga.SetTransferCallback([](SimTransferInfo* i) { g_transfers.push_back(*i); });
        ga.SetForwardCallback([](uint32_t w) { g_forwarded.push_back(w); });
    }
    // Stores the words little-endian at kProgram and executes them as one sequence. Registers,
    // palette and instruction count persist between calls, so a second Run in the same test
    // continues from the first one's state. The count is cast to uint16_t, which limits one
    // sequence to 65,535 words.
    void Run(const std::vector<uint32_t>& words) {
        for (size_t i = 0; i < words.size(); ++i) WriteWord(mem.data() + kProgram + 4 * i, words[i]);
        ga.ProcessSequence(mem.data() + kProgram, uint16_t(words.size()));
    }
    // Reads the little-endian 16-bit pixel at byte offset o. Put16 is its inverse, and Row16 reads
    // n consecutive pixels starting at o.
    uint16_t At16(size_t o) const { return uint16_t(mem[o] | mem[o + 1] << 8); }
    void Put16(size_t o, uint16_t v) {
        mem[o] = uint8_t(v);
        mem[o + 1] = uint8_t(v >> 8);
    }
    std::vector<uint16_t> Row16(size_t o, size_t n) const {
        std::vector<uint16_t> r;
        for (size_t i = 0; i < n; ++i) r.push_back(At16(o + 2 * i));
        return r;
    }

    std::vector<uint8_t> mem;
    GraphicsAccelerator ga;
};

}  // namespace

TEST_F(GaMachine, RegistersLoadFromTheirFields) {
    Run({EncodeClipAddress(0x1234, 0x7FF), EncodeClipSize(2047, 1023, 0x7FF), EncodeSource(-1),
         EncodeDestination(0x800), EncodeWidthIn(33), EncodeSize(66, 5), EncodeSteps(7, 9)});
    EXPECT_EQ(ga.ClipAddress(), 0x1234);
    EXPECT_EQ(ga.ClipStep(), 0x7FFu);
    EXPECT_EQ(ga.ClipWidth(), 2047u);
    EXPECT_EQ(ga.ClipHeight(), 1023u);
    EXPECT_EQ(ga.SourceAddress(), -1);
    EXPECT_EQ(ga.DestinationAddress(), 0x800);
    EXPECT_EQ(ga.WidthIn(), 33u);
    EXPECT_EQ(ga.WidthOut(), 66u);
    EXPECT_EQ(ga.Height(), 5u);
    EXPECT_EQ(ga.SourceStep(), 7u);
    EXPECT_EQ(ga.DestinationStep(), 9u);
    // Every executed word is counted, register loads included, so seven words give seven.
    EXPECT_EQ(ga.InstructionCount(), 7);
    EXPECT_TRUE(g_errors.empty());
    // Opcode 1 keeps clip step bits 0-3, opcode 0 keeps bits 4-10, in either order.
    Run({EncodeClipSize(1, 1, 0), EncodeClipAddress(0, 0x5)});
    // Traced from the 0x7FF left by the first sequence: the size word with step 0 clears bits
    // 4-10, giving 0x00F, then the address word replaces bits 0-3 with 0x5, giving 0x5.
    EXPECT_EQ(ga.ClipStep(), 0x5u);
    Run({EncodeClipAddress(0, 0x3), EncodeClipSize(1, 1, 0x7F0)});
    // The address word sets bits 0-3 to 0x3 and the size word then sets bits 4-10 from 0x7F0,
    // giving 0x7F3. Neither word touches the other's bits.
    EXPECT_EQ(ga.ClipStep(), 0x7F3u);
}

TEST_F(GaMachine, PaletteWordGoesToTheUnitThatOwnsIt) {
    Run({EncodePaletteRegister(5, 0xBEEF), EncodeSruPalette(6, 0x1234), EncodeNop(), EncodeMainSize(10, 10)});
    EXPECT_EQ(ga.PaletteRegister(5), 0xBEEF);
    // The word carrying the refresh-unit palette bit does not load register 6 here. It goes to the
    // forward callback unchanged instead.
    EXPECT_EQ(ga.PaletteRegister(6), 0);
    // Two words are forwarded, the refresh-unit palette word and the main size word, but not the
    // no-operation. All four words still count as executed.
    ASSERT_EQ(g_forwarded.size(), 2u);
    EXPECT_EQ(g_forwarded[0], EncodeSruPalette(6, 0x1234));
    EXPECT_EQ(ga.InstructionCount(), 4);
}

TEST_F(GaMachine, IllegalTransferModeEndsTheSequenceUncounted) {
    TransferMode m;
    m.selector = 20;
    Run({EncodeMode(m)});
    // Selector 20 is legal and decodes to input format 6 with transfer mode 4, as in the selector
    // table test.
    EXPECT_EQ(ga.InputFormat(), 6u);
    EXPECT_EQ(ga.TransferMode(), 4u);
    m.selector = 21;
    Run({EncodeNop(), EncodeMode(m), EncodeNop()});
    // Selector 21 is refused with one error, the sequence stops at that word, and the no-operation
    // after it never runs.
    ASSERT_EQ(g_errors.size(), 1u);
    EXPECT_EQ(g_errors[0], "GA Error: Illegal transfer mode!");
    EXPECT_EQ(ga.InstructionCount(), 2);  // 1 + the first no-operation
    // The refused word leaves the format register as the previous sequence set it.
    EXPECT_EQ(ga.InputFormat(), 6u);
}

TEST_F(GaMachine, InstructionPointerOutsideTheMemory) {
    ga.ProcessSequence(mem.data() + 16, 0);
    EXPECT_TRUE(g_errors.empty());
    // An address below the memory, never dereferenced: only compared as an offset.
    ga.ProcessSequence(reinterpret_cast<const void*>(reinterpret_cast<uintptr_t>(mem.data()) - 4), 0);
    // The pointer is range-checked before the count is looked at, so even with zero words a start
    // below the memory is an error.
    ASSERT_EQ(g_errors.size(), 1u);
    EXPECT_EQ(g_errors[0], "GA Error: Instruction pointer out of address range!");
    // The last whole word is executed, the one that crosses the end is not.
    WriteWord(mem.data() + kSize - 4, EncodeNop());
    ga.ProcessSequence(mem.data() + kSize - 4, 2);
    // Starting four bytes before the end with two words, the first word lies wholly inside and
    // runs. The second would start at kSize, so one error ends the sequence.
    EXPECT_EQ(ga.InstructionCount(), 1);
    EXPECT_EQ(g_errors.size(), 2u);
    ga.ProcessSequence(mem.data() + kSize - 2, 1);
    // A word starting two bytes before the end would cross it, so nothing runs: the count stays at
    // 1 and a third error is added.
    EXPECT_EQ(ga.InstructionCount(), 1);
    EXPECT_EQ(g_errors.size(), 3u);
}

TEST_F(GaMachine, EmptyTransferDoesNothing) {
    Blit b;
    b.destination = 0x100;
    b.widthOut = 0;
    b.height = 4;
    Run(BlitWords(b));
    b.widthOut = 4;
    b.height = 0;
    Run(BlitWords(b));
    EXPECT_TRUE(g_errors.empty());
    // A zero width or a zero height gives no transfer report and no error, and leaves the
    // destination untouched.
    EXPECT_TRUE(g_transfers.empty());
    EXPECT_EQ(At16(0x100), 0);
}

TEST_F(GaMachine, OneBitSourceThroughPaletteRegisters) {
    mem[0x10] = 0xA0;
    Blit b;
    b.format = 0;
    b.transferMode = 3;
    b.source = 0x10;
    b.destination = 0x100;
    b.widthIn = 8;
    b.widthOut = 8;
    Run(Concat({{EncodePaletteRegister(0, 0x1111), EncodePaletteRegister(1, 0x2222)}, BlitWords(b)}));
    // The byte 0xA0 is read from its most significant bit. Bits 1,0,1,0,0,0,0,0 select registers
    // 1,0,1,0,0,0,0,0, and mode 3 stores the register values as they are, without setting bit 15.
    EXPECT_EQ(Row16(0x100, 8), (std::vector<uint16_t>{0x2222, 0x1111, 0x2222, 0x1111, 0x1111, 0x1111, 0x1111, 0x1111}));
    ASSERT_EQ(g_transfers.size(), 1u);
    // A completed transfer is reported once: kind 1 for this 16-bit destination (the 8-bit case
    // further down reports kind 0), the destination address and the output size.
    EXPECT_EQ(g_transfers[0].kind, 1);
    EXPECT_EQ(g_transfers[0].address, mem.data() + 0x100);
    EXPECT_EQ(g_transfers[0].width, 8);
    EXPECT_EQ(g_transfers[0].height, 1);
}

TEST_F(GaMachine, BitPackedSourceIsOneStreamAcrossLines) {
    // 3 x 2 pixels of 2 bits: 00 01 10 | 11 00 01 -> bytes 0x1B, 0x10
    mem[0x10] = 0x1B;
    mem[0x11] = 0x10;
    Blit b;
    b.format = 1;
    b.transferMode = 3;
    b.source = 0x10;
    b.destination = 0x100;
    b.widthOut = 3;
    b.height = 2;
    b.destStep = 1;
    std::vector<uint32_t> w;
    for (uint32_t i = 0; i < 4; ++i) w.push_back(EncodePaletteRegister(i, uint16_t(0x100 + i)));
    Run(Concat({w, BlitWords(b)}));
    // The second line resumes at the fourth 2-bit value without skipping to a byte boundary.
    // destStep 1 leaves one pixel untouched after each three-pixel line, so positions 3 and 7 stay
    // 0.
    EXPECT_EQ(Row16(0x100, 8), (std::vector<uint16_t>{0x100, 0x101, 0x102, 0, 0x103, 0x100, 0x101, 0}));
}

TEST_F(GaMachine, ValueWrittenByEachTransferMode) {
    struct Case {
        const char* what;
        uint32_t format, mode, attribute;
        bool doubleWidth;
        uint16_t palette0;
        uint16_t source;  // first source value (byte or 16-bit)
        uint16_t want;
        bool eightBit;
    } cases[] = {
        {"indexed constant", 4, 0, 2, false, 0xFFFF, 0, 0x5FFF, false},
        {"indexed byte", 3, 0, 1, false, 0x9ABC, 0, 0x3ABC, false},
        {"direct constant", 4, 1, 0, false, 0x0123, 0, 0x8123, false},
        {"direct byte sets bit 15", 3, 1, 0, false, 0x0456, 0, 0x8456, false},
        {"direct 16-bit unchanged", 5, 1, 0, false, 0, 0x1234, 0x1234, false},
        {"8-bit low byte", 4, 2, 0, false, 0x12AB, 0, 0xAB, true},
        {"copy byte", 3, 3, 0, false, 0x7777, 0, 0x7777, false},
        {"raw byte", 6, 4, 0, false, 0, 0x5A, 0x5A, true},
    };
    // Worked from the table: mode 0 keeps the low 13 bits of the register and puts the attribute
    // in bits 13-14, so 0xFFFF gives 0x1FFF | 2 << 13 = 0x5FFF and 0x9ABC gives 0x1ABC | 1 << 13 =
    // 0x3ABC. Mode 1 sets bit 15 on a register value but leaves a 16-bit source value as it is,
    // mode 3 copies the register, and modes 2 and 4 write single bytes.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The fixture's SetUp runs once per test, so it is called again to give each case fresh
        // memory, registers and callback vectors.
        SetUp();
        // The source is stored as a 16-bit value at 0x10, so for byte formats the first source
        // byte is its low byte.
        Put16(0x10, c.source);
        Blit b;
        b.format = c.format;
        b.transferMode = c.mode;
        b.mode.attribute = c.attribute;
        b.source = 0x10;
        b.destination = 0x100;
        Run(Concat({{EncodePaletteRegister(0, c.palette0)}, BlitWords(b)}));
        EXPECT_TRUE(g_errors.empty());
        if (c.eightBit) {
            EXPECT_EQ(mem[0x100], c.want);
            // In the 8-bit modes each pixel is one byte, so the byte after the single pixel stays
            // 0 and the transfer reports kind 0.
            EXPECT_EQ(mem[0x101], 0);
            ASSERT_EQ(g_transfers.size(), 1u);
            EXPECT_EQ(g_transfers[0].kind, 0);
        } else {
            EXPECT_EQ(At16(0x100), c.want);
        }
    }
}

TEST_F(GaMachine, FormatAndWidthChecks) {
    // With double width, formats 3, 5 and 6 require WidthOut to be twice WidthIn (3 to 6 passes, 3
    // to 5 fails), while formats 0 and 4 accept 3 to 5. Without double width, format 3 in mode 0
    // refuses unequal widths. A refused transfer reports exactly one error and no transfer.
    struct Case {
        uint32_t format, mode;
        bool doubleWidth;
        uint32_t widthIn, widthOut;
        const char* error;  // null: accepted
    } cases[] = {
        {3, 1, true, 3, 6, nullptr},
        {3, 1, true, 3, 5, "GA Error: WidthOut != WidthIn!"},
        {5, 1, true, 3, 5, "GA Error: WidthOut != WidthIn!"},
        {6, 4, true, 3, 5, "GA Error: WidthOut != WidthIn!"},
        {0, 1, true, 3, 5, nullptr},
        {4, 1, true, 3, 5, nullptr},
        {3, 0, false, 4, 5, "GA Error: WidthOut != WidthIn!"},
        {3, 3, false, 5, 5, nullptr},
    };
    for (const Case& c : cases) {
        // The trace names each case by format/mode and widths, because this table has no names.
        SCOPED_TRACE(testing::Message() << c.format << "/" << c.mode << " " << c.widthIn << "->" << c.widthOut);
        SetUp();
        Blit b;
        b.format = c.format;
        b.transferMode = c.mode;
        b.mode.doubleWidth = c.doubleWidth;
        b.source = 0x10;
        b.destination = 0x1000;
        b.widthIn = c.widthIn;
        b.widthOut = c.widthOut;
        Run(BlitWords(b));
        if (c.error) {
            ASSERT_EQ(g_errors.size(), 1u);
            EXPECT_EQ(g_errors[0], c.error);
            EXPECT_TRUE(g_transfers.empty());
        } else {
            EXPECT_TRUE(g_errors.empty());
            EXPECT_EQ(g_transfers.size(), 1u);
        }
    }
}

TEST_F(GaMachine, UnsupportedClippingModes) {
    for (uint32_t clip : {1u, 2u}) {
        SetUp();
        Blit b;
        b.mode.clipping = clip;
        b.destination = 0x100;
        Run(BlitWords(b));
        // Clipping modes 1 and 2 are refused before any pixel is written. Mode 3, used further
        // down, is the mode that clips.
        ASSERT_EQ(g_errors.size(), 1u);
        EXPECT_EQ(g_errors[0], "GA Error: Unsupported clipping mode!");
        EXPECT_EQ(At16(0x100), 0);
    }
}

TEST_F(GaMachine, DoubleWidthAndHeight) {
    // 2 x 2 source of 16-bit values, scaled to 4 x 4.
    Put16(0x10, 0x8001);
    Put16(0x12, 0x8002);
    Put16(0x14, 0x8003);
    Put16(0x16, 0x8004);
    Blit b;
    b.format = 5;
    b.mode.doubleWidth = true;
    b.mode.doubleHeight = true;
    b.source = 0x10;
    b.destination = 0x100;
    // WidthIn and WidthOut count pixels and height counts output lines. Each source value is
    // written twice across and each source line twice down, and the second source line is read
    // straight after the first two values, at 0x14.
    b.widthIn = 2;
    b.widthOut = 4;
    b.height = 4;
    Run(BlitWords(b));
    // The streamed message reads g_errors[0] only when the assertion fails, which is when the
    // vector is not empty.
    ASSERT_TRUE(g_errors.empty()) << g_errors[0];
    EXPECT_EQ(Row16(0x100, 16), (std::vector<uint16_t>{0x8001, 0x8001, 0x8002, 0x8002, 0x8001, 0x8001, 0x8002, 0x8002,
                                                       0x8003, 0x8003, 0x8004, 0x8004, 0x8003, 0x8003, 0x8004, 0x8004}));
}

TEST_F(GaMachine, QuadrupleHeightWithLastLineColour) {
    // Source lines 0 and 1 fill four lines each; with the last-line colour, lines 4-7 get register 0.
    mem[0x10] = 1;
    mem[0x11] = 2;
    Blit b;
    b.format = 3;
    b.transferMode = 3;
    b.mode.quadHeight = true;
    b.mode.doubleHeight = true;  // ignored under quadruple height
    b.source = 0x10;
    b.destination = 0x100;
    // The eight values read back are the eight output lines: quadruple height repeats source byte
    // 1 (register 1) four times, then byte 2 (register 2) four times.
    b.height = 8;
    std::vector<uint32_t> pal = {EncodePaletteRegister(0, 0xAAAA), EncodePaletteRegister(1, 0x1111),
                                 EncodePaletteRegister(2, 0x2222)};
    Run(Concat({pal, BlitWords(b)}));
    EXPECT_EQ(Row16(0x100, 8), (std::vector<uint16_t>{0x1111, 0x1111, 0x1111, 0x1111, 0x2222, 0x2222, 0x2222, 0x2222}));
    // Binding again clears the palette registers, so both the memory and the palette words are set
    // up again before the second run.
    SetUp();
    mem[0x10] = 1;
    mem[0x11] = 2;
    // With the last-line colour, the lines that come from the final source line take register 0
    // (0xAAAA) instead of their own value.
    b.mode.lastLineColour = true;
    Run(Concat({pal, BlitWords(b)}));
    EXPECT_EQ(Row16(0x100, 8), (std::vector<uint16_t>{0x1111, 0x1111, 0x1111, 0x1111, 0xAAAA, 0xAAAA, 0xAAAA, 0xAAAA}));
}

TEST_F(GaMachine, TransparencySkipsValuesWithBit14) {
    const uint16_t src[4] = {0x8123, 0xC456, 0xE789, 0xA000};  // attributes 0, 2, 3, 1
    for (int i = 0; i < 4; ++i) Put16(0x10 + 2 * i, src[i]);
    for (int i = 0; i < 4; ++i) Put16(0x100 + 2 * i, 0x7777);
    Blit b;
    b.format = 5;
    b.mode.transparency = true;
    b.source = 0x10;
    b.destination = 0x100;
    b.widthIn = b.widthOut = 4;
    Run(BlitWords(b));
    // 0xC456 and 0xE789 have bit 14 set, so those two pixels keep 0x7777. 0x8123 and 0xA000 have
    // it clear and are copied unchanged.
    EXPECT_EQ(Row16(0x100, 4), (std::vector<uint16_t>{0x8123, 0x7777, 0x7777, 0xA000}));
}

TEST_F(GaMachine, ClippedTransferWritesOnlyInsideAndReportsTheClipArea) {
    // Fill a 6 x 4 rectangle of a 10-pixel-wide bitmap at 0x100; clip to 2 x 2 at (3, 1).
    const int32_t base = 0x100, pitch = 10;
    // The clip origin is a byte offset with two-byte pixels: 0x100 + 2 * 13 = 0x11A.
    const int32_t clip = base + 2 * (1 * pitch + 3);
    Blit b;
    b.mode.clipping = 3;
    b.destination = base;
    b.widthOut = 6;
    b.height = 4;
    // After each 6-pixel line the destination skips 4 pixels, so each line starts pitch pixels
    // after the previous one. The clip step pitch - 2 does the same for 2-pixel clip lines.
    b.destStep = pitch - 6;
    Run(Concat({{EncodePaletteRegister(0, 0x0FFF), EncodeClipAddress(clip, pitch - 2),
                 EncodeClipSize(2, 2, pitch - 2)},
                BlitWords(b)}));
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < pitch; ++x) {
            const bool inside = x >= 3 && x < 5 && y >= 1 && y < 3;
            // Only the 2 x 2 cells inside the clip rectangle receive 0x0FFF with bit 15 set. Every
            // other cell of the 10 x 4 area stays 0, including the rest of the 6 x 4 fill.
            EXPECT_EQ(At16(size_t(base + 2 * (y * pitch + x))), inside ? 0x8FFF : 0) << x << "," << y;
        }
    ASSERT_EQ(g_transfers.size(), 1u);
    // The report describes the clipped area, not the requested rectangle.
    EXPECT_EQ(g_transfers[0].address, mem.data() + clip);
    EXPECT_EQ(g_transfers[0].width, 2);
    EXPECT_EQ(g_transfers[0].step, pitch - 2);
    EXPECT_EQ(g_transfers[0].height, 2);
}

TEST_F(GaMachine, DestinationOutsideTheMemoryEndsTheTransfer) {
    Blit b;
    b.destination = int32_t(kSize) - 4;  // two pixels fit, the third does not
    b.widthOut = 4;
    Run(Concat({{EncodePaletteRegister(0, 0x0ABC)}, BlitWords(b)}));
    // The pixels at kSize-4 and kSize-2 are written before the third, at kSize, fails the range
    // check. The transfer stops there and, being incomplete, is not reported.
    EXPECT_EQ(At16(kSize - 4), 0x8ABC);
    EXPECT_EQ(At16(kSize - 2), 0x8ABC);
    ASSERT_EQ(g_errors.size(), 1u);
    EXPECT_EQ(g_errors[0], "GA Error: Destination address out of address range!");
    EXPECT_TRUE(g_transfers.empty());

    // A negative destination writes nothing at all.
    SetUp();
    // -2 lies below the memory, so the first pixel already fails the destination check.
    b.destination = -2;
    Run(BlitWords(b));
    ASSERT_EQ(g_errors.size(), 1u);
    EXPECT_EQ(g_errors[0], "GA Error: Destination address out of address range!");
}

TEST_F(GaMachine, SourceRangeIsCheckedAsOffsets) {
    struct Case {
        const char* what;
        uint32_t format;
        int32_t source;
        uint32_t width, height, step;
        bool ok;
    } cases[] = {
        {"16-bit ending at the end", 5, int32_t(kSize) - 8, 4, 1, 0, true},
        {"16-bit one past the end", 5, int32_t(kSize) - 6, 4, 1, 0, false},
        {"bytes ending at the end with steps", 6, int32_t(kSize) - 10, 2, 3, 2, true},
        {"1-bit ending at the end", 0, int32_t(kSize) - 2, 8, 2, 0, true},
        {"1-bit one bit past the end", 0, int32_t(kSize) - 2, 9, 2, 0, false},
        {"negative source", 5, -2, 1, 1, 0, false},
        {"source at the last byte", 6, int32_t(kSize) - 1, 1, 1, 0, true},
        {"source far past the end", 6, 0x7FFFFF, 1, 1, 0, false},
    };
    // The checked extent is the bytes the transfer reads. For bytes with steps, 3 lines of 2 plus
    // the 2 steps of 2 between them make 10 bytes; the step after the last line is not counted.
    // Eight 1-bit pixels on 2 lines take 16 bits, exactly 2 bytes, while 9 per line take 18 bits
    // and need a third byte. 0x7FFFFF is the largest positive 24-bit offset a word can carry.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        Blit b;
        b.format = c.format;
        // Each format is paired with a mode the format checks accept: raw bytes with mode 4, 1-bit
        // with mode 3, and the rest with mode 1.
        b.transferMode = c.format == 6 ? 4 : c.format == 0 ? 3 : 1;
        b.source = c.source;
        b.destination = 0x100;
        // Equal widths without double width pass the width check, so only the source range can
        // cause an error.
        b.widthIn = b.widthOut = c.width;
        b.height = c.height;
        b.sourceStep = c.step;
        Run(BlitWords(b));
        if (c.ok) {
            EXPECT_TRUE(g_errors.empty());
            EXPECT_EQ(g_transfers.size(), 1u);
        } else {
            ASSERT_EQ(g_errors.size(), 1u);
            EXPECT_EQ(g_errors[0], "GA Error: Source address out of address range!");
        }
    }
}

TEST_F(GaMachine, OddSizesUnderScalingStayInsideTheSource) {
    // Height 3 under double height reads two source lines; the second is the last in memory.
    Put16(kSize - 4, 0x8001);
    Put16(kSize - 2, 0x8002);
    Blit b;
    b.format = 5;
    b.mode.doubleHeight = true;
    b.source = int32_t(kSize) - 4;
    b.destination = 0x100;
    b.height = 3;
    Run(BlitWords(b));
    EXPECT_TRUE(g_errors.empty());
    EXPECT_EQ(Row16(0x100, 3), (std::vector<uint16_t>{0x8001, 0x8001, 0x8002}));
    // One line further would read past the end: refused.
    SetUp();
    // Two bytes later, the second source line would start at kSize. The check counts the source
    // lines actually read, so it refuses this.
    b.source = int32_t(kSize) - 2;
    Run(BlitWords(b));
    ASSERT_EQ(g_errors.size(), 1u);
    EXPECT_EQ(g_errors[0], "GA Error: Source address out of address range!");
}

TEST_F(GaMachine, BindingClearsCountPaletteAndRegisters) {
    Run({EncodePaletteRegister(3, 0x1234), EncodeSize(5, 5), EncodeNop()});
    EXPECT_EQ(ga.InstructionCount(), 3);
    ga.Bind(mem.data(), kSize);
    EXPECT_EQ(ga.InstructionCount(), 0);
    EXPECT_EQ(ga.PaletteRegister(3), 0);
    EXPECT_EQ(ga.WidthOut(), 0u);
    // After Unbind there is no memory, so any instruction pointer fails the range check.
    ga.Unbind();
    ga.ProcessSequence(mem.data() + kProgram, 1);
    ASSERT_EQ(g_errors.size(), 1u);
    EXPECT_EQ(g_errors[0], "GA Error: Instruction pointer out of address range!");
}

TEST_F(GaMachine, SequenceInChunksOf510WordsMatchesOneSequence) {
    // 1,021 words (a fill per pixel) handed over as 510, 510 and 1 give the same memory.
    std::vector<uint32_t> words = {EncodeMode(TransferMode{0, false, false, 18, false, 0, false, false}),
                                   EncodePaletteRegister(0, 0x0F0F)};
    while (words.size() < 1021) words.push_back(EncodeDestination(int32_t(0x2000 + 2 * words.size()), false));
    // Every destination word starts a 1 x 1 fill once the size is set.
    words[2] = EncodeSize(1, 1);
    // The start bit makes each destination word begin a transfer with the registers already
    // loaded, so words 3 to 1020 give 1,018 one-pixel fills at 0x2000 + 2 * i.
    for (size_t i = 3; i < words.size(); ++i) words[i] |= kStartBit;
    // The program sits at 0xC000, outside the 0x3000 bytes that are compared and away from the
    // pixels written at 0x2000-0x27F9.
    for (size_t i = 0; i < words.size(); ++i) WriteWord(mem.data() + kProgram - 0x2000 + 4 * i, words[i]);
    const uint8_t* prog = mem.data() + kProgram - 0x2000;
    // The split points fall among the destination words, so mode, palette and size must stay
    // loaded across the three calls. The instruction count adds up over them to 1,021.
    ga.ProcessSequence(prog, 510);
    ga.ProcessSequence(prog + 4 * 510, 510);
    ga.ProcessSequence(prog + 4 * 1020, 1);
    const std::vector<uint8_t> chunked(mem.begin(), mem.begin() + 0x3000);
    const int32_t chunkedCount = ga.InstructionCount();
    const size_t chunkedTransfers = g_transfers.size();

    // Clearing the pixels and binding again resets the count and the palette. The program bytes at
    // 0xC000 are untouched and run again, this time as one sequence.
    std::fill(mem.begin(), mem.begin() + 0x3000, 0);
    g_transfers.clear();
    ga.Bind(mem.data(), kSize);
    ga.ProcessSequence(prog, 1021);
    EXPECT_EQ(chunkedCount, 1021);
    EXPECT_EQ(ga.InstructionCount(), 1021);
    EXPECT_EQ(chunkedTransfers, 1018u);
    EXPECT_EQ(g_transfers.size(), 1018u);
    EXPECT_EQ(std::vector<uint8_t>(mem.begin(), mem.begin() + 0x3000), chunked);
    // Offset 0x2006 is the first fill, from word 3, and it holds palette value 0x0F0F with bit 15
    // set.
    EXPECT_EQ(At16(0x2000 + 2 * 3), 0x8F0F);
}
