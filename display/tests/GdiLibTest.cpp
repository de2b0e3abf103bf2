// Library start-up and the accelerator binding: units bound to the library's area, sequences
// handed over and recomposed, the sequence-done hook, and a fresh library after each start.
#include "GdiTestSupport.h"
#include "SimTestRig.h"
#include "gdi/GdiGa.h"
#include "gdi/GdiLib.h"

namespace {

int g_hookCalls = 0;
void CountHook() { ++g_hookCalls; }

// A host with the simulator initialised and its callbacks installed; the library not yet started.
class GdiLibTest : public ::testing::Test {
protected:
    // The simulator is shut down first so that a simulator or callbacks left by an earlier test
    // cannot make SimInit fail. The recorder is made current before the callbacks are installed,
    // so every error or rectangle they report lands in this test's recorder.
    void SetUp() override {
        SimDone();
        SimRecorder::Current() = &rec;
        ASSERT_EQ(SimInit(), SIM_OK);
        SimInstallErrorCallback(SimRecorder::OnError);
        SimInstallScreenRefreshUnitCallback(SimRecorder::OnRect);
        g_hookCalls = 0;
    }
    // The hook is cleared and the library and every module are stopped while the callbacks and the
    // recorder are still in place. Only then are the callbacks removed and the simulator shut
    // down.
    void TearDown() override {
        GdiGaSetHook(nullptr);
        GdiDone();
        StopAllModules();
        SimInstallErrorCallback(nullptr);
        SimInstallGraphicsAcceleratorCallback(nullptr);
        SimInstallScreenRefreshUnitCallback(nullptr);
        SimDone();
        SimRecorder::Current() = nullptr;
    }
    // Writes words into a heap block of the running library and sends them.
    void Send(const std::vector<uint32_t>& words) {
        // The block takes four bytes per word and is page-bounded in the engine class. A failed
        // ASSERT here returns only from Send, not from the calling test.
        GDI_HANDLE h = GdiMemAlloc(uint32_t(words.size() * 4), GDI_MEMCLASS_ENGINE, GDI_MEM_PAGE);
        ASSERT_NE(h, 0);
        // The block stays locked while the words are written and sent, so its address cannot
        // change in between. It is unlocked and freed afterwards, so each Send leaves the heap's
        // usage as it found it. The word count is cast to uint16_t, so a sequence of more than
        // 65535 words would wrap.
        uint8_t* p = static_cast<uint8_t*>(GdiMemLock(h));
        for (size_t i = 0; i < words.size(); ++i) ga::WriteWord(p + 4 * i, words[i]);
        GdiGaSendSequence(p, uint16_t(words.size()));
        GdiMemUnlock(h);
        GdiMemFree(h);
    }
    static uint32_t HeapUsed() {
        uint32_t used = 0;
        // A null second argument asks only for the used bytes.
        GdiMemGetUsage(&used, nullptr);
        return used;
    }
    // A 256 KiB area, handed to GdiInit by most tests.
    TestArea area_{256 * 1024};
    SimRecorder rec;
};

}  // namespace

TEST_F(GdiLibTest, StartBindsBothUnitsToTheLibrarysArea) {
    GdiInit(area_.Start(), area_.Size());
    EXPECT_TRUE(GdiIsRunning());
    EXPECT_EQ(GdiGaMemoryBase(), area_.Start());
    // The instructions that start-up already ran are counted first, so the check below measures
    // only the two NOPs sent here.
    const int32_t programmed = SimGetNoOfAcceleratorInstructions();   // the screen module's start
    Send({ga::EncodeNop(), ga::EncodeNop()});
    EXPECT_EQ(SimGetNoOfAcceleratorInstructions(), programmed + 2);
    EXPECT_TRUE(rec.errors.empty());
}

TEST_F(GdiLibTest, WithoutTheSimulatorTheUnitsStayUnbound) {
    // With the simulator down, GdiInit finds nothing to bind. The Send that follows executes
    // nothing, which the zero count after SimInit shows.
    SimDone();
    GdiInit(area_.Start(), area_.Size());
    Send({ga::EncodeNop()});
    ASSERT_EQ(SimInit(), SIM_OK);
    EXPECT_EQ(SimGetNoOfAcceleratorInstructions(), 0);
    // A NOP is written straight into the area and processed without the library. It is refused
    // because the library's start created no accelerator on this memory.
    uint8_t* p = area_.Start();
    ga::WriteWord(p, ga::EncodeNop());
    EXPECT_EQ(SimProcessSequence(p, 1), SIM_REFUSED) << "the start bound nothing";
}

