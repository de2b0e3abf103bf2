// Graphics accelerator: sequence execution, registers and the five transfer kernels.
// Every address is handled as an integer offset into the memory area, so no instruction word can
// make a transfer read or write outside it.
#include "gdi/GaAccelerator.h"

#include <cstring>

#include "gdi/GaWords.h"

namespace {

// The offset is added as an unsigned integer, not through pointer arithmetic, so the result is
// only a plain address handed to the transfer callback.
uint8_t* AddressOf(uint8_t* memory, int64_t offset) {
    return reinterpret_cast<uint8_t*>(reinterpret_cast<uintptr_t>(memory) + uintptr_t(offset));
}


// Registers of one transfer, copied out of the accelerator for the kernel.
struct TransferJob {
    uint8_t* mem = nullptr;
    int64_t size = 0;
    const uint16_t* palette = nullptr;
    int64_t s = 0, d = 0;  // source and destination cursors (offsets)
    // Bit position in the current source byte of the next packed pixel, counted down from the top
    // bit.
    int bitsLeft = 0;
    uint32_t widthOut = 0, height = 0, factor = 1, sourceStep = 0, destStep = 0;
    bool doubleWidth = false, lastLineColour = false, transparency = false, clip = false;
    uint16_t attributeBits = 0;
    // Clip rectangle in destination byte offsets: a pixel is stored only when it lies in
    // [clipAddress, clipEnd) and its distance from clipAddress, modulo clipPitch, is below
    // clipRow.
    int64_t clipAddress = 0, clipEnd = 0, clipPitch = 1, clipRow = 0;
};

// One transfer of input format F in transfer mode M. Every pixel is fetched, tested against
// the clip area and the memory bounds and stored on its own. Returns false when a pixel to be
// written lies outside the memory; the transfer then ends there.
template <uint32_t F, uint32_t M>
bool RunKernel(TransferJob& j) {
    // P is the number of destination bytes per pixel: modes 2 and 4 store one byte, the others
    // two.
    constexpr int64_t P = (M == 2 || M == 4) ? 1 : 2;
    constexpr uint32_t bpp = F == 0 ? 1 : F == 1 ? 2 : F == 2 ? 4 : 0;
    uint8_t* const mem = j.mem;
    const int64_t size = j.size;
    const uint16_t* const palette = j.palette;
    int64_t s = j.s, d = j.d;
    int bitsLeft = j.bitsLeft;
    int64_t savedS = s;
    int savedBits = bitsLeft;
    bool lastLine = false;
    // Reads are bounded as well, whatever the source check allowed.
    auto byteAt = [mem, size](int64_t o) -> uint32_t { return (o >= 0 && o < size) ? mem[o] : 0; };

    auto fetch = [&]() -> uint16_t {
        if constexpr (bpp != 0) {
            // Packed pixels are read from the high bits down. For format 1 (2 bits), bitsLeft goes
            // 6, 4, 2, 0, and after the pixel at bit 0 the cursor moves to the next byte with
            // bitsLeft 6.
            const uint32_t index = (byteAt(s) >> bitsLeft) & ((1u << bpp) - 1);
            if (bitsLeft == 0) {
                ++s;
                bitsLeft = 8;
            }
            bitsLeft -= int(bpp);
            return palette[index];
        } else if constexpr (F == 3) {
            return palette[byteAt(s++)];
        } else if constexpr (F == 4) {
            // Format 4 reads no source at all and yields palette entry 0 for every pixel, which is
            // why the source range check skips it.
            return palette[0];
        } else if constexpr (F == 5) {
            // Format 5 pixels are 16-bit little-endian values taken without a palette.
            const uint16_t v = uint16_t(byteAt(s) | byteAt(s + 1) << 8);
            s += 2;
            return v;
        } else {
            return uint16_t(byteAt(s++));
        }
    };

    auto put = [&](uint16_t v) -> bool {
        if constexpr (M == 1) {
            // Only transfer mode 1 has transparency: a source pixel with bit 14 set leaves the
            // destination pixel untouched but still advances past it.
            if (j.transparency && (v & 0x4000)) {
                d += 2;
                return true;
            }
        }
        // A pixel outside the clip rectangle is skipped, not stored. For clipWidth 10, clipStep 6
        // and P 2: pitch 32, row 20, so a pixel 24 bytes past clipAddress (24 % 32 = 24) falls in
        // the step gap.
        if (j.clip && !(d >= j.clipAddress && d < j.clipEnd && (d - j.clipAddress) % j.clipPitch < j.clipRow)) {
            d += P;
            return true;
        }
        // Writes that would run past the memory end the whole transfer; pixels already stored stay
        // written.
        if (d < 0 || d + P > size) return false;
        uint16_t out;
        // Mode 0 keeps 13 bits of the palette value and puts the 2-bit attribute into bits 13-14.
        // Mode 1 sets bit 15 on palette colours but passes format 5 pixels unchanged. Mode 2 keeps
        // the low byte.
        if constexpr (M == 0) out = uint16_t((v & 0x1FFF) | j.attributeBits);
        else if constexpr (M == 1) out = F == 5 ? v : uint16_t(v | 0x8000);
        else if constexpr (M == 2) out = uint16_t(v & 0xFF);
        else out = v;
        // The pixel is stored little-endian; single-byte modes write only the low byte.
        mem[d] = uint8_t(out);
        if constexpr (P == 2) mem[d + 1] = uint8_t(out >> 8);
        d += P;
        return true;
    };

    for (uint32_t i = 0; i < j.height; ++i) {
        // With line repetition, the source cursor and bit position are saved on the first line of
        // each group and restored on the others, so each source line is emitted factor times.
        if (j.factor > 1) {
            if (i % j.factor == 0) {
                savedS = s;
                savedBits = bitsLeft;
            } else {
                s = savedS;
                bitsLeft = savedBits;
            }
        }
        if constexpr (M <= 3) {
            if (!lastLine) lastLine = i >= j.height - j.factor;
        }
        const bool lastColour = j.lastLineColour && lastLine;
        for (uint32_t k = 0; k < j.widthOut; ++k) {
            uint16_t v = fetch();
            if (lastColour) v = palette[0];
            if (!put(v)) return false;
            // Under double width, each fetched pixel fills two output columns and both count
            // toward widthOut, so an odd width ends with a single copy.
            if (j.doubleWidth) {
                if (++k >= j.widthOut) break;
                if (!put(v)) return false;
            }
        }
        // The source step is added only for byte-aligned sources, in pixels (twice that in bytes
        // for format 5). Packed formats run on from the bit cursor.
        if constexpr (F == 3 || F == 6) s += j.sourceStep;
        else if constexpr (F == 5) s += 2 * int64_t(j.sourceStep);
        // The destination step is counted in pixels and scaled to bytes.
        d += int64_t(j.destStep) * P;
    }
    return true;
}

}  // namespace

