// The graphics engine's instruction buffer: chunks of at most 510 words, release entries carried
// out only after the words written before them have run, a full buffer sent and reset while
// writing goes on, batches, the binding's chunking, screen programming words and the rotation.
#include "GdiGETestRig.h"

using namespace ga;

namespace {

class EngineBuffer : public EngineRig {
protected:
    // Writes n no-operation words without sending them (a batch holds them back).
    void WriteNops(uint32_t n) {
        for (uint32_t i = 0; i < n; ++i) GdiGEWrite(EncodeNop());
    }
    // Collects the size of each chunk the recording hook saw, in order, so a test can compare how
    // one send was split against a list such as {510, 510, 1}.
    std::vector<size_t> ChunkSizes() {
        std::vector<size_t> sizes;
        for (const auto& c : getest::Chunks()) sizes.push_back(c.size());
        return sizes;
    }
    // True while the block's lock flag is set; the tests use it to tell whether a queued release
    // entry has been carried out yet.
    static bool Locked(GDI_HANDLE h) { return (GdiMemGetFlags(h) & GDI_BLK_LOCKED) != 0; }
    // Reads every word from the buffer start up to the write position, sent or not, so a test sees
    // exactly what was written since the last reset.
    std::vector<uint32_t> BufferWords() {
        const GdiGEPositions p = GdiGEGetPositions();
        std::vector<uint32_t> words;
        for (uint32_t i = 0; i < p.write; ++i) words.push_back(ReadWord(GdiGEBufferStart() + 4 * i));
        return words;
    }
};

}  // namespace

TEST_F(EngineBuffer, AfterStartTheWholeBufferIsFreeAndAFlushOfNothingSendsNothing) {
    // The flush runs before the hook is installed, so the second flush below starts from an empty
    // buffer and must record no chunk and no instruction.
    GdiGEFlush();
    EXPECT_EQ(GdiGEFreeWords(), kGdiGEBufferWords);
    GdiGaSetHook(getest::RecordingHook);
    const int32_t before = SimGetNoOfAcceleratorInstructions();
    GdiGEFlush();
    EXPECT_TRUE(getest::Chunks().empty());
    EXPECT_EQ(SimGetNoOfAcceleratorInstructions(), before);
    // The fixture has already started the engine, so a second start is refused.
    EXPECT_PANIC(GDI_ERR_ALREADY_INITIALIZED, GdiGEInit());
}

TEST_F(EngineBuffer, OneSendDrainsEverythingInChunksOf510Words) {
    struct Case {
        uint32_t words;
        std::vector<size_t> chunks;
    };
    // Each case gives the word count and the chunk sizes it must split into, for example 2,048 = 4
    // × 510 + 8.
    const Case cases[] = {{1, {1}}, {510, {510}}, {511, {510, 1}}, {1020, {510, 510}}, {1021, {510, 510, 1}},
                          {2048, {510, 510, 510, 510, 8}}};
    for (const Case& c : cases) {
        // Flushing empties the buffer left by the previous case, so the positions checked below
        // count from 0.
        GdiGEFlush();
        GdiGaSetHook(getest::RecordingHook);
        getest::Chunks().clear();
        const int32_t before = SimGetNoOfAcceleratorInstructions();
        GdiGEBeginBatch();
        WriteNops(c.words);
        EXPECT_TRUE(getest::Chunks().empty()) << "a batch holds the words back";
        GdiGEEndBatch();
        EXPECT_EQ(ChunkSizes(), c.chunks) << c.words << " words";
        // Every written word reaches the simulator exactly once, however many chunks it took.
        EXPECT_EQ(SimGetNoOfAcceleratorInstructions() - before, int32_t(c.words));
        const GdiGEPositions p = GdiGEGetPositions();
        // All three positions equal the word count: the whole buffer was sent and nothing was
        // reset after the send.
        EXPECT_EQ(p.chunkStart, c.words);
        EXPECT_EQ(p.nextToSend, c.words);
        EXPECT_EQ(p.write, c.words);
        EXPECT_TRUE(GdiGEIdle());
    }
}

