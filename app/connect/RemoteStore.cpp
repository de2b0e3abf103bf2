/*
 * Reads the flash image, either over a byte buffer or through the open project, and turns the
 * references of decoded records into pointers into the store's own slots. Texts are read from
 * flash into fixed character slots and pictures into pixel vectors. Charts are decoded from memory
 * blocks that SetMemoryBlock stored earlier, so a block must arrive before the page that refers to
 * it is resolved. The pointers written into a page, element or status bar point into store
 * members. Resolving the same index again overwrites what an earlier record pointed to.
 */
#include "app/connect/RemoteStore.h"

#include <algorithm>
#include <cstring>

#include "app/project/ProjectData.h"

namespace anvira::connect {

namespace {

// The window of the project's flash image and the bounds its reads apply.
constexpr uint64_t kFlashFirst = 0x200000;
// GetFlashBuffer and ReadImage need address + count below this bound; word reads use
// kFlashWordEnd. A ranged text must start low enough that a long text still ends inside the
// window.
constexpr uint64_t kFlashBufferEnd = 0x7FFF00;  // address + count must stay below
constexpr uint64_t kFlashWordEnd = 0x7FFEFE;
constexpr uint64_t kRangedTextEnd = 0x7FFEFF - store::kLongText;

} // namespace

// ---- the flash image over bytes ----

uint8_t TFlashBytes::At(uint32_t address) const {
    // Computed in 64 bits, so an address below kFirst wraps to a huge index; it falls out of range
    // and, like anything beyond the bytes, reads 0xFF.
    const uint64_t i = uint64_t(address) - kFirst;
    return i < bytes_.size() ? bytes_[std::size_t(i)] : 0xFF;
}

// An address outside the window gives 0; inside, the word is read little-endian from two bytes.
uint16_t TFlashBytes::GetFlashWord(uint32_t address) const {
    if (address < kFlashFirst || address >= kFlashWordEnd)
        return 0;
    return uint16_t(At(address) | At(address + 1) << 8);
}

// A count of 0 or less writes nothing and returns 0. Outside the window, dest is zero-filled and 0
// is returned. Otherwise the result is the number of bytes written, including the zero when
// stopAtZero is set: "AB" then a zero, with a count of 10, gives 3.
int32_t TFlashBytes::GetFlashBuffer(uint32_t address, int32_t count, uint8_t* dest, bool stopAtZero) const {
    if (count <= 0)
        return 0;
    if (address < kFlashFirst || uint64_t(address) + uint64_t(count) >= kFlashBufferEnd) {
        std::memset(dest, 0, std::size_t(count));
        return 0;
    }
    int32_t n = 0;
    while (n < count) {
        const uint8_t b = At(address + uint32_t(n));
        dest[n++] = b;
        if (stopAtZero && b == 0)
            break;
    }
    return n;
}

// Each read goes to the project as it is at the time of the call.
uint16_t TProjectFlash::GetFlashWord(uint32_t address) const { return project_().GetFlashWord(address); }

int32_t TProjectFlash::GetFlashBuffer(uint32_t address, int32_t count, uint8_t* dest, bool stopAtZero) const {
    return project_().GetFlashBuffer(address, count, dest, stopAtZero);
}

// ---- the store ----

TRemoteStore::TRemoteStore(const IFlashImage& flash) : flash_(flash) {}

// The slot must hold size + 1 chars. An unranged address outside the window empties the slot,
// while a ranged one leaves its earlier content, cut at size. Address 0 is below the window.
const char* TRemoteStore::ReadText(uint32_t address, char* slot, std::size_t size, bool ranged) {
    const bool inside = ranged ? address >= kFlashFirst && address < kRangedTextEnd
                               : address >= kFlashFirst && uint64_t(address) + store::kLongText < kFlashBufferEnd;
    if (inside)
        flash_.GetFlashBuffer(address, int32_t(size), reinterpret_cast<uint8_t*>(slot), true);
    else if (!ranged)
        std::memset(slot, 0, size);
    slot[size] = 0;  // a text without its zero within the slot is cut there
    return slot;
}

// Copies up to the field's first zero, the slot size or the field's end, whichever comes first.
// The slot, including its extra char, is zeroed first.
void TRemoteStore::CopyFieldText(TWireBytes field, char* slot, std::size_t size) {
    std::memset(slot, 0, size + 1);
    for (std::size_t i = 0; i < size && i < field.size() && field[i] != 0; ++i)
        slot[i] = char(field[i]);
}

// Height and width are read from the words at +2 and +4. A 100 x 50 picture needs 5000 * 2 + 12 =
// 10012 bytes. Reserving the largest pixel count once lets later resizes stay within capacity, and
// at least one pixel keeps Pixels.data() non-null for a 0 x 0 picture.
const SDyraImage* TRemoteStore::ReadImage(uint32_t address, TImageSlot& slot) {
    if (address == 0)
        return nullptr;
    const uint32_t height = flash_.GetFlashWord(address + 2);
    const uint32_t width = flash_.GetFlashWord(address + 4);
    // The device is not authenticated: a picture that does not fit the slot is refused.
    if (height > store::kImageSide || width > store::kImageSide || height * width > store::kImagePixels) {
        if (Log)
            Log("Bild " + std::to_string(width) + " x " + std::to_string(height) + " zu gro\xDF" ": verworfen");
        return nullptr;
    }
    const std::size_t pixels = std::size_t(height) * width;
    const std::size_t size = pixels * 2 + wire::kImageHeader;
    if (slot.Pixels.capacity() < store::kImagePixels)
        slot.Pixels.reserve(store::kImagePixels);
    slot.Image = {};
    if (address >= kFlashFirst && uint64_t(address) + size < kFlashBufferEnd) {
        scratch_.resize(size);
        flash_.GetFlashBuffer(address, int32_t(size), scratch_.data(), false);
        const TWireBytes b(scratch_.data(), size);
        slot.Image.Id = WireU16(b, 0);
        slot.Image.Height = uint16_t(height);
        slot.Image.Width = uint16_t(width);
        slot.Image.FillFirst = WireU16(b, 6);
        slot.Pixels.resize(std::max<std::size_t>(pixels, 1));
        for (std::size_t p = 0; p < pixels; ++p)
            slot.Pixels[p] = WireU16(b, wire::kImageHeader + 2 * p);
    } else {
        // Outside the image: an empty picture record.
        slot.Pixels.assign(1, 0);
    }
    slot.Image.Pixels = slot.Pixels.data();
    return &slot.Image;
}

// Logs the block's identifier and the serial it got when it was stored.
void TRemoteStore::LogBlock(uint32_t id, const TBlock& block) const {
    if (!Log)
        return;
    Log("Identifier: " + std::to_string(id));
    Log("msData: " + std::to_string(block.serial));
}

// A curve block decoded into the element's chart slot; its values block, when present, into
// the slot's records (the count cut to the records the block holds).
const SDyraDataloggerCurve* TRemoteStore::ResolveCurve(uint32_t id, std::size_t i, int c, uint32_t& name) {
    // Name stays 0 whenever the curve is not resolved, so ResolveChart reads no name for it.
    TChartSlot& chart = Charts[i];
    name = 0;
    const std::vector<uint8_t>* block = FindBlock(id);
    if (!block)
        return nullptr;
    TCurveRefs refs;
    if (!DecodeCurve(*block, chart.Curves[c], refs))
        return nullptr;  // shorter than a curve record
    name = refs.Name;
    if (const std::vector<uint8_t>* values = FindBlock(refs.Values)) {
        const TWireBytes b(*values);
        const uint16_t count = ValuesRecordCount(b);
        // At least one record is allocated, so the pointer is non-null even for a count of 0. Word
        // 2 of the values block is handed on as stored.
        chart.Records[c].resize(std::max<std::size_t>(count, 1));
        for (std::size_t r = 0; r < count; ++r)
            chart.Records[c][r] =
                DecodeLoggerRecord(b.subspan(wire::kValuesHeader + wire::kLoggerRecord * r, wire::kLoggerRecord));
        chart.Values[c] = SDyraDataloggerValues{count, WireU16(b, 2), chart.Records[c].data()};
        chart.Curves[c].Values = &chart.Values[c];
    }
    return &chart.Curves[c];
}

// Curves are resolved before the texts, and a curve's name is read only when its curve resolved.
const SDyraDiagram* TRemoteStore::ResolveChart(const TElementRefs& refs, std::size_t i) {
    const auto found = blocks_.find(refs.Diagram);
    if (found == blocks_.end())
        return nullptr;
    LogBlock(found->first, found->second);
    TChartSlot& chart = Charts[i];
    TDiagramRefs d;
    if (!DecodeDiagram(found->second.bytes, chart.Diagram, d))
        return nullptr;  // shorter than a diagram record
    uint32_t names[2];
    chart.Diagram.Curve1 = ResolveCurve(d.Curve1, i, 0, names[0]);
    chart.Diagram.Curve2 = ResolveCurve(d.Curve2, i, 1, names[1]);
    chart.Diagram.Title = ReadTextRanged(d.Title, DiagramTexts[0][i]);
    chart.Diagram.YText = ReadTextRanged(d.YText, DiagramTexts[1][i]);
    chart.Diagram.XText = ReadTextRanged(d.XText, DiagramTexts[2][i]);
    chart.Diagram.YLabelFormat = ReadTextRanged(d.YLabelFormat, DiagramTexts[3][i]);
    if (chart.Diagram.Curve1)
        chart.Curves[0].Name = ReadTextRanged(names[0], CurveNames[0][i]);
    if (chart.Diagram.Curve2)
        chart.Curves[1].Name = ReadTextRanged(names[1], CurveNames[1][i]);
    return &chart.Diagram;
}

// An index past the slots leaves the element untouched. FuncText points at the slot that the
// function-text records fill. The diagram is resolved only when FuncKind is 4. Key lines use
// unranged reads, so a bad address empties the line.
void TRemoteStore::ResolveElement(SDyraAnzeigeelement& e, const TElementRefs& refs, std::size_t i) {
    if (i >= store::kElements)
        return;
    e.Label = ReadTextRanged(refs.Label, Labels[i]);
    e.FuncText = FuncTexts[i].data();
    e.Symbol = ReadImage(refs.Symbol, Symbols[i]);
    e.BackgroundImage = ReadImage(refs.BackgroundImage, ElementBackgrounds[i]);
    e.Diagram = e.FuncKind == 4 ? ResolveChart(refs, i) : nullptr;
    for (std::size_t k = 0; k < store::kKeys; ++k) {
        e.Keys[k].Line1 = ReadTextUnranged(refs.Line1[k], KeyFirst[k][i]);
        e.Keys[k].Line2 = ReadTextUnranged(refs.Line2[k], KeySecond[k][i]);
    }
}

// Only elements with Used == 1 are resolved; the others keep the null pointers from the decoder.
void TRemoteStore::ResolvePage(SDyraPage& page, const TPageRefs& refs) {
    page.BackgroundImage = ReadImage(refs.BackgroundImage, PageBackground);
    page.Heading = ReadTextRanged(refs.Heading, Heading);
    for (std::size_t i = 0; i < store::kElements; ++i)
        if (page.Elements[i].Used == 1)
            ResolveElement(page.Elements[i], refs.Elements[i], i);
}

// As with page elements, only used status elements get their picture and function-text pointers.
void TRemoteStore::ResolveStatusBar(SDyraStatusBar& bar, const TStatusBarRefs& refs) {
    for (std::size_t i = 0; i < store::kStatus; ++i) {
        SDyraStatusElement& e = bar.Elements[i];
        if (e.Used != 1)
            continue;
        e.Image = ReadImage(refs.Image[i], StatusImages[i]);
        e.Text = StatusFuncTexts[i].data();
    }
}

// A size of 0 clears every block. A size over 2500, or over the bytes received, is refused.
// Storing under the same identifier replaces the earlier bytes, and each stored block gets the
// next serial.
bool TRemoteStore::SetMemoryBlock(uint32_t id, TWireBytes data, uint16_t size) {
    if (size == 0) {
        blocks_.clear();
        return true;
    }
    if (size > wire::kBlockData || size > data.size())
        return false;
    TBlock& block = blocks_[id];
    block.bytes.assign(data.begin(), data.begin() + size);
    block.serial = ++serial_;
    LogBlock(id, block);
    return true;
}

// The pointer refers into the map entry and lasts until that block is replaced or all blocks are
// cleared.
const std::vector<uint8_t>* TRemoteStore::FindBlock(uint32_t id) const {
    const auto found = blocks_.find(id);
    return found == blocks_.end() ? nullptr : &found->second.bytes;
}

} // namespace anvira::connect
