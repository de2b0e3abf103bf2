// Screen refresh unit: registers, layer set-up and composition of the display bitmap.
#include "gdi/SruUnit.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "gdi/GaWords.h"

namespace {

struct LayerKinds {
    int32_t main;        // -1: no main layer
    int32_t additional;  // -1: no additional layer
    bool keep;           // the layers keep their previous kinds
};

// Mode 3 removes both layers, and modes not listed keep the current layers. Mode 6 pairs a 16-bit
// main layer with a 2-bit additional layer.
LayerKinds KindsOfMode(uint32_t mode) {
    using K = SimBitmap::Kind;
    switch (mode) {
    case 0: return {K::KIND_16BIT, -1, false};
    case 1: return {K::KIND_8BIT, -1, false};
    case 2: return {K::KIND_RGB565, -1, false};
    case 3: return {-1, -1, false};
    case 6: return {K::KIND_16BIT, K::KIND_2BIT, false};
    case 8: return {K::KIND_16BIT, K::KIND_16BIT, false};
    case 9: return {K::KIND_8BIT, K::KIND_8BIT, false};
    case 10: return {K::KIND_16BIT, K::KIND_8BIT, false};
    case 11: return {K::KIND_8BIT, K::KIND_16BIT, false};
    case 12: return {K::KIND_RGB565, K::KIND_RGB565, false};
    default: return {-1, -1, true};
    }
}

struct Area {
    int32_t x, y, w, h;
};

// Width and height become 0, never negative, when the two areas do not overlap.
Area Cut(Area a, int32_t x, int32_t y, int32_t w, int32_t h) {
    const int32_t left = std::max(a.x, x), top = std::max(a.y, y);
    const int32_t right = std::min(a.x + a.w, x + w), bottom = std::min(a.y + a.h, y + h);
    return Area{left, top, std::max(right - left, 0), std::max(bottom - top, 0)};
}

}  // namespace

// Display and screen are full-size picture bitmaps with no layer memory. Bind(nullptr, 0, nullptr)
// then clears the registers and composes the background into them.
ScreenRefreshUnit::ScreenRefreshUnit()
    : display_(std::make_unique<SimBitmap>()), screen_(std::make_unique<SimBitmap>()) {
    for (SimBitmap* b : {display_.get(), screen_.get()}) {
        b->SetPosition(0, 0);
        b->SetSize(kFullWidth, kFullHeight);
        b->SetKind(SimBitmap::KIND_PICTURE);
    }
    Bind(nullptr, 0, nullptr);
}

ScreenRefreshUnit::~ScreenRefreshUnit() = default;

void ScreenRefreshUnit::Report(const char* text) const {
    if (errorCallback_) errorCallback_(text);
}

void ScreenRefreshUnit::Bind(uint8_t* memory, size_t size, const int16_t* mainPosition) {
    memory_ = memory;
    size_ = memory ? size : 0;
    mainPosition_ = mainPosition;
    std::memset(palette_, 0, sizeof palette_);
    mainX_ = mainY_ = addX_ = addY_ = offsetX_ = offsetY_ = 0;
    mainWidth_ = mainHeight_ = addWidth_ = addHeight_ = 0;
    mainAddress_ = addAddress_ = 0;
    mainAddressSet_ = addAddressSet_ = false;
    bgRed_ = bgGreen_ = bgBlue_ = bgAttribute_ = 0;
    attributeOnly_ = false;
    layerMode_ = 3;
    spare30_ = spare31_ = false;
    changed_ = true;
    // Layers of an earlier binding may point into memory that is gone.
    main_.reset();
    additional_.reset();
    ComposeRect(0, 0, kFullWidth, kFullHeight, 0);
}

// Registers, palette and video background stay, and the next UpdateLayers creates layers from them
// again.
void ScreenRefreshUnit::Unbind() {
    main_.reset();
    additional_.reset();
    memory_ = nullptr;
    size_ = 0;
    mainPosition_ = nullptr;
}