TEST_F(GdiLibTest, OnlyARefreshUnitWordRecomposesTheWholeDisplay) {
    GdiInit(area_.Start(), area_.Size());
    ASSERT_EQ(rec.rects.size(), 1u) << "the screen module's start programs the refresh unit once";
    rec.rects.clear();
    Send({ga::EncodeNop()});
    EXPECT_TRUE(rec.rects.empty()) << "a word that is not the refresh unit's composes nothing";
    GDI_HANDLE target = GdiMemAlloc(64, GDI_MEMCLASS_ENGINE, GDI_MEM_PAGE);
    // The transfer's destination is the block's byte offset from the area's start, not its
    // address.
    const int32_t offset = int32_t(static_cast<uint8_t*>(GdiMemLock(target)) - area_.Start());
    Blit b;
    b.destination = offset;
    b.widthOut = 4;
    Send(BlitWords(b));
    EXPECT_TRUE(rec.rects.empty()) << "a transfer is recomposed by the host's transfer callback only";
    EXPECT_EQ(area_.Start()[offset + 1] & 0x80, 0x80) << "the transfer ran";
    // Only this word, which programs the refresh unit, produces a rectangle. The checks are on the
    // rectangle's extent of 2048 by 1024, not on the arguments given to the encoder.
    Send({ga::EncodeMainSize(4, 1)});
    ASSERT_EQ(rec.rects.size(), 1u);
    EXPECT_EQ(rec.rects[0].right, 2048);
    EXPECT_EQ(rec.rects[0].bottom, 1024);
    // The target is unlocked but never freed. GdiDone in TearDown discards the whole heap.
    GdiMemUnlock(target);
}

TEST_F(GdiLibTest, TheHookRunsAfterEverySequence) {
    GdiInit(area_.Start(), area_.Size());
    // The hook runs once per sequence, whether or not the sequence recomposes anything. Passing
    // nullptr stops further calls, so the count stays at 2.
    GdiGaSetHook(CountHook);
    Send({ga::EncodeNop()});
    Send({ga::EncodeMainSize(1, 1)});
    EXPECT_EQ(g_hookCalls, 2);
    GdiGaSetHook(nullptr);
    Send({ga::EncodeNop()});
    EXPECT_EQ(g_hookCalls, 2);
}

TEST_F(GdiLibTest, EachStartGivesAFreshLibrary) {
    GdiInit(area_.Start(), area_.Size());
    // The used bytes are taken right after the start, before this test allocates anything. The
    // 4000-byte list block then raises the usage.
    const uint32_t fresh = HeapUsed();
    const uint32_t starts = GdiStartCount();
    EXPECT_NE(GdiMemAlloc(4000, GDI_MEMCLASS_LIST, 0), 0);
    // A second GdiInit while the library is running panics. The next checks show that this failed
    // call adds nothing to the start count.
    EXPECT_PANIC(GDI_ERR_ALREADY_INITIALIZED, GdiInit(area_.Start(), area_.Size()));
    GdiDone();
    EXPECT_FALSE(GdiIsRunning());
    GdiInit(area_.Start(), area_.Size());
    // After GdiDone and a new start, the 4000-byte block is gone and the usage matches the first
    // start again. The count rises by exactly one.
    EXPECT_EQ(HeapUsed(), fresh);
    EXPECT_EQ(GdiStartCount(), starts + 1);
}

TEST_F(GdiLibTest, NoRoomInTheRunningLibraryPanics) {
    GdiInit(area_.Start(), area_.Size());
    // 262144 * 2 / 5 = 104857 bytes. Two such blocks fit, but three need 314571 bytes, more than
    // the whole area. The running library's handler therefore panics instead of returning 0.
    const uint32_t part = area_.Size() * 2 / 5;
    EXPECT_NE(GdiMemAlloc(part, GDI_MEMCLASS_LIST, 0), 0);
    EXPECT_NE(GdiMemAlloc(part, GDI_MEMCLASS_LIST, 0), 0);
    EXPECT_PANIC(GDI_ERR_OUT_OF_MEMORY, GdiMemAlloc(part, GDI_MEMCLASS_LIST, 0));
}

TEST_F(GdiLibTest, DoneOfAStoppedLibraryLeavesTheHostsBinding) {
    std::vector<uint8_t> memory(64);
    // The host creates an accelerator on its own buffer while the library is not running. GdiDone
    // of the stopped library must leave that accelerator in place, so processing still succeeds.
    ASSERT_EQ(SimCreateGraphicsAccelerator(memory.data(), 64), SIM_OK);
    GdiDone();
    ga::WriteWord(memory.data(), ga::EncodeNop());
    EXPECT_EQ(SimProcessSequence(memory.data(), 1), SIM_OK);
}

TEST_F(GdiLibTest, NullPlacesForTheUsableAreaAreRefused) {
    uint32_t size = 0;
    uint8_t* start = nullptr;
    // GdiGaCreate needs both output places, and a null in either one panics before anything is
    // created.
    EXPECT_PANIC(GDI_ERR_ILLEGAL_ARGUMENTS, GdiGaCreate(area_.Start(), area_.Size(), nullptr, &size));
    EXPECT_PANIC(GDI_ERR_ILLEGAL_ARGUMENTS, GdiGaCreate(area_.Start(), area_.Size(), &start, nullptr));
}