TEST_F(EngineBuffer, TheBindingHandsTheAcceleratorAtMost510WordsBeforeEachRecomposition) {
    // 1,021 words handed to the binding at once: a refresh-unit word at the end of the first
    // chunk recomposes the display before the transfer in the second chunk runs.
    GdiGEFlush();
    rec.rebuildOnTransfer = false;
    rec.rects.clear();
    rec.transfers.clear();
    // 1,021 instruction words plus one more word, whose offset becomes the single pixel the fill
    // writes to.
    GDI_HANDLE block = GdiMemAlloc(1021 * 4 + 4, GDI_MEMCLASS_ENGINE, 0);
    uint8_t* p = static_cast<uint8_t*>(GdiMemLock(block));
    for (int i = 0; i < 1021; ++i) WriteWord(p + 4 * i, EncodeNop());
    // Index 509 is the last word of the first chunk (0 to 509), so this refresh-unit word ends
    // that chunk.
    WriteWord(p + 4 * 509, EncodeMainSize(kW, kH));
    const int32_t pixel = GdiGEOffset(p + 1021 * 4);
    // Words 1,016 to 1,019 lie in the second chunk (510 to 1,019) and set up a 1 × 1 constant
    // fill.
    WriteWord(p + 4 * 1016, EncodePaletteRegister(0, 0x0F00));
    WriteWord(p + 4 * 1017, 0x02407000);   // constant fill, direct colour
    WriteWord(p + 4 * 1018, EncodeSize(1, 1));
    WriteWord(p + 4 * 1019, EncodeDestination(pixel, true));
    std::vector<char> order;
    struct Order {
        // The simulator callbacks are plain functions, so they reach the log through this static
        // pointer, which must be set before they are installed.
        static std::vector<char>*& Log() {
            static std::vector<char>* log = nullptr;
            return log;
        }
        static void OnTransfer(SimTransferInfo*) { Log()->push_back('t'); }
        static void OnRect(SimRect*) { Log()->push_back('r'); }
    };
    Order::Log() = &order;
    SimInstallGraphicsAcceleratorCallback(Order::OnTransfer);
    SimInstallScreenRefreshUnitCallback(Order::OnRect);
    const int32_t before = SimGetNoOfAcceleratorInstructions();
    GdiGaSendSequence(p, 1021);
    // The recorder's own callbacks go back in at once so that rec keeps seeing transfers and
    // rectangles for the rest of the test.
    SimInstallGraphicsAcceleratorCallback(SimRecorder::OnTransfer);
    SimInstallScreenRefreshUnitCallback(SimRecorder::OnRect);
    // The recomposition from the first chunk is logged before the transfer from the second one.
    EXPECT_EQ(order, (std::vector<char>{'r', 't'}));
    EXPECT_EQ(SimGetNoOfAcceleratorInstructions() - before, 1021);
    GdiMemUnlock(block);
    GdiMemFree(block);
}

TEST_F(EngineBuffer, AReleaseEntryIsCarriedOutOnlyAfterTheWordsBeforeItRan) {
    GDI_HANDLE bmp = GdiBmpCreate(4, 4, 16);
    GdiGEFlush();
    // One lock for the release entry to undo; Locked shows whether it has done so.
    GdiResLock(bmp);
    GdiGEBeginBatch();
    WriteNops(700);
    GdiGEReleaseResource(bmp);
    WriteNops(10);
    EXPECT_TRUE(Locked(bmp));
    const int32_t before = SimGetNoOfAcceleratorInstructions();
    GdiGEEndBatch();
    EXPECT_EQ(SimGetNoOfAcceleratorInstructions() - before, 710);
    EXPECT_TRUE(Locked(bmp)) << "the words ran, but the buffer keeps them until it is reset";
    // Each release entry takes one word counted down from the buffer's top, so a single entry
    // leaves the bottom one below kGdiGEBufferWords.
    EXPECT_EQ(GdiGEGetPositions().releaseBottom, kGdiGEBufferWords - 1);
    // The buffer has been sent, so waiting for no space resets it, and the pending entry unlocks
    // the bitmap.
    GdiGEWaitSpace(0);
    EXPECT_FALSE(Locked(bmp));
    EXPECT_EQ(GdiGEGetPositions().write, 0u);
    EXPECT_EQ(GdiGEGetPositions().releaseBottom, kGdiGEBufferWords);
    GdiResRelease(bmp);
}