// Each accepted instruction sets changed_ so that the next UpdateLayers applies the registers
// again. An illegal opcode is reported and leaves changed_ as it was.
void ScreenRefreshUnit::ProcessInstruction(uint32_t w) {
    using namespace ga;
    switch (OpcodeOf(w)) {
    case OP_MAIN_ADDRESS:
        mainAddress_ = OffsetOf(w);
        mainAddressSet_ = true;
        break;
    case OP_MAIN_SIZE:
        // Width has 11 bits and height 10, so at most 2047 by 1023.
        mainWidth_ = uint16_t(Field(w, 16, 11));
        mainHeight_ = uint16_t(Field(w, 0, 10));
        break;
    case OP_ADD_ADDRESS:
        addAddress_ = OffsetOf(w);
        addAddressSet_ = true;
        break;
    case OP_ADD_SIZE:
        addWidth_ = uint16_t(Field(w, 16, 11));
        addHeight_ = uint16_t(Field(w, 0, 10));
        break;
    case OP_ADD_OFFSET: {
        int32_t dx, dy;
        DecodeAddOffset(w, dx, dy);
        offsetX_ = int16_t(dx);
        offsetY_ = int16_t(dy);
        break;
    }
    case OP_PALETTE:
        // A palette word without kSruPaletteBit writes nothing but still marks the unit changed.
        if (w & kSruPaletteBit) palette_[w & 0xFF] = uint16_t(w >> 16);
        break;
    case OP_BACKGROUND: {
        Background b = DecodeBackground(w);
        bgBlue_ = Expand4(b.blue4);
        bgGreen_ = Expand4(b.green4);
        bgRed_ = Expand4(b.red4);
        bgAttribute_ = uint8_t(b.attribute);
        layerMode_ = b.layerMode;
        attributeOnly_ = b.attributeOnly;
        spare30_ = b.spare30;
        spare31_ = b.spare31;
        break;
    }
    default:
        Report(kSruIllegalOpcode);
        return;
    }
    changed_ = true;
}

// Creates the layer if needed and returns false only when that allocation fails. SetSize and
// SetKind reallocate buffers only on a real change. MarkChanged always forces reconversion,
// because the memory may hold new data under the same settings.
bool ScreenRefreshUnit::SetUpLayer(std::unique_ptr<SimBitmap>& layer, int32_t x, int32_t y, uint32_t width,
                                   uint32_t height, int32_t kind, bool addressSet, int64_t address) {
    if (!layer) {
        layer.reset(new (std::nothrow) SimBitmap());
        if (!layer) return false;
    }
    layer->SetPosition(x, y);
    layer->SetSize(int32_t(width), int32_t(height));
    layer->SetKind(kind);
    if (addressSet) layer->SetMemory(memory_, size_, address);
    else layer->ClearMemory();
    // RGB565 layers keep whatever palette pointer they had. Other kinds point at palette_, so
    // later palette writes show at their next conversion.
    if (kind != SimBitmap::KIND_RGB565) layer->SetPalette(palette_);
    layer->MarkChanged();
    return true;
}

// The main position is read from the bound array on each call. The additional layer sits at that
// position plus the offset register, wrapped to 16 bits. A mode that keeps its kinds leaves the
// layer objects untouched, so their position, size, memory and palette stay as set before.
int32_t ScreenRefreshUnit::UpdateLayers() {
    mainX_ = mainPosition_ ? mainPosition_[0] : 0;
    mainY_ = mainPosition_ ? mainPosition_[1] : 0;
    addX_ = int16_t(mainX_ + offsetX_);
    addY_ = int16_t(mainY_ + offsetY_);
    const LayerKinds k = KindsOfMode(layerMode_);
    if (!k.keep) {
        if (k.main < 0) main_.reset();
        else if (!SetUpLayer(main_, mainX_, mainY_, mainWidth_, mainHeight_, k.main, mainAddressSet_, mainAddress_)) {
            Report(ga::kSruMemoryMain);
            return SimBitmap::RESULT_MEMORY;
        }
        if (k.additional < 0) additional_.reset();
        else if (!SetUpLayer(additional_, addX_, addY_, addWidth_, addHeight_, k.additional, addAddressSet_,
                             addAddress_)) {
            Report(ga::kSruMemoryAdd);
            return SimBitmap::RESULT_MEMORY;
        }
    }
    changed_ = false;
    return 0;
}

