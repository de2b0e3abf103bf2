// The exported simulator functions: results, binding, forwarding and rebuild triggers.
#include <gtest/gtest.h>

#include <vector>

#include "SimTestRig.h"

using namespace ga;

namespace {

// Leaves the process without simulator whatever a test did.
class SimLifecycle : public ::testing::Test {
protected:
    // Calling SimDone first clears any simulator a previous test left. Its result is ignored
    // because it returns 1 when there is none.
    void SetUp() override { SimDone(); }
    // The callbacks are cleared before SimDone because they survive it, as a later test shows.
    // Otherwise they would reach the next test's objects.
    void TearDown() override {
        SimInstallErrorCallback(nullptr);
        SimInstallGraphicsAcceleratorCallback(nullptr);
        SimInstallScreenRefreshUnitCallback(nullptr);
        SimDone();
    }
};

}  // namespace

// The steps share simulator state and must run in this order. The expected results are 0 on
// success, 1 without a simulator or a bound object, and 2 for a second SimInit.
TEST_F(SimLifecycle, ResultsBeforeDuringAndAfterInit) {
    std::vector<uint8_t> mem(4096);
    int16_t pos[2] = {0, 0};
    SimTransferInfo info{1, mem.data(), 1, 0, 1};
    struct Step {
        const char* what;
        // All steps share one signature so that capture-less lambdas convert to this pointer; the
        // buffers reach them as arguments.
        int32_t (*call)(uint8_t*, int16_t*, SimTransferInfo*);
        int32_t want;
    } steps[] = {
        {"done before init", [](uint8_t*, int16_t*, SimTransferInfo*) { return SimDone(); }, 1},
        {"sequence before init", [](uint8_t* m, int16_t*, SimTransferInfo*) { return SimProcessSequence(m, 1); }, 1},
        {"create GA before init",
         [](uint8_t* m, int16_t*, SimTransferInfo*) { return SimCreateGraphicsAccelerator(m, 4096); }, 1},
        {"create SRU before init",
         [](uint8_t* m, int16_t* p, SimTransferInfo*) { return SimCreateScreenRefreshUnit(m, 4096, p, 2); }, 1},
        {"destroy GA before init", [](uint8_t*, int16_t*, SimTransferInfo*) { return SimDestroyGraphicsAccelerator(); }, 1},
        {"destroy SRU before init", [](uint8_t*, int16_t*, SimTransferInfo*) { return SimDestroyScreenRefreshUnit(); }, 1},
        {"rebuild before init", [](uint8_t*, int16_t*, SimTransferInfo*) { return SimRebuildDisplay(0); }, 1},
        {"init", [](uint8_t*, int16_t*, SimTransferInfo*) { return SimInit(); }, 0},
        {"init again", [](uint8_t*, int16_t*, SimTransferInfo*) { return SimInit(); }, 2},
        {"sequence while unbound", [](uint8_t* m, int16_t*, SimTransferInfo*) { return SimProcessSequence(m, 1); }, 1},
        {"rebuild display unbound", [](uint8_t*, int16_t*, SimTransferInfo*) { return SimRebuildDisplay(0); }, 1},
        {"rebuild line unbound", [](uint8_t*, int16_t*, SimTransferInfo*) { return SimRebuildLine(0, 0); }, 1},
        {"rebuild rect unbound", [](uint8_t*, int16_t*, SimTransferInfo* i) { return SimRebuildRect(i, 0); }, 1},
        {"rebuild if necessary unbound", [](uint8_t*, int16_t*, SimTransferInfo*) { return SimRebuildIfNecessary(0); }, 1},
        {"create GA", [](uint8_t* m, int16_t*, SimTransferInfo*) { return SimCreateGraphicsAccelerator(m, 4096); }, 0},
        {"sequence bound", [](uint8_t* m, int16_t*, SimTransferInfo*) { return SimProcessSequence(m, 1); }, 0},
        {"create SRU", [](uint8_t* m, int16_t* p, SimTransferInfo*) { return SimCreateScreenRefreshUnit(m, 4096, p, 2); }, 0},
        {"rebuild rect bound", [](uint8_t*, int16_t*, SimTransferInfo* i) { return SimRebuildRect(i, 0); }, 0},
        {"destroy GA", [](uint8_t*, int16_t*, SimTransferInfo*) { return SimDestroyGraphicsAccelerator(); }, 0},
        {"sequence after destroy", [](uint8_t* m, int16_t*, SimTransferInfo*) { return SimProcessSequence(m, 1); }, 1},
        {"destroy SRU", [](uint8_t*, int16_t*, SimTransferInfo*) { return SimDestroyScreenRefreshUnit(); }, 0},
        {"rebuild after destroy", [](uint8_t*, int16_t*, SimTransferInfo*) { return SimRebuildIfNecessary(0); }, 1},
        {"done", [](uint8_t*, int16_t*, SimTransferInfo*) { return SimDone(); }, 0},
        {"done again", [](uint8_t*, int16_t*, SimTransferInfo*) { return SimDone(); }, 1},
    };
    // The first word is a no-operation, so the bound sequence step processes one word that changes
    // nothing.
    WriteWord(mem.data(), EncodeNop());
    for (const Step& s : steps) EXPECT_EQ(s.call(mem.data(), pos, &info), s.want) << s.what;
    // One word was processed while bound, yet after SimDone the count reads zero.
    EXPECT_EQ(SimGetNoOfAcceleratorInstructions(), 0);
}