GraphicsAccelerator::GraphicsAccelerator() { Bind(nullptr, 0); }

GraphicsAccelerator::GraphicsAccelerator(uint8_t* memory, size_t size) { Bind(memory, size); }

GraphicsAccelerator::~GraphicsAccelerator() = default;

void GraphicsAccelerator::ClearRegisters() {
    std::memset(palette_, 0, sizeof palette_);
    sourceAddress_ = destAddress_ = clipAddress_ = 0;
    sourceStep_ = widthIn_ = widthOut_ = height_ = destStep_ = 0;
    clipWidth_ = clipHeight_ = clipStep_ = 0;
    clipping_ = 0;
    transparency_ = quadHeight_ = doubleHeight_ = doubleWidth_ = lastLineColour_ = false;
    attribute_ = inputFormat_ = transferMode_ = 0;
}

void GraphicsAccelerator::Bind(uint8_t* memory, size_t size) {
    memory_ = memory;
    // A null memory area gets size 0, so every later range check fails instead of touching it.
    size_ = memory ? size : 0;
    instructionCount_ = 0;
    ClearRegisters();
}

// Registers and the instruction count are kept; only the memory area is dropped.
void GraphicsAccelerator::Unbind() {
    memory_ = nullptr;
    size_ = 0;
}

void GraphicsAccelerator::Report(const char* text) const {
    if (errorCallback_) errorCallback_(text);
}