// Reports the main or additional message that matches a SimBitmap result, and returns true for any
// result other than RESULT_OK.
bool ScreenRefreshUnit::ReportLayerFailure(int32_t code, bool main) const {
    switch (code) {
    case SimBitmap::RESULT_OK: return false;
    case SimBitmap::RESULT_INCOMPATIBLE: Report(main ? ga::kSruIncompatibleMain : ga::kSruIncompatibleAdd); break;
    case SimBitmap::RESULT_SIZE: Report(main ? ga::kSruSizeMain : ga::kSruSizeAdd); break;
    case SimBitmap::RESULT_MEMORY: Report(main ? ga::kSruMemoryMain : ga::kSruMemoryAdd); break;
    default: Report(main ? ga::kSruUnsupportedMain : ga::kSruUnsupportedAdd); break;
    }
    return true;
}

bool ScreenRefreshUnit::CheckBitmaps() const {
    if (display_ && screen_) return true;
    Report(ga::kSruNoDisplayBitmap);
    return false;
}

// Order matters: the registers are applied to the layers, both layers are fully converted, and
// only then is the whole display composed and reported. The refresh rectangle's right and bottom
// edges are exclusive.
void ScreenRefreshUnit::RebuildDisplay(int32_t phase) {
    if (UpdateLayers() != 0) return;
    if (!CheckBitmaps()) return;
    if (main_ && ReportLayerFailure(main_->Update(phase), true)) return;
    if (additional_ && ReportLayerFailure(additional_->Update(phase), false)) return;
    ComposeRect(0, 0, kFullWidth, kFullHeight, phase);
    SimRect r{0, 0, kFullWidth, kFullHeight};
    if (refreshCallback_) refreshCallback_(&r);
}

// Does not apply the registers again. Each layer converts this row, or more depending on its kind,
// and one display row is composed.
void ScreenRefreshUnit::RebuildLine(int32_t line, int32_t phase) {
    if (line >= kFullHeight) return;
    if (!CheckBitmaps()) return;
    if (main_ && ReportLayerFailure(main_->UpdateLine(line, phase), true)) return;
    if (additional_ && ReportLayerFailure(additional_->UpdateLine(line, phase), false)) return;
    ComposeRect(0, line, kFullWidth, 1, phase);
    SimRect r{0, line, kFullWidth, line + 1};
    if (refreshCallback_) refreshCallback_(&r);
}

// A transfer may fall on either layer or both, and each mapped area is converted, composed and
// reported on its own. MapTransfer gives inclusive edges, hence the +1 for the size and for the
// exclusive refresh rectangle. A failed update of the main layer also skips the additional layer.
void ScreenRefreshUnit::RebuildRect(const SimTransferInfo* transfer, int32_t phase) {
    for (int i = 0; i < 2; ++i) {
        SimBitmap* layer = i == 0 ? main_.get() : additional_.get();
        SimRect m;
        if (!layer || layer->MapTransfer(&m, transfer) != SimBitmap::RESULT_OK) continue;
        if (ReportLayerFailure(layer->UpdateRect(m, phase), i == 0)) return;
        ComposeRect(m.left, m.top, m.right - m.left + 1, m.bottom - m.top + 1, phase);
        SimRect r{m.left, m.top, m.right + 1, m.bottom + 1};
        if (refreshCallback_) refreshCallback_(&r);
    }
}