TEST_F(EngineBuffer, EntriesRunInTheOrderTheyWereWritten) {
    // Two locks of one bitmap and one of another; the glyph entry lowers a slot's use count.
    GDI_HANDLE slotBlock = GdiMemAlloc(64, GDI_MEMCLASS_ENGINE, 0);
    uint8_t* slot = static_cast<uint8_t*>(GdiMemLock(slotBlock));
    // The slot's use count sits at byte offset 4; each glyph entry lowers it by one.
    const uint16_t uses = 2;
    std::memcpy(slot + 4, &uses, 2);
    GDI_HANDLE a = GdiBmpCreate(2, 2, 16);
    GdiGEFlush();
    GdiResLock(a);
    // The extra reference keeps the bitmap alive when the entry's unlock runs.
    GdiResAddRef(a);   // the entry's unlock must not free it
    GdiGEBeginBatch();
    GdiGEReleaseResource(a);
    GdiGEAddRelease(kGdiGEReleaseGlyph | uint32_t(GdiGEOffset(slot)));
    GdiGEAddRelease(kGdiGEReleaseGlyph | uint32_t(GdiGEOffset(slot)));
    GdiGEAddRelease(kGdiGEReleaseGlyph | uint32_t(GdiGEOffset(slot)));   // never below 0
    // Four entries take four words from the top, and no instruction words were written.
    EXPECT_EQ(GdiGEFreeWords(), kGdiGEBufferWords - 4);
    GdiGEEndBatch();
    GdiGEFlush();
    EXPECT_EQ(GdiGEFreeWords(), kGdiGEBufferWords);
    uint16_t after;
    std::memcpy(&after, slot + 4, 2);
    // 2 → 1 → 0, and the third glyph entry leaves it at 0.
    EXPECT_EQ(after, 0);
    EXPECT_FALSE(Locked(a));
    GdiResRelease(a);
    GdiMemUnlock(slotBlock);
    GdiMemFree(slotBlock);
}

TEST_F(EngineBuffer, AFullBufferIsSentResetAndWritingGoesOn) {
    GDI_HANDLE bmp = GdiBmpCreate(4, 4, 16);
    GdiGEFlush();
    GdiGaSetHook(getest::RecordingHook);
    GdiResLock(bmp);
    GdiGEBeginBatch();
    GdiGEReleaseResource(bmp);
    const int32_t before = SimGetNoOfAcceleratorInstructions();
    WriteNops(2100);
    // 2,047 words fit beside the entry; the next one found no room, so everything ran, the
    // buffer was reset (unlocking the bitmap) and the rest followed from the start.
    EXPECT_EQ(ChunkSizes(), (std::vector<size_t>{510, 510, 510, 510, 7}));
    // 510 × 4 + 7 = 2,047 words ran before the reset; the remaining words wait in the open batch.
    EXPECT_EQ(SimGetNoOfAcceleratorInstructions() - before, 2047);
    EXPECT_FALSE(Locked(bmp));
    // The 53 words written after the reset lie at the start of the buffer.
    EXPECT_EQ(GdiGEGetPositions().write, 2100u - 2047u);
    EXPECT_EQ(GdiGEGetPositions().releaseBottom, kGdiGEBufferWords);
    GdiGEEndBatch();
    // Closing the batch sends those 53 words as well.
    EXPECT_EQ(SimGetNoOfAcceleratorInstructions() - before, 2100);
    GdiResRelease(bmp);
}