void GraphicsAccelerator::ProcessSequence(const void* words, uint16_t count) {
    using namespace ga;
    // The word pointer is turned into an offset from the memory start; a pointer before the start
    // is refused.
    const int64_t first = int64_t(reinterpret_cast<uintptr_t>(words) - reinterpret_cast<uintptr_t>(memory_));
    if (!memory_ || first < 0) {
        Report(kErrInstructionPointer);
        return;
    }
    for (uint32_t i = 0; i < count; ++i) {
        // Re-checked per word: a callback may have unbound the memory.
        const int64_t at = first + 4 * int64_t(i);
        // Each word must lie entirely inside the memory, so a sequence that runs off the end stops
        // at the first word that does not fit.
        if (!memory_ || at + 4 > int64_t(size_)) {
            Report(kErrInstructionPointer);
            return;
        }
        const uint32_t w = ReadWord(memory_ + at);
        const uint32_t op = OpcodeOf(w);
        switch (op) {
        case OP_CLIP_ADDRESS:
            clipAddress_ = OffsetOf(w);
            // The clip step is assembled from two words: bits 0-3 come from this word's flag bits,
            // while bits 4-8 and 9-10 come from OP_CLIP_SIZE. Each opcode keeps the other's bits,
            // so the two words may come in either order.
            clipStep_ = (clipStep_ & ~0xFu) | FlagsOf(w);
            break;
        case OP_CLIP_SIZE:
            clipWidth_ = Field(w, 16, 11);
            clipHeight_ = Field(w, 2, 10);
            clipStep_ = (clipStep_ & 0xFu) | Field(w, 27, 5) << 4 | Field(w, 0, 2) << 9;
            break;
        case OP_SOURCE: sourceAddress_ = OffsetOf(w); break;
        case OP_DESTINATION: destAddress_ = OffsetOf(w); break;
        case OP_WIDTH_IN: widthIn_ = Field(w, 16, 11); break;
        case OP_SIZE:
            widthOut_ = Field(w, 16, 11);
            height_ = Field(w, 0, 10);
            break;
        case OP_STEPS:
            sourceStep_ = Field(w, 16, 11);
            destStep_ = Field(w, 0, 11);
            break;
        case OP_MODE: {
            const ga::TransferMode m = DecodeMode(w);
            uint32_t format = 0, mode = 0;
            // An unknown selector aborts the whole sequence before any register changes, and this
            // word is not counted.
            if (!SelectorToFormat(m.selector, format, mode)) {
                Report(kErrIllegalTransferMode);
                return;
            }
            attribute_ = uint8_t(m.attribute);
            doubleHeight_ = m.doubleHeight;
            doubleWidth_ = m.doubleWidth;
            transparency_ = m.transparency;
            clipping_ = uint8_t(m.clipping);
            lastLineColour_ = m.lastLineColour;
            quadHeight_ = m.quadHeight;
            inputFormat_ = uint8_t(format);
            transferMode_ = uint8_t(mode);
            break;
        }
        case OP_PALETTE:
            // With bit 8 clear, the word sets the accelerator's own palette entry (index in the
            // low byte, value in the high 16 bits). With bit 8 set, it goes to the forward
            // callback like the other refresh unit words.
            if (!(w & kSruPaletteBit)) {
                palette_[w & 0xFF] = uint16_t(w >> 16);
                break;
            }
            [[fallthrough]];
        case OP_MAIN_ADDRESS:
        case OP_MAIN_SIZE:
        case OP_ADD_ADDRESS:
        case OP_ADD_SIZE:
        case OP_ADD_OFFSET:
        case OP_BACKGROUND:
            if (forwardCallback_) forwardCallback_(w);
            break;
        default: break;  // OP_NOP
        }
        // The start bit is tested after the register update, so a transfer started by this word
        // already uses the value it carries.
        if (op >= OP_SOURCE && op <= OP_MODE && StartOf(w)) StartTransfer();
        ++instructionCount_;
    }
}