// Works in display coordinates. The screen gets the background colour, then the main layer, then
// the additional layer. The display is then cleared to black, the video background blended in and
// the screen blended on top. A failed step is reported and stops the steps after it.
void ScreenRefreshUnit::ComposeRect(int32_t x, int32_t y, int32_t width, int32_t height, int32_t phase) {
    if (screen_->Fill(bgRed_, bgGreen_, bgBlue_, bgAttribute_, x, y, width, height) != 0) {
        Report(ga::kSruScreenBitmap);
        return;
    }
    if (main_ && screen_->CopyLayer(main_.get(), x, y, width, height, phase, attributeOnly_) != 0) {
        Report(ga::kSruCopyMain);
        return;
    }
    if (additional_) {
        Area a{x, y, width, height};
        // In mode 6 the additional layer is clipped only to the main area and always copied with
        // attributeOnly false.
        if (layerMode_ == 6) {
            a = Cut(a, mainX_, mainY_, mainWidth_, mainHeight_);
            if (a.w > 0 && a.h > 0 && screen_->CopyLayer(additional_.get(), a.x, a.y, a.w, a.h, phase, false) != 0) {
                Report(ga::kSruCopyAdd);
                return;
            }
        } else {
            // In the other modes the overlap of both layers is filled with the background again
            // before the additional layer is copied, so main-layer pixels there are replaced, not
            // mixed.
            a = Cut(a, addX_, addY_, addWidth_, addHeight_);
            a = Cut(a, mainX_, mainY_, mainWidth_, mainHeight_);
            if (a.w > 0 && a.h > 0) {
                if (screen_->Fill(bgRed_, bgGreen_, bgBlue_, bgAttribute_, a.x, a.y, a.w, a.h) != 0) {
                    Report(ga::kSruScreenBitmap);
                    return;
                }
                if (screen_->CopyLayer(additional_.get(), a.x, a.y, a.w, a.h, phase, attributeOnly_) != 0) {
                    Report(ga::kSruCopyAdd);
                    return;
                }
            }
        }
    }
    if (display_->Fill(0, 0, 0, 0, x, y, width, height) != 0) {
        Report(ga::kSruDisplayBitmap);
        return;
    }
    if (video_ && display_->Blend(video_.get(), x, y, width, height, phase) != 0) {
        Report(ga::kSruCopyVideo);
        return;
    }
    if (display_->Blend(screen_.get(), x, y, width, height, phase) != 0) Report(ga::kSruCopyScreen);
}

// Only the display and screen bitmaps change size; their buffers are reallocated on next use.
void ScreenRefreshUnit::SetBitmapSize(int32_t width, int32_t height) {
    display_->SetSize(width, height);
    screen_->SetSize(width, height);
}

void ScreenRefreshUnit::DrawBitmap(SimHostDC dc, int32_t x, int32_t y) const { display_->Draw(dc, x, y); }

void ScreenRefreshUnit::StretchBitmap(SimHostDC dc, int32_t x, int32_t y, int32_t width, int32_t height) const {
    display_->Stretch(dc, x, y, width, height);
}

void ScreenRefreshUnit::ImportBackground(SimHostDC dc, SimHostBitmap bitmap, int32_t width, int32_t height) {
    if (width > kFullWidth || height > kFullHeight) {
        Report(ga::kSruBackgroundSize);
        return;
    }
    // The old video background is released even when the new one cannot be allocated.
    video_.reset(new (std::nothrow) SimBitmap());
    if (!video_) {
        Report(ga::kSruBackgroundImage);
        return;
    }
    video_->SetPosition(0, 0);
    video_->SetSize(width, height);
    video_->SetKind(SimBitmap::KIND_PICTURE);
    if (video_->Import(dc, bitmap) != 0) {
        // An unreadable picture is dropped, so later compositions do not fail on it.
        video_.reset();
        Report(ga::kSruBackgroundImage);
    }
}

void ScreenRefreshUnit::GetColorInfo(XColorInfo* info, int32_t x, int32_t y) const {
    if (!info) return;
    // Packed like SimBitmap::GetPixelInfo, with red in the low byte and the attribute in the top
    // byte.
    info->background = int32_t(bgRed_ + bgGreen_ * 256u + bgBlue_ * 65536u + uint32_t(bgAttribute_) * 16777216u);
    // A missing bitmap, or a point outside it, reports KIND_NONE and 0.
    auto pixel = [x, y](const SimBitmap* b, int32_t& kind, int32_t& value) {
        kind = SimBitmap::KIND_NONE;
        value = 0;
        if (b) b->GetPixelInfo(&kind, &value, x, y);
    };
    pixel(video_.get(), info->videoKind, info->videoValue);
    pixel(main_.get(), info->mainKind, info->mainValue);
    pixel(additional_.get(), info->additionalKind, info->additionalValue);
    pixel(display_.get(), info->displayKind, info->displayValue);
}