// Before SimInit these calls must return without using their arguments. A displayKind that stays
// 77 shows nothing was written, and the null pointers would fault if used.
TEST_F(SimLifecycle, FunctionsThatNeedOnlyTheObjectDoNothingWithoutIt) {
    XColorInfo info{};
    info.displayKind = 77;
    SimGetColorInfo(&info, 0, 0);
    EXPECT_EQ(info.displayKind, 77);
    SimSetBitmapSize(10, 10);
    SimDrawBitmap(nullptr, 0, 0);
    SimStretchBitmap(nullptr, 0, 0, 10, 10);
    SimImportBackground(nullptr, nullptr, 10, 10);
    ASSERT_EQ(SimInit(), 0);
    // After SimInit a null info pointer is tolerated, and a simulator without layers reports
    // displayKind 4.
    SimGetColorInfo(nullptr, 0, 0);
    SimGetColorInfo(&info, 0, 0);
    EXPECT_EQ(info.displayKind, 4);
}

TEST_F(SimLifecycle, CallbacksSurviveDoneAndReachNewObjects) {
    // The counter is static so the capture-less lambda can reach it. It is reset because its value
    // persists between runs.
    static int errors = 0;
    errors = 0;
    SimInstallErrorCallback([](const char*) { ++errors; });
    ASSERT_EQ(SimInit(), 0);
    ASSERT_EQ(SimDone(), 0);
    ASSERT_EQ(SimInit(), 0);
    std::vector<uint8_t> mem(64);
    ASSERT_EQ(SimCreateGraphicsAccelerator(mem.data(), 64), 0);
    // Starting two bytes before the end of the 64-byte area, the word cannot fit. The call still
    // returns 0 and reports once through the error callback.
    EXPECT_EQ(SimProcessSequence(mem.data() + 62, 1), 0);  // the word crosses the end
    EXPECT_EQ(errors, 1);
    // With the callback cleared, the same overrun is no longer counted.
    SimInstallErrorCallback(nullptr);
    EXPECT_EQ(SimProcessSequence(mem.data() + 62, 1), 0);
    EXPECT_EQ(errors, 1);
}

TEST_F(SimRig, RebuildRectAfterARefreshUnitWordRebuildsEverything) {
    SimSetBitmapSize(32, 16);
    // With rebuilding on transfer off, the refresh-unit word below triggers no rebuild by itself.
    // The next SimRebuildRect instead covers the whole area: right 2048 and bottom 1024, which is
    // 64 times the 32x16 bitmap.
    rec.rebuildOnTransfer = false;
    const std::vector<uint32_t> words = {EncodeMainSize(8, 8)};
    for (size_t i = 0; i < words.size(); ++i) WriteWord(memory.data() + kProgram, words[i]);
    ASSERT_EQ(SimProcessSequence(memory.data() + kProgram, 1), 0);
    SimTransferInfo info{1, memory.data(), 1, 0, 1};
    ASSERT_EQ(SimRebuildRect(&info, 0), 0);
    ASSERT_EQ(rec.rects.size(), 1u);
    EXPECT_EQ(rec.rects[0].left, 0);
    EXPECT_EQ(rec.rects[0].top, 0);
    EXPECT_EQ(rec.rects[0].right, 2048);
    EXPECT_EQ(rec.rects[0].bottom, 1024);
    // The flag is cleared: the next rebuild of the same kind maps the transfer (no layer: nothing).
    ASSERT_EQ(SimRebuildRect(&info, 0), 0);
    EXPECT_EQ(rec.rects.size(), 1u);
    // A line rebuild is recorded even though the rect rebuild just before recorded nothing.
    SimRebuildLine(3, 0);
    ASSERT_EQ(rec.rects.size(), 2u);
    EXPECT_EQ(rec.rects[1].top, 3);
}

