// Graphics accelerator: sequence execution, registers and the five transfer kernels.
// Every address is handled as an integer offset into the memory area, so no instruction word can
// make a transfer read or write outside it.
#include "gdi/GaAccelerator.h"

#include <cstring>

#include "gdi/GaWords.h"

namespace {

uint8_t* AddressOf(uint8_t* memory, int64_t offset) {
    return reinterpret_cast<uint8_t*>(reinterpret_cast<uintptr_t>(memory) + uintptr_t(offset));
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
    size_ = memory ? size : 0;
    instructionCount_ = 0;
    ClearRegisters();
}

void GraphicsAccelerator::Unbind() {
    memory_ = nullptr;
    size_ = 0;
}

void GraphicsAccelerator::Report(const char* text) const {
    if (errorCallback_) errorCallback_(text);
}

void GraphicsAccelerator::ProcessSequence(const void* words, uint16_t count) {
    using namespace ga;
    const int64_t first = int64_t(reinterpret_cast<uintptr_t>(words) - reinterpret_cast<uintptr_t>(memory_));
    if (!memory_ || first < 0) {
        Report(kErrInstructionPointer);
        return;
    }
    for (uint32_t i = 0; i < count; ++i) {
        // Re-checked per word: a callback may have unbound the memory.
        const int64_t at = first + 4 * int64_t(i);
        if (!memory_ || at + 4 > int64_t(size_)) {
            Report(kErrInstructionPointer);
            return;
        }
        const uint32_t w = ReadWord(memory_ + at);
        const uint32_t op = OpcodeOf(w);
        switch (op) {
        case OP_CLIP_ADDRESS:
            clipAddress_ = OffsetOf(w);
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
        if (op >= OP_SOURCE && op <= OP_MODE && StartOf(w)) StartTransfer();
        ++instructionCount_;
    }
}

void GraphicsAccelerator::StartTransfer() {
    if (widthOut_ == 0 || height_ == 0) return;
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
    const int64_t size = int64_t(size_);
    uint8_t* const mem = memory_;
    const uint32_t factor = quadHeight_ ? 4 : doubleHeight_ ? 2 : 1;

    const bool clip = clipping_ == 3;
    int64_t clipEnd = 0, clipPitch = 1, clipRow = 0;
    if (clip) {
        clipPitch = (int64_t(clipWidth_) + clipStep_) * P;
        clipRow = int64_t(clipWidth_) * P;
        clipEnd = clipAddress_ + ((int64_t(clipWidth_) + clipStep_) * clipHeight_ - clipStep_) * P;
    }

    const uint32_t bpp = format == 0 ? 1 : format == 1 ? 2 : format == 2 ? 4 : 0;
    int bitsLeft = 0;
    if (format != 4) {
        // The check covers every byte the fetches below touch: all source lines that are read
        // (also the extra one of an odd height under line repetition) and all pixels of a line
        // (also the extra one of an odd width under double width).
        const int64_t lines = (int64_t(height_) + factor - 1) / factor;
        const int64_t perLine = doubleWidth_ ? (int64_t(widthOut_) + 1) / 2 : int64_t(widthOut_);
        int64_t extent;
        if (bpp) extent = (lines * perLine * bpp + 7) / 8;
        else extent = ((perLine + sourceStep_) * lines - sourceStep_) * (format == 5 ? 2 : 1);
        if (sourceAddress_ < 0 || sourceAddress_ + extent > size) {
            Report(ga::kErrSourceRange);
            return;
        }
        bitsLeft = format == 0 ? 7 : format == 1 ? 6 : format == 2 ? 4 : 0;
    }

    int64_t s = sourceAddress_;
    int64_t d = destAddress_;
    int64_t savedS = s;
    int savedBits = bitsLeft;
    bool lastLine = false;
    const uint32_t mask = (1u << bpp) - 1;
    auto byteAt = [mem, size](int64_t o) -> uint32_t { return (o >= 0 && o < size) ? mem[o] : 0; };

    auto fetch = [&]() -> uint16_t {
        switch (format) {
        case 0:
        case 1:
        case 2: {
            const uint32_t index = (byteAt(s) >> bitsLeft) & mask;
            if (bitsLeft == 0) {
                ++s;
                bitsLeft = 8;
            }
            bitsLeft -= int(bpp);
            return palette_[index];
        }
        case 3: return palette_[byteAt(s++)];
        case 4: return palette_[0];
        case 5: {
            const uint16_t v = uint16_t(byteAt(s) | byteAt(s + 1) << 8);
            s += 2;
            return v;
        }
        default: return uint16_t(byteAt(s++));
        }
    };

    // Returns false when the pixel lies outside the memory and the transfer must end.
    auto put = [&](uint16_t v) -> bool {
        if (mode == 1 && transparency_ && (v & 0x4000)) {
            d += 2;
            return true;
        }
        if (clip && !(d >= clipAddress_ && d < clipEnd && (d - clipAddress_) % clipPitch < clipRow)) {
            d += P;
            return true;
        }
        if (d < 0 || d + P > size) {
            Report(ga::kErrDestinationRange);
            return false;
        }
        uint16_t out;
        switch (mode) {
        case 0: out = uint16_t((v & 0x1FFF) | uint32_t(attribute_) << 13); break;
        case 1: out = format == 5 ? v : uint16_t(v | 0x8000); break;
        case 2: out = uint16_t(v & 0xFF); break;
        default: out = v; break;
        }
        mem[d] = uint8_t(out);
        if (P == 2) mem[d + 1] = uint8_t(out >> 8);
        d += P;
        return true;
    };

    for (uint32_t i = 0; i < height_; ++i) {
        if (factor > 1) {
            if (i % factor == 0) {
                savedS = s;
                savedBits = bitsLeft;
            } else {
                s = savedS;
                bitsLeft = savedBits;
            }
        }
        if (mode <= 3 && !lastLine) lastLine = i >= height_ - factor;
        for (uint32_t j = 0; j < widthOut_; ++j) {
            uint16_t v = fetch();
            if (lastLineColour_ && lastLine) v = palette_[0];
            if (!put(v)) return;
            if (doubleWidth_) {
                if (++j >= widthOut_) break;
                if (!put(v)) return;
            }
        }
        if (format == 3 || format == 6) s += sourceStep_;
        else if (format == 5) s += 2 * int64_t(sourceStep_);
        d += int64_t(destStep_) * P;
    }

    if (transferCallback_) {
        SimTransferInfo info;
        info.kind = P == 1 ? 0 : 1;
        if (clip) {
            info.address = AddressOf(mem, clipAddress_);
            info.width = int32_t(clipWidth_);
            info.step = int32_t(clipStep_);
            info.height = int32_t(clipHeight_);
        } else {
            info.address = AddressOf(mem, destAddress_);
            info.width = int32_t(widthOut_);
            info.step = int32_t(destStep_);
            info.height = int32_t(height_);
        }
        transferCallback_(&info);
    }
}
