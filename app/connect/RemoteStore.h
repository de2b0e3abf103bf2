#pragma once
// The remote display's store: fixed text and image slots into which the texts and pictures
// that the device's records refer to are copied out of the project's flash image, and the
// table of memory blocks the device sent. The resolution turns a decoded record's references
// into pointers to these copies; the display library keeps the pointers, so the store lives
// as long as the program's remote display.
//
// Everything the device sends is untrusted: an image slot takes only a picture that fits it,
// text slots are always terminated, a block larger than a record can carry is refused, and
// diagram and curve blocks are decoded into copies of their own (a block shorter than its
// record is refused); the blocks themselves stay as received.
#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "app/connect/RemoteRecords.h"

namespace anvira {
class TProjectData;
}

namespace anvira::connect {

// The flash image the references point into (the project's device data).
class IFlashImage {
public:
    virtual ~IFlashImage() = default;
    // The 16-bit value at address; 0 outside the image.
    virtual uint16_t GetFlashWord(uint32_t address) const = 0;
    // Copies count bytes from address (stopping after the first zero byte when stopAtZero);
    // the number copied, or 0 with dest cleared when the range is outside the image.
    virtual int32_t GetFlashBuffer(uint32_t address, int32_t count, uint8_t* dest, bool stopAtZero) const = 0;
};

// A flash image over bytes that start at 0x200000, with the bounds of the project's flash.
class TFlashBytes final : public IFlashImage {
public:
    static constexpr uint32_t kFirst = 0x200000;
    explicit TFlashBytes(std::vector<uint8_t> bytes = {}) : bytes_(std::move(bytes)) {}
    uint16_t GetFlashWord(uint32_t address) const override;
    int32_t GetFlashBuffer(uint32_t address, int32_t count, uint8_t* dest, bool stopAtZero) const override;
    std::vector<uint8_t>& Bytes() { return bytes_; }

private:
    uint8_t At(uint32_t address) const;
    std::vector<uint8_t> bytes_;
};

// The flash image of the open project's device data, the project taken afresh on every read.
class TProjectFlash final : public IFlashImage {
public:
    explicit TProjectFlash(std::function<const TProjectData&()> project) : project_(std::move(project)) {}
    uint16_t GetFlashWord(uint32_t address) const override;
    int32_t GetFlashBuffer(uint32_t address, int32_t count, uint8_t* dest, bool stopAtZero) const override;

private:
    std::function<const TProjectData&()> project_;
};

namespace store {
inline constexpr std::size_t kShortText = 40;   // key labels, function texts, key texts
inline constexpr std::size_t kLongText = 100;   // labels, heading, diagram texts, curve names
inline constexpr std::size_t kImagePixels = 320 * 240;
inline constexpr uint32_t kImageSide = 320;
inline constexpr std::size_t kImageSlotBytes = wire::kImageHeader + 2 * kImagePixels;  // 153612
inline constexpr std::size_t kElements = CENDRA_PAGE_ELEMENTS;
inline constexpr std::size_t kStatus = CENDRA_STATUS_ELEMENTS;
inline constexpr std::size_t kKeys = CENDRA_SOFT_KEYS;
} // namespace store

// A text slot: n characters and the zero that always ends them.
template <std::size_t N>
using TTextSlot = std::array<char, N + 1>;
using TShortSlot = TTextSlot<store::kShortText>;
using TLongSlot = TTextSlot<store::kLongText>;

// An image slot: the picture record and its pixels (the record's Pixels points into them).
struct TImageSlot {
    SDyraImage Image{};
    std::vector<uint16_t> Pixels;
};

// A data-logger chart resolved for one element position: the diagram, its curves and their
// values, decoded from the blocks.
struct TChartSlot {
    SDyraDiagram Diagram{};
    SDyraDataloggerCurve Curves[2]{};
    SDyraDataloggerValues Values[2]{};
    std::vector<SDyraDataloggerRecord> Records[2];
};

class TRemoteStore {
public:
    explicit TRemoteStore(const IFlashImage& flash);
    TRemoteStore(const TRemoteStore&) = delete;
    TRemoteStore& operator=(const TRemoteStore&) = delete;

    // Lines about blocks go here while it is set (the log window).
    std::function<void(const std::string&)> Log;

    // ---- reading references ----
    // With range test: an address inside the image overwrites the slot, any other keeps it.
    template <std::size_t M>
    const char* ReadTextRanged(uint32_t address, std::array<char, M>& slot) {
        return ReadText(address, slot.data(), M - 1, true);
    }
    // Without range test: an address outside the image empties the slot.
    template <std::size_t M>
    const char* ReadTextUnranged(uint32_t address, std::array<char, M>& slot) {
        return ReadText(address, slot.data(), M - 1, false);
    }
    // Null for reference 0 and for a picture larger than the slot; else the slot's picture.
    const SDyraImage* ReadImage(uint32_t address, TImageSlot& slot);
    // Copies a record's text field (up to its first zero, at most n characters, the rest zero).
    template <std::size_t M>
    static const char* CopyText(TWireBytes field, std::array<char, M>& slot) {
        CopyFieldText(field, slot.data(), M - 1);
        return slot.data();
    }

    // ---- resolution ----
    // Resolves the element at position i (0..15) in place.
    void ResolveElement(SDyraAnzeigeelement& element, const TElementRefs& refs, std::size_t i);
    // Resolves a page: its background, heading and every element whose Used is 1.
    void ResolvePage(SDyraPage& page, const TPageRefs& refs);
    // The status bar: every element whose Used is 1 gets its picture and text slot.
    void ResolveStatusBar(SDyraStatusBar& bar, const TStatusBarRefs& refs);

    // ---- memory blocks ----
    // Size 0 empties the table; a size above the record's data is refused (false).
    bool SetMemoryBlock(uint32_t id, TWireBytes data, uint16_t size);
    const std::vector<uint8_t>* FindBlock(uint32_t id) const;
    std::size_t BlockCount() const { return blocks_.size(); }

    // ---- the slots ----
    TShortSlot KeyLabels[wire::kKeyLabels]{};
    TShortSlot StatusFuncTexts[store::kStatus]{};
    TLongSlot Labels[store::kElements]{};
    TLongSlot Heading{};
    TShortSlot FuncTexts[store::kElements]{};
    TShortSlot KeyFirst[store::kKeys][store::kElements]{};
    TShortSlot KeySecond[store::kKeys][store::kElements]{};
    TLongSlot DiagramTexts[4][store::kElements]{};
    TLongSlot CurveNames[2][store::kElements]{};
    TImageSlot PageBackground;
    TImageSlot Symbols[store::kElements];
    TImageSlot ElementBackgrounds[store::kElements];
    TImageSlot StatusImages[store::kStatus];
    TChartSlot Charts[store::kElements];

private:
    struct TBlock {
        std::vector<uint8_t> bytes;
        uint64_t serial;  // names the block's stream in the log
    };
    const char* ReadText(uint32_t address, char* slot, std::size_t size, bool ranged);
    static void CopyFieldText(TWireBytes field, char* slot, std::size_t size);
    const SDyraDiagram* ResolveChart(const TElementRefs& refs, std::size_t i);
    const SDyraDataloggerCurve* ResolveCurve(uint32_t id, std::size_t i, int c, uint32_t& name);
    void LogBlock(uint32_t id, const TBlock& block) const;

    const IFlashImage& flash_;
    std::vector<uint8_t> scratch_;  // one picture as read from the flash
    std::map<uint32_t, TBlock> blocks_;
    uint64_t serial_ = 0;
};

} // namespace anvira::connect