void GraphicsAccelerator::StartTransfer() {
    // An empty transfer does nothing and reports nothing.
    if (widthOut_ == 0 || height_ == 0) return;
    // Only clipping off (0) and on (3) are accepted; 1 and 2 are reported and nothing is
    // transferred.
    if (clipping_ != 0 && clipping_ != 3) {
        Report(ga::kErrClippingMode);
        return;
    }
    switch (transferMode_) {
    case 0: TransferIndexed(); break;
    case 1: TransferDirect(); break;
    case 2: Transfer8(); break;
    case 3: TransferCopy(); break;
    default: Transfer8Raw(); break;
    }
}

void GraphicsAccelerator::TransferIndexed() { RunTransfer(0); }
void GraphicsAccelerator::TransferDirect() { RunTransfer(1); }
void GraphicsAccelerator::Transfer8() { RunTransfer(2); }
void GraphicsAccelerator::TransferCopy() { RunTransfer(3); }
void GraphicsAccelerator::Transfer8Raw() { RunTransfer(4); }

// Allowed input formats per mode: 0 and 2 take formats 0-4, 1 takes 0-5, 3 takes 0-3, and 4 takes
// only 6. For formats 3, 5 and 6, widthOut must equal widthIn, or twice widthIn under double
// width.
bool GraphicsAccelerator::CheckFormat(uint32_t mode) {
    const uint32_t f = inputFormat_;
    bool widthChecked = false;
    switch (mode) {
    case 0:
    case 2:
        if (f == 3) widthChecked = true;
        else if (f > 4) return Report(ga::kErrIncompatibleCombination), false;
        break;
    case 1:
        if (f == 3 || f == 5) widthChecked = true;
        else if (f > 4) return Report(ga::kErrIncompatibleCombination), false;
        break;
    case 3:
        if (f == 3) widthChecked = true;
        else if (f > 2) return Report(ga::kErrIncompatibleCombination), false;
        break;
    default:
        if (f != 6) return Report(ga::kErrIncompatibleCombination), false;
        widthChecked = true;
        break;
    }
    if (widthChecked && (doubleWidth_ ? widthIn_ * 2 != widthOut_ : widthIn_ != widthOut_)) {
        Report(ga::kErrWidth);
        return false;
    }
    return true;
}