TEST_F(EngineBuffer, WaitingForNothingResetsOnlyABufferThatWasSent) {
    GdiGEFlush();
    GdiGEBeginBatch();
    WriteNops(5);
    // The five words are still held by the batch, so the buffer is not reset.
    GdiGEWaitSpace(0);
    EXPECT_EQ(GdiGEGetPositions().write, 5u) << "unsent words stay";
    // Two free words are available, so nothing is sent or reset.
    GdiGEWaitSpace(2);
    EXPECT_EQ(GdiGEGetPositions().write, 5u) << "room enough";
    GdiGEEndBatch();
    // After the batch has sent its words, the same wait resets the buffer to 0.
    GdiGEWaitSpace(0);
    EXPECT_EQ(GdiGEGetPositions().write, 0u);
}

TEST_F(EngineBuffer, BatchesNestAndSendAtTheOutermostEnd) {
    GdiGEFlush();
    GdiGaSetHook(getest::RecordingHook);
    SetColor(0, getest::Rgb(15, 0, 0));
    GdiGEBeginBatch();
    GdiGEBeginBatch();
    Draw(GDI_PRIM_FILL_RECT, 0, 0, 4, 4);
    GdiGEEndBatch();
    EXPECT_TRUE(getest::Chunks().empty());
    // Only the inner batch has closed, so the depth is still 1 and nothing has been sent.
    EXPECT_EQ(GdiGEBatchDepth(), 1);
    GdiGEEndBatch();
    // The outermost end sends everything written inside both batches as one chunk.
    EXPECT_EQ(getest::Chunks().size(), 1u);
    EXPECT_EQ(Pixel(3, 3), Direct(15, 0, 0));
    // Outside a batch every primitive is sent at once.
    Draw(GDI_PRIM_FILL_RECT, 4, 4, 2, 2);
    EXPECT_EQ(getest::Chunks().size(), 2u);
}

TEST_F(EngineBuffer, OperationsBeforeStartUpAreRefused) {
    // After the engine is shut down, each entry point below panics instead of writing to the
    // buffer.
    GdiGEDone();
    EXPECT_PANIC(GDI_ERR_NOT_INITIALIZED, GdiGESend());
    EXPECT_PANIC(GDI_ERR_NOT_INITIALIZED, GdiGEFlush());
    EXPECT_PANIC(GDI_ERR_NOT_INITIALIZED, GdiGEWaitSpace(1));
    EXPECT_PANIC(GDI_ERR_NOT_INITIALIZED, GdiGEBeginBatch());
    GdiGEPrimitive p = Prim(GDI_PRIM_PIXEL, 0, 0, 1, 1);
    EXPECT_PANIC(GDI_ERR_NOT_INITIALIZED, GdiGERender(&p));
    GdiGEScreenRequest r{};
    EXPECT_PANIC(GDI_ERR_NOT_INITIALIZED, GdiGEProgramScreen(&r));
}

// ---- screen programming ------------------------------------------------------------------

