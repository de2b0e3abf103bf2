/*
 * Models a screen refresh unit. Instructions set registers for a main and an additional layer in
 * the bound memory, a 256-entry palette, a background colour and a layer mode. UpdateLayers turns
 * those registers into SimBitmap layers, and the Rebuild methods convert the whole layers, one
 * line or the area a transfer wrote. ComposeRect layers background, main and additional layer into
 * the screen bitmap, then blends it over an optional video background into the display bitmap.
 * Changes go out through the refresh callback and failures through the error callback.
 */
#pragma once
// ScreenRefreshUnit: model of the device's screen refresh unit. Keeps the layer registers, turns
// the layers into 24-bit pictures and composes background colour, main layer, additional layer
// and an optional video background into the display bitmap.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "CendraSim.h"
#include "gdi/SimBitmap.h"

class ScreenRefreshUnit {
public:
    // Equal to SimBitmap's kMaxWidth and kMaxHeight, the largest size AllocateBuffers accepts.
    static constexpr int32_t kFullWidth = 2048;
    static constexpr int32_t kFullHeight = 1024;

    ScreenRefreshUnit();
    virtual ~ScreenRefreshUnit();
    ScreenRefreshUnit(const ScreenRefreshUnit&) = delete;
    ScreenRefreshUnit& operator=(const ScreenRefreshUnit&) = delete;

    // Resets every register and composes the whole display. `mainPosition` holds x then y.
    void Bind(uint8_t* memory, size_t size, const int16_t* mainPosition);
    void Unbind();
    void SetRefreshCallback(SimRectCallback callback) { refreshCallback_ = callback; }
    void SetErrorCallback(SimErrorCallback callback) { errorCallback_ = callback; }

    void ProcessInstruction(uint32_t word);
    int32_t UpdateLayers();
    void RebuildDisplay(int32_t phase);
    void RebuildLine(int32_t line, int32_t phase);
    void RebuildRect(const SimTransferInfo* transfer, int32_t phase);
    void ComposeRect(int32_t x, int32_t y, int32_t width, int32_t height, int32_t phase);
    void SetBitmapSize(int32_t width, int32_t height);
    void DrawBitmap(SimHostDC dc, int32_t x, int32_t y) const;
    void StretchBitmap(SimHostDC dc, int32_t x, int32_t y, int32_t width, int32_t height) const;
    void ImportBackground(SimHostDC dc, SimHostBitmap bitmap, int32_t width, int32_t height);
    void GetColorInfo(XColorInfo* info, int32_t x, int32_t y) const;

    bool Changed() const { return changed_; }
    const SimBitmap& Display() const { return *display_; }
    const SimBitmap& Screen() const { return *screen_; }
    const SimBitmap* MainLayer() const { return main_.get(); }
    const SimBitmap* AdditionalLayer() const { return additional_.get(); }
    uint32_t LayerMode() const { return layerMode_; }
    bool Spare30() const { return spare30_; }
    bool Spare31() const { return spare31_; }
    int32_t OffsetX() const { return offsetX_; }
    int32_t OffsetY() const { return offsetY_; }
    uint16_t PaletteEntry(uint32_t n) const { return palette_[n & 0xFF]; }

private:
    void Report(const char* text) const;
    bool SetUpLayer(std::unique_ptr<SimBitmap>& layer, int32_t x, int32_t y, uint32_t width, uint32_t height,
                    int32_t kind, bool addressSet, int64_t address);
    bool ReportLayerFailure(int32_t code, bool main) const;
    bool CheckBitmaps() const;

    // Handed to every layer that is set up, which reads its pixels from this area.
    uint8_t* memory_ = nullptr;
    size_t size_ = 0;
    SimRectCallback refreshCallback_ = nullptr;
    SimErrorCallback errorCallback_ = nullptr;
    std::unique_ptr<SimBitmap> display_;
    std::unique_ptr<SimBitmap> screen_;
    std::unique_ptr<SimBitmap> video_;
    std::unique_ptr<SimBitmap> main_;
    std::unique_ptr<SimBitmap> additional_;
    // Not owned; UpdateLayers reads x from element 0 and y from element 1.
    const int16_t* mainPosition_ = nullptr;
    int16_t mainX_ = 0, mainY_ = 0;
    uint16_t mainWidth_ = 0, mainHeight_ = 0;
    int64_t mainAddress_ = 0;  // offset from the memory start
    bool mainAddressSet_ = false;
    int16_t addX_ = 0, addY_ = 0;
    int16_t offsetX_ = 0, offsetY_ = 0;
    uint16_t addWidth_ = 0, addHeight_ = 0;
    int64_t addAddress_ = 0;
    bool addAddressSet_ = false;
    // Layers keep a pointer to this array; they are owned by the unit, so the array outlives them.
    uint16_t palette_[256] = {};
    // 3 means no layers.
    uint32_t layerMode_ = 3;
    bool spare31_ = false, spare30_ = false;
    uint8_t bgRed_ = 0, bgGreen_ = 0, bgBlue_ = 0, bgAttribute_ = 0;
    bool attributeOnly_ = false;
    // Set by Bind and by each accepted instruction, cleared by UpdateLayers.
    bool changed_ = true;
};