void GraphicsAccelerator::RunTransfer(uint32_t mode) {
    if (!CheckFormat(mode)) return;
    const uint32_t format = inputFormat_;
    const int64_t P = (mode == 2 || mode == 4) ? 1 : 2;
    // Quad height takes priority when both repetition flags are set.
    const uint32_t factor = quadHeight_ ? 4 : doubleHeight_ ? 2 : 1;

    TransferJob j;
    j.mem = memory_;
    j.size = int64_t(size_);
    j.palette = palette_;
    j.widthOut = widthOut_;
    j.height = height_;
    j.factor = factor;
    j.sourceStep = sourceStep_;
    j.destStep = destStep_;
    j.doubleWidth = doubleWidth_;
    j.lastLineColour = lastLineColour_;
    j.transparency = transparency_;
    j.attributeBits = uint16_t(uint32_t(attribute_) << 13);
    j.clip = clipping_ == 3;
    if (j.clip) {
        j.clipAddress = clipAddress_;
        // clipPitch is one clip row plus its step, in bytes. For clipWidth 10, clipStep 6,
        // clipHeight 3 and P 2: pitch 32, and clipEnd is 84 bytes past clipAddress, since the last
        // row needs no trailing step.
        j.clipPitch = (int64_t(clipWidth_) + clipStep_) * P;
        j.clipRow = int64_t(clipWidth_) * P;
        j.clipEnd = clipAddress_ + ((int64_t(clipWidth_) + clipStep_) * clipHeight_ - clipStep_) * P;
    }

    const uint32_t bpp = format == 0 ? 1 : format == 1 ? 2 : format == 2 ? 4 : 0;
    if (format != 4) {
        // The check covers every byte the kernel touches: all source lines that are read (also
        // the extra one of an odd height under line repetition) and all pixels of a line (also
        // the extra one of an odd width under double width).
        const int64_t lines = (int64_t(height_) + factor - 1) / factor;
        const int64_t perLine = doubleWidth_ ? (int64_t(widthOut_) + 1) / 2 : int64_t(widthOut_);
        int64_t extent;
        // Worked example: height 5 with factor 2 reads 3 lines; widthOut 7 under double width
        // reads 4 pixels per line. At 2 bits per pixel that is 24 bits, or 3 bytes. Byte-aligned
        // formats leave out the step after the last line.
        if (bpp) extent = (lines * perLine * bpp + 7) / 8;
        else extent = ((perLine + sourceStep_) * lines - sourceStep_) * (format == 5 ? 2 : 1);
        if (sourceAddress_ < 0 || sourceAddress_ + extent > j.size) {
            Report(ga::kErrSourceRange);
            return;
        }
        // The bit cursor starts at the highest pixel slot of the first byte (8 minus bits per
        // pixel).
        j.bitsLeft = format == 0 ? 7 : format == 1 ? 6 : format == 2 ? 4 : 0;
    }
    j.s = sourceAddress_;
    j.d = destAddress_;

    bool done = false;
    // Format is below 8, so mode * 8 + format is unique. Every pair that CheckFormat accepts has a
    // case here.
    switch (mode * 8 + format) {
#define GA_KERNEL(m, f) \
    case m * 8 + f: done = RunKernel<f, m>(j); break;
    GA_KERNEL(0, 0) GA_KERNEL(0, 1) GA_KERNEL(0, 2) GA_KERNEL(0, 3) GA_KERNEL(0, 4)
    GA_KERNEL(1, 0) GA_KERNEL(1, 1) GA_KERNEL(1, 2) GA_KERNEL(1, 3) GA_KERNEL(1, 4) GA_KERNEL(1, 5)
    GA_KERNEL(2, 0) GA_KERNEL(2, 1) GA_KERNEL(2, 2) GA_KERNEL(2, 3) GA_KERNEL(2, 4)
    GA_KERNEL(3, 0) GA_KERNEL(3, 1) GA_KERNEL(3, 2) GA_KERNEL(3, 3)
    GA_KERNEL(4, 6)
#undef GA_KERNEL
    default: return;
    }
    if (!done) {
        Report(ga::kErrDestinationRange);
        return;
    }

    if (transferCallback_) {
        SimTransferInfo info;
        // The callback learns the pixel width (0 for byte pixels, 1 for 16-bit pixels). It gets
        // the clip rectangle when clipping is on, otherwise the destination rectangle, and is
        // called only after the whole transfer has succeeded.
        info.kind = P == 1 ? 0 : 1;
        if (j.clip) {
            info.address = AddressOf(memory_, clipAddress_);
            info.width = int32_t(clipWidth_);
            info.step = int32_t(clipStep_);
            info.height = int32_t(clipHeight_);
        } else {
            info.address = AddressOf(memory_, destAddress_);
            info.width = int32_t(widthOut_);
            info.step = int32_t(destStep_);
            info.height = int32_t(height_);
        }
        transferCallback_(&info);
    }
}