TEST_F(EngineBuffer, BackgroundWordCarriesColourAttributeModeAndFlags) {
    GDI_HANDLE pal = GdiColorCreatePalette(GDI_PAL_COLORS, 2);
    const GdiColorRec c = getest::Rgb(0xA, 0x5, 0x3, 2);
    GdiColorSetEntry(pal, 0, &c);
    struct Case {
        uint8_t mode;
        uint16_t flags;
        uint32_t word;
    };
    // Colour 0x4A53: bits 0-11 unchanged, attribute 2 one bit down (operand bits 12-13).
    const Case cases[] = {
        {0, 0, 0x2A53F000},
        {8, 0x40, 0x2A53F018},
        {3, 0x01, 0x6A53F003},
        {12, 0x02, 0xAA53F00C},
    };
    // The mode goes into the low bits, flag 0x40 adds 0x10, and flags 0x01 and 0x02 set bits 30
    // and 31; for example, mode 3 with flag 0x01 gives 0x6A53F003.
    for (const Case& k : cases) {
        GdiGEScreenRequest r{GDI_SCREEN_BACKGROUND, pal, k.mode, 0, 0, 0, 0, k.flags};
        GdiGEProgramScreen(&r);
        // The buffer holds only this request's word, so the previous request's word no longer
        // counts.
        EXPECT_EQ(BufferWords(), std::vector<uint32_t>{k.word});
    }
    GdiGEScreenRequest none{GDI_SCREEN_BACKGROUND, 0, 0, 0, 0, 0, 0, 0};
    // A background request needs a palette, and a null request is refused as well.
    EXPECT_PANIC(GDI_ERR_ILLEGAL_ARGUMENTS, GdiGEProgramScreen(&none));
    EXPECT_PANIC(GDI_ERR_ILLEGAL_ARGUMENTS, GdiGEProgramScreen(nullptr));
    GdiResRelease(pal);
}

TEST_F(EngineBuffer, BackgroundColourReachesTheDisplay) {
    GDI_HANDLE pal = GdiColorCreatePalette(GDI_PAL_COLORS, 2);
    const GdiColorRec c = getest::Rgb(0xF, 0x8, 0x0);
    GdiColorSetEntry(pal, 0, &c);
    GdiGEScreenRequest r{GDI_SCREEN_BACKGROUND, pal, 3, 0, 0, 0, 0, 0};
    GdiGEProgramScreen(&r);
    EXPECT_EQ(Display(10, 10), 0xFF | 0x88 << 8);
    EXPECT_TRUE(rec.errors.empty());
    GdiResRelease(pal);
}

TEST_F(EngineBuffer, MainLayerWordsWithAndWithoutBitmap) {
    GdiGEScreenRequest none{GDI_SCREEN_MAIN, 0, 0, 0, 0, 0, 0, 0};
    GdiGEProgramScreen(&none);
    // Without a bitmap, only a size word of 0 × 0 is written.
    EXPECT_EQ(BufferWords(), std::vector<uint32_t>{EncodeMainSize(0, 0)});
    GdiGEScreenRequest main{GDI_SCREEN_MAIN, 0, 0, 0, 0, 0, target, 0};
    GdiGEProgramScreen(&main);
    uint8_t* pixels = GdiResLock(target) + kGdiResHeader + kGdiBitmapHeader;
    // With a bitmap, its pixel address comes first, then its size.
    EXPECT_EQ(BufferWords(),
              (std::vector<uint32_t>{EncodeMainAddress(GdiGEOffset(pixels)), EncodeMainSize(kW, kH)}));
    GdiResUnlock(target);
    GDI_HANDLE packed = GdiBmpCreate(8, 8, 4);
    GdiGEScreenRequest bad{GDI_SCREEN_MAIN, 0, 0, 0, 0, 0, packed, 0};
    // A 4-bit bitmap cannot be the main layer.
    EXPECT_PANIC(GDI_ERR_INCOMPATIBLE_BITMAP, GdiGEProgramScreen(&bad));
}

