#pragma once
// GraphicsAccelerator: model of the device's graphics accelerator. Executes instruction
// sequences that lie in the graphics memory, keeps its registers and palette registers and
// performs the transfers (convert, scale, clip) into the same memory.
#include <cstddef>
#include <cstdint>

#include "CendraSim.h"

class GraphicsAccelerator {
public:
    typedef void (*ForwardCallback)(uint32_t word);

    GraphicsAccelerator();
    GraphicsAccelerator(uint8_t* memory, size_t size);
    virtual ~GraphicsAccelerator();

    // Sets the memory area and clears the count, the palette and the transfer registers.
    void Bind(uint8_t* memory, size_t size);
    void Unbind();
    void SetTransferCallback(SimTransferCallback callback) { transferCallback_ = callback; }
    void SetForwardCallback(ForwardCallback callback) { forwardCallback_ = callback; }
    void SetErrorCallback(SimErrorCallback callback) { errorCallback_ = callback; }

    void ProcessSequence(const void* words, uint16_t count);
    void StartTransfer();

    int32_t InstructionCount() const { return instructionCount_; }
    uint16_t PaletteRegister(uint32_t n) const { return palette_[n & 0xFF]; }
    uint32_t ClipStep() const { return clipStep_; }
    uint32_t ClipWidth() const { return clipWidth_; }
    uint32_t ClipHeight() const { return clipHeight_; }
    int64_t ClipAddress() const { return clipAddress_; }
    int64_t SourceAddress() const { return sourceAddress_; }
    int64_t DestinationAddress() const { return destAddress_; }
    uint32_t WidthIn() const { return widthIn_; }
    uint32_t WidthOut() const { return widthOut_; }
    uint32_t Height() const { return height_; }
    uint32_t SourceStep() const { return sourceStep_; }
    uint32_t DestinationStep() const { return destStep_; }
    uint32_t InputFormat() const { return inputFormat_; }
    uint32_t TransferMode() const { return transferMode_; }

private:
    void TransferIndexed();
    void TransferDirect();
    void Transfer8();
    void TransferCopy();
    void Transfer8Raw();
    void RunTransfer(uint32_t mode);
    bool CheckFormat(uint32_t mode);
    void Report(const char* text) const;
    void ClearRegisters();

    uint8_t* memory_ = nullptr;
    size_t size_ = 0;
    int32_t instructionCount_ = 0;
    SimTransferCallback transferCallback_ = nullptr;
    ForwardCallback forwardCallback_ = nullptr;
    SimErrorCallback errorCallback_ = nullptr;
    uint16_t palette_[256] = {};
    // Addresses are kept as signed byte offsets from the memory start.
    int64_t sourceAddress_ = 0;
    int64_t destAddress_ = 0;
    uint32_t sourceStep_ = 0;
    uint32_t widthIn_ = 0;
    uint32_t widthOut_ = 0;
    uint32_t height_ = 0;
    uint32_t destStep_ = 0;
    int64_t clipAddress_ = 0;
    uint32_t clipWidth_ = 0;
    uint32_t clipHeight_ = 0;
    uint32_t clipStep_ = 0;
    uint8_t clipping_ = 0;
    bool transparency_ = false;
    bool quadHeight_ = false;
    bool doubleHeight_ = false;
    bool doubleWidth_ = false;
    bool lastLineColour_ = false;
    uint8_t attribute_ = 0;
    uint8_t inputFormat_ = 0;
    uint8_t transferMode_ = 0;
};
