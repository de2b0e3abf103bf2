#pragma once
// Test rig for the simulated display hardware: a graphics memory, both units bound through the
// exported functions, a host that rebuilds written rectangles from the transfer callback, and
// recorders for errors, transfers and refreshed rectangles.
#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "CendraPaint.h"
#include "CendraSim.h"
#include "gdi/GaWords.h"

struct SimRecorder {
    std::vector<std::string> errors;
    std::vector<SimTransferInfo> transfers;
    std::vector<SimRect> rects;
    bool rebuildOnTransfer = true;

    static SimRecorder*& Current() {
        static SimRecorder* current = nullptr;
        return current;
    }
    static void OnError(const char* text) {
        if (Current()) Current()->errors.emplace_back(text);
    }
    static void OnTransfer(SimTransferInfo* info) {
        if (!Current()) return;
        Current()->transfers.push_back(*info);
        if (Current()->rebuildOnTransfer) {
            SimRebuildRect(info, 0);
            SimRebuildIfNecessary(0);
        }
    }
    static void OnRect(SimRect* rect) {
        if (Current()) Current()->rects.push_back(*rect);
    }
};

// A host as Anvira's simulator control is one: the simulator initialised, the recorder's
// callbacks installed (each written rectangle recomposed from the transfer callback) and `draw`
// as the painting hook. StopSimHost undoes all of it.
using SimDrawHook = void (*)(SimHostDC, int32_t, int32_t, const uint8_t*, int32_t, int32_t, int32_t);
inline void StartSimHost(SimRecorder& rec, SimDrawHook draw) {
    SimDone();
    SimRecorder::Current() = &rec;
    ASSERT_EQ(SimInit(), SIM_OK);
    SimInstallErrorCallback(SimRecorder::OnError);
    SimInstallGraphicsAcceleratorCallback(SimRecorder::OnTransfer);
    SimInstallScreenRefreshUnitCallback(SimRecorder::OnRect);
    SimPaintHooks hooks{draw, nullptr, nullptr};
    CendraPaintInstall(&hooks);
}
inline void StopSimHost() {
    CendraPaintInstall(nullptr);
    SimInstallErrorCallback(nullptr);
    SimInstallGraphicsAcceleratorCallback(nullptr);
    SimInstallScreenRefreshUnitCallback(nullptr);
    SimDone();
    SimRecorder::Current() = nullptr;
}

// Top-down RGB copy of the display bitmap, captured by CapturePainted as the painting hook.
inline std::vector<uint8_t>& Painted() {
    static std::vector<uint8_t> painted;
    return painted;
}
inline void CapturePainted(SimHostDC, int32_t, int32_t, const uint8_t* pixels, int32_t width, int32_t height,
                           int32_t stride) {
    std::vector<uint8_t>& out = Painted();
    out.assign(size_t(width) * size_t(height) * 3, 0);
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x) {
            const uint8_t* p = pixels + size_t(height - 1 - y) * size_t(stride) + size_t(x) * 3;
            uint8_t* o = out.data() + (size_t(y) * size_t(width) + size_t(x)) * 3;
            o[0] = p[2];
            o[1] = p[1];
            o[2] = p[0];
        }
}

// Fixture with a bound simulator. Memory layout: instruction words from kProgram, free use above.
class SimRig : public ::testing::Test {
protected:
    static constexpr uint32_t kMemorySize = 1u << 20;
    static constexpr int32_t kProgram = 0xF0000;

    void SetUp() override {
        memory.assign(kMemorySize, 0);
        SimRecorder::Current() = &rec;
        ASSERT_EQ(SimInit(), SIM_OK);
        SimInstallErrorCallback(SimRecorder::OnError);
        SimInstallGraphicsAcceleratorCallback(SimRecorder::OnTransfer);
        SimInstallScreenRefreshUnitCallback(SimRecorder::OnRect);
        ASSERT_EQ(SimCreateGraphicsAccelerator(memory.data(), kMemorySize), SIM_OK);
        ASSERT_EQ(SimCreateScreenRefreshUnit(memory.data(), kMemorySize, position, 2), SIM_OK);
    }
    void TearDown() override {
        SimInstallErrorCallback(nullptr);
        SimInstallGraphicsAcceleratorCallback(nullptr);
        SimInstallScreenRefreshUnitCallback(nullptr);
        SimDestroyGraphicsAccelerator();
        SimDestroyScreenRefreshUnit();
        SimDone();
        SimRecorder::Current() = nullptr;
    }

    // Writes the words at kProgram and runs them as the graphics library does.
    void Run(const std::vector<uint32_t>& words) {
        for (size_t i = 0; i < words.size(); ++i) ga::WriteWord(memory.data() + kProgram + 4 * i, words[i]);
        ASSERT_EQ(SimProcessSequence(memory.data() + kProgram, uint16_t(words.size())), SIM_OK);
        SimRebuildIfNecessary(0);
    }

    void Poke16(size_t offset, uint16_t v) {
        memory[offset] = uint8_t(v);
        memory[offset + 1] = uint8_t(v >> 8);
    }
    uint16_t Peek16(size_t offset) const { return uint16_t(memory[offset] | memory[offset + 1] << 8); }

    // Display colour at (x, y) as red + green * 256 + blue * 65536 (attribute stripped).
    static int32_t DisplayRgb(int32_t x, int32_t y) {
        XColorInfo info{};
        SimGetColorInfo(&info, x, y);
        return info.displayValue & 0xFFFFFF;
    }

    std::vector<uint8_t> memory;
    int16_t position[2] = {0, 0};
    SimRecorder rec;
};

// Words that program a layer: address, size and background/layer mode.
inline std::vector<uint32_t> MainLayerWords(int32_t offset, uint32_t width, uint32_t height, uint32_t layerMode,
                                            uint32_t bgRed4 = 0, uint32_t bgGreen4 = 0, uint32_t bgBlue4 = 0,
                                            uint32_t bgAttribute = 0, bool attributeOnly = false) {
    ga::Background b;
    b.red4 = bgRed4;
    b.green4 = bgGreen4;
    b.blue4 = bgBlue4;
    b.attribute = bgAttribute;
    b.layerMode = layerMode;
    b.attributeOnly = attributeOnly;
    return {ga::EncodeMainAddress(offset), ga::EncodeMainSize(width, height), ga::EncodeBackground(b)};
}

// A transfer: mode register, then source, destination, sizes and steps; the last word starts it.
struct Blit {
    ga::TransferMode mode;
    uint32_t format = 4, transferMode = 1;
    int32_t source = 0, destination = 0;
    uint32_t widthIn = 1, widthOut = 1, height = 1, sourceStep = 0, destStep = 0;
};

inline std::vector<uint32_t> BlitWords(Blit b) {
    b.mode.selector = uint32_t(ga::FormatToSelector(b.format, b.transferMode));
    return {ga::EncodeMode(b.mode),
            ga::EncodeSource(b.source),
            ga::EncodeDestination(b.destination),
            ga::EncodeWidthIn(b.widthIn),
            ga::EncodeSteps(b.sourceStep, b.destStep),
            ga::EncodeSize(b.widthOut, b.height, true)};
}

inline std::vector<uint32_t> Concat(std::initializer_list<std::vector<uint32_t>> parts) {
    std::vector<uint32_t> out;
    for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}