TEST_F(EngineBuffer, AdditionalLayerOffsetIsSignAndMagnitude) {
    GDI_HANDLE add = GdiBmpCreate(10, 6, 16);
    GdiGEScreenRequest r{GDI_SCREEN_ADDITIONAL, 0, 0, 0, -3, 5, add, 0};
    GdiGEProgramScreen(&r);
    const std::vector<uint32_t> words = BufferWords();
    ASSERT_EQ(words.size(), 3u);
    EXPECT_EQ(OpcodeOf(words[0]), uint32_t(OP_ADD_ADDRESS));
    EXPECT_EQ(words[1], EncodeAddSize(10, 6));
    EXPECT_EQ(OpcodeOf(words[2]), uint32_t(OP_ADD_OFFSET));
    // x = −3 is stored as magnitude 3 in bits 16 to 26 with the sign in bit 27; y = 5 is stored in
    // bits 0 to 9 with a clear sign bit 10.
    EXPECT_EQ(Field(words[2], 16, 11), 3u);
    EXPECT_EQ(Field(words[2], 27, 1), 1u);
    EXPECT_EQ(Field(words[2], 0, 10), 5u);
    EXPECT_EQ(Field(words[2], 10, 1), 0u);
    GdiGEScreenRequest far{GDI_SCREEN_ADDITIONAL, 0, 0, 0, 0, 1023, add, 0};
    // A vertical offset of 1,023 is refused.
    EXPECT_PANIC(GDI_ERR_ILLEGAL_ARGUMENTS, GdiGEProgramScreen(&far));
    GdiGEScreenRequest none{GDI_SCREEN_ADDITIONAL, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_PANIC(GDI_ERR_ILLEGAL_ARGUMENTS, GdiGEProgramScreen(&none));
    GdiResRelease(add);
}

TEST_F(EngineBuffer, APaletteRequestWritesOnlyEntriesThatChanged) {
    GDI_HANDLE pal = GdiColorCreatePalette(GDI_PAL_COLORS, 4);
    for (uint8_t i = 0; i < 4; ++i) {
        const GdiColorRec c = getest::Rgb(i, uint8_t(15 - i), 7, uint8_t(i & 3));
        GdiColorSetEntry(pal, i, &c);
    }
    GdiGEScreenRequest r{GDI_SCREEN_PALETTE, pal, 0, 252, 0, 0, 0, 0};
    GdiGEProgramScreen(&r);
    std::vector<uint32_t> expected;
    // Each entry i goes to hardware index 252 + i as bit 15, then the attribute at bits 12 to 13,
    // then red, green and blue at 4 bits each.
    for (uint32_t i = 0; i < 4; ++i)
        expected.push_back(EncodeSruPalette(252 + i, uint16_t(0x8000 | (i & 3) << 12 | i << 8 | (15 - i) << 4 | 7)));
    EXPECT_EQ(BufferWords(), expected);
    // Unchanged entries are skipped, so repeating the request writes nothing.
    GdiGEProgramScreen(&r);
    EXPECT_TRUE(BufferWords().empty()) << "the same palette again writes nothing";
    const GdiColorRec c = getest::Rgb(1, 1, 1);
    GdiColorSetEntry(pal, 2, &c);
    GdiGEProgramScreen(&r);
    // Only entry 2, at hardware index 252 + 2 = 254, changed.
    EXPECT_EQ(BufferWords(), std::vector<uint32_t>{EncodeSruPalette(254, 0x8111)});
    // Entries beyond index 255 are not written.
    GdiGEScreenRequest high{GDI_SCREEN_PALETTE, pal, 0, 254, 0, 0, 0, 0};
    // Starting at 254, entries 0 and 1 go to 254 and 255; entries 2 and 3 would pass 255 and are
    // dropped.
    GdiGEProgramScreen(&high);
    EXPECT_EQ(BufferWords().size(), 2u);
    GDI_HANDLE map = GdiColorCreatePalette(GDI_PAL_INDEXMAP, 4);
    GdiGEScreenRequest bad{GDI_SCREEN_PALETTE, map, 0, 0, 0, 0, 0, 0};
    // An index-map palette has no colours to program.
    EXPECT_PANIC(GDI_ERR_INCOMPATIBLE_PALETTE, GdiGEProgramScreen(&bad));
    GdiResRelease(pal);
}

TEST_F(EngineBuffer, ScreenProgrammingFlushesPendingDrawingFirst) {
    GdiGEFlush();
    GdiGEBeginBatch();
    SetColor(0, getest::Rgb(0, 15, 0));
    Draw(GDI_PRIM_FILL_RECT, 0, 0, 2, 2);
    GdiGEScreenRequest none{GDI_SCREEN_MAIN, 0, 0, 0, 0, 0, target, 0};
    GdiGEProgramScreen(&none);
    // Only the main-layer address and size words remain, so the fill's words were sent and the
    // buffer reset before the screen words were written, even inside the batch.
    EXPECT_EQ(BufferWords().size(), 2u);
    // The fill has already run while the batch is still open.
    EXPECT_EQ(Pixel(1, 1), Direct(0, 15, 0));
    GdiGEEndBatch();
}

// ---- rotation ----------------------------------------------------------------------------

TEST_F(EngineBuffer, RotationPutsSourcePixelXYAtColumnWidthMinus1MinusYRowX) {
    const int16_t sw = 5, sh = 3;
    GDI_HANDLE src = GdiBmpCreate(sw, sh, 16);
    GDI_HANDLE dst = GdiBmpCreate(sh, sw, 16);
    uint8_t* s = GdiResLock(src) + kGdiResHeader + kGdiBitmapHeader;
    for (int y = 0; y < sh; ++y)
        for (int x = 0; x < sw; ++x) {
            // Each source pixel holds x in bits 0 to 3 and y in bits 4 to 7; bit 15 marks a word
            // that has been written, against the zeroed destination.
            const uint16_t v = uint16_t(0x8000 | y << 4 | x);
            s[2 * (y * sw + x)] = uint8_t(v);
            s[2 * (y * sw + x) + 1] = uint8_t(v >> 8);
        }
    GdiResUnlock(src);
    uint8_t* d = GdiResLock(dst) + kGdiResHeader + kGdiBitmapHeader;
    std::memset(d, 0, size_t(sw) * sh * 2);
    GdiGERotate(dst, src, nullptr);
    for (int y = 0; y < sh; ++y)
        for (int x = 0; x < sw; ++x) {
            // The destination is sh wide, so source (x, y) lands at row x, column sh − 1 − y; for
            // example, source (4, 0) lands at row 4, column 2.
            const size_t at = 2 * (size_t(x) * sh + size_t(sh - 1 - y));
            EXPECT_EQ(uint16_t(d[at] | d[at + 1] << 8), uint16_t(0x8000 | y << 4 | x)) << x << "," << y;
        }
    // A part: only rows 1-2 and columns 1-3 of the source.
    std::memset(d, 0, size_t(sw) * sh * 2);
    const GdiRect part{1, 1, 3, 9};
    GdiGERotate(dst, src, &part);
    int written = 0;
    // Counts destination words with bit 15 set: 3 columns × 2 rows = 6.
    for (size_t i = 0; i < size_t(sw) * sh; ++i) written += (d[2 * i + 1] & 0x80) ? 1 : 0;
    EXPECT_EQ(written, 6);
    // Source (1, 1) lands at row 1, column 3 − 1 − 1 = 1.
    EXPECT_EQ(uint16_t(d[2 * (1 * sh + 1)] | d[2 * (1 * sh + 1) + 1] << 8), uint16_t(0x8000 | 1 << 4 | 1));
    GdiResUnlock(dst);
    // The rotation releases both of its locks; dst is unlocked here only because the test's own
    // lock was undone above.
    EXPECT_FALSE(Locked(src));
    EXPECT_FALSE(Locked(dst));
    GDI_HANDLE wrong = GdiBmpCreate(4, 4, 16);
    // A 4 × 4 destination does not have the source's swapped size of 3 × 5.
    EXPECT_PANIC(GDI_ERR_INCOMPATIBLE_BITMAP, GdiGERotate(wrong, src, nullptr));
    EXPECT_TRUE(rec.errors.empty());
}