TEST_F(SimRig, InstructionCountIncludesNoOperationsAndForwardedWords) {
    // All five words count, the two no-operations included. Creating the accelerator again resets
    // the count to zero.
    Run({EncodeNop(), EncodeNop(), EncodeMainSize(4, 4), EncodeSruPalette(1, 2), EncodePaletteRegister(1, 2)});
    EXPECT_EQ(SimGetNoOfAcceleratorInstructions(), 5);
    SimCreateGraphicsAccelerator(memory.data(), kMemorySize);
    EXPECT_EQ(SimGetNoOfAcceleratorInstructions(), 0);
}

TEST_F(SimRig, OnlyRefreshUnitWordsTriggerAFullRebuild) {
    SimSetBitmapSize(32, 16);
    // Setting up the main layer records one rebuild rectangle. A blit records only its own area
    // (right 2 for widthOut 2), and a no-operation records none.
    Run(MainLayerWords(0x1000, 32, 16, 0));
    ASSERT_EQ(rec.rects.size(), 1u);
    rec.rects.clear();
    Blit b;
    b.destination = 0x1000;
    b.widthOut = 2;
    Run(BlitWords(b));
    ASSERT_EQ(rec.rects.size(), 1u);
    EXPECT_EQ(rec.rects[0].right, 2);
    rec.rects.clear();
    Run({EncodeNop()});
    EXPECT_TRUE(rec.rects.empty());
}

TEST_F(SimRig, ColourInfoOutsideEveryLayer) {
    SimSetBitmapSize(32, 16);
    // The main layer sits at 0x1000 and the additional layer at 0x2000, both 4x4. Point (20,10)
    // lies outside both, giving kind 5 and value 0, while point (2,2) lies inside both, giving
    // kind 2.
    Run(Concat({MainLayerWords(0x1000, 4, 4, 8, 0xF, 0xF, 0, 1),
                {EncodeAddAddress(0x2000), EncodeAddSize(4, 4)}}));
    XColorInfo info{};
    SimGetColorInfo(&info, 20, 10);
    EXPECT_EQ(info.mainKind, 5);
    EXPECT_EQ(info.mainValue, 0);
    EXPECT_EQ(info.additionalKind, 5);
    EXPECT_EQ(info.additionalValue, 0);
    EXPECT_EQ(info.videoKind, 5);
    EXPECT_EQ(info.background, 0xFF + 0xFF * 256 + (1 << 24));
    EXPECT_EQ(info.displayKind, 4);
    EXPECT_EQ(info.displayValue, 0x7F + 0x7F * 256);
    SimGetColorInfo(&info, 2, 2);
    EXPECT_EQ(info.mainKind, 2);
    EXPECT_EQ(info.additionalKind, 2);
}

TEST_F(SimRig, RefreshUnitWordsWhileItIsUnboundChangeNothing) {
    SimSetBitmapSize(32, 16);
    // With the refresh unit destroyed, the three main-layer words still count as instructions but
    // leave no trace. After the unit is recreated and the display rebuilt, pixel (0,0) is still 0.
    ASSERT_EQ(SimDestroyScreenRefreshUnit(), 0);
    Run(MainLayerWords(0, 0, 0, 3, 0xF, 0xF, 0xF, 0));
    EXPECT_EQ(SimGetNoOfAcceleratorInstructions(), 3);
    ASSERT_EQ(SimCreateScreenRefreshUnit(memory.data(), kMemorySize, position, 2), 0);
    EXPECT_EQ(SimRebuildDisplay(0), 0);
    EXPECT_EQ(DisplayRgb(0, 0), 0);
}
